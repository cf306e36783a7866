// Calving, lactation records and calves. A record is the base mean plus the herd effect, the
// herd-year effect of the calving's year, the cow's true breeding value and permanent
// environment, a fresh temporary environment and the effects of her marker alleles; from the
// second run on, inbreeding depression lowers it. The calf gets its sex and survival, and its
// marker genotypes by Mendelian segregation from the service sire and the dam. Young calves
// (males up to 239 days, females up to 59 days old at the virtual date) are this run's calves;
// older ones are this run's yearlings. The first run keeps only the calves that can still
// matter: males up to 610 days and females up to 425 days old.
#include "simulator/dynamics/calving.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "common/errors.h"
#include "common/file_names.h"
#include "simulator/herd/state_files.h"
#include "simulator/random/random.h"
#include "simulator/setup/traits.h"

namespace dynamics {

namespace {

using CalfRow = std::array<std::int32_t, herd::kCalfColumns + 1>;  // columns 1..8 at [1..8]

// Last age (days at the virtual date) of a young calf, by sex, and, in the first run, of a
// calf kept at all.
constexpr int kYoungMaleDays = 239;
constexpr int kYoungFemaleDays = 59;
constexpr int kFirstRunOldestMaleDays = 610;
constexpr int kFirstRunOldestFemaleDays = 425;

enum class CalfTable { none, young, older };

const char* const kTraitNames[setup::kTraits + 1] = {"", "milk yield", "fat %", "protein %", "SC"};

// A trait's value as the whole number a record holds, truncated toward zero: it must lie within
// the range of RECORDS.SYS. Only values far outside their meaning in PARAM.TXT, SIMVAL.SYS or
// EFFECTS.SYS come near those limits.
std::int32_t record_value(double y, int t, int n) {
  if (!(std::trunc(y) >= -herd::record_limit(t) && std::trunc(y) <= herd::record_limit(t)))
    common::stop("the " + std::string(kTraitNames[t]) + " of a lactation record of animal row " +
                 std::to_string(n) + " comes to " + std::to_string(y) + ", more than " +
                 common::kRecordsFile + " can hold: the base means (" + common::kParamFile +
                 " line 7), the effects (" + common::kEffectsFile + ") or the cow's values (" +
                 common::kSimvalFile + " line " + std::to_string(n) +
                 ") lie far outside their meaning");
  return static_cast<std::int32_t>(y);
}

CalfTable calf_table(bool first_run, int sex, int age) {
  if (sex == 1) {
    if (first_run && age > kFirstRunOldestMaleDays) return CalfTable::none;
    return age <= kYoungMaleDays ? CalfTable::young : CalfTable::older;
  }
  if (age <= kYoungFemaleDays) return CalfTable::young;
  if (first_run && age > kFirstRunOldestFemaleDays) return CalfTable::none;
  return CalfTable::older;
}

// The lactation record of cow n of herd h calving on day c (columns 1..8 at [1..8]).
std::array<std::int32_t, 9> lactation_record(herd::Database& db, setup::Context& ctx, int n, int h,
                                             int c) {
  const setup::Params& p = ctx.par;
  const rnd::Vec4 x = rnd::mvn(p.vtc, ctx.seed);
  const int copies1 = setup::allele1_copies(db.dat.get(n, herd::kGene1));
  const int copies2 = setup::allele1_copies(db.dat.get(n, herd::kGene2));

  // The current year's herd-year effect applies when she calved less than 366 days before the
  // virtual date; the first run counts the boundary day to the previous year, later runs to the
  // current one.
  int year;
  if (ctx.first_run)
    year = c > ctx.vdate - 366 ? 2 : 1;
  else
    year = c < ctx.vdate - 366 ? ctx.iyear : ctx.iyear + 1;
  const herd::EffectRows effects{p.nherds};

  std::array<std::int32_t, 9> r{};
  r[herd::kRecCow] = n;
  r[herd::kRecHerd] = h;
  r[herd::kRecYear] = year;
  for (int t = 1; t <= setup::kTraits; ++t) {
    const double g = copies1 * p.emk[1][t] + copies2 * p.emk[2][t];
    double y = x[t] + db.sim.get(n, herd::tbv(t)) + db.sim.get(n, herd::pe(t)) +
               db.sist.get(effects.herd(h), setup::trait(t)) + p.bmean[t] + g;
    y = y + db.sist.get(effects.herd_year(year, h), setup::trait(t));
    if (!ctx.first_run) y = y - p.inbdep[t] * (db.sim.get(n, herd::kDiagA) - 1);
    r[herd::rec_trait(t)] = record_value(y, t, n);
  }
  r[herd::kRecComplete] = ctx.vdate - c > kCompleteLactationDays ? 1 : 0;
  return r;
}

// Appends a calf row after the `appended` calves of a calf table whose calves are grouped by herd
// in the order they come, and counts it to herd h.
void append_calf(herd::CalfTable& table, std::int32_t& appended, int nherds, int h,
                 const CalfRow& calf) {
  const herd::CalfBlocks blocks(table, nherds);
  std::int32_t* dst = table.row(blocks.row(appended + 1));
  for (int col = 1; col <= herd::kCalfColumns; ++col) dst[col - 1] = calf[col];
  ++appended;
  herd::CalfBlocks::set_count(table, h, blocks.count(h) + 1);
}

}  // namespace

void calve(herd::Database& db, setup::Context& ctx, int n, int h) {
  const setup::Params& p = ctx.par;
  const int c = db.dat.get(n, herd::kLastEvent);

  const std::array<std::int32_t, 9> record = lactation_record(db, ctx, n, h, c);
  if (ctx.first_run) {
    ++db.nrec;
    std::int32_t* dst = db.rec.row(db.nrec);
    for (int col = 1; col <= 8; ++col) dst[col - 1] = record[col];
  } else {
    if (static_cast<long long>(db.nrec) + static_cast<long long>(db.newrec.size()) + 1 >
        herd::kRecordRows)
      common::stop("the record table would need more than its capacity of " +
                   std::to_string(herd::kRecordRows) +
                   " rows for the saved and this run's new lactation records");
    db.newrec.push_back(record);
  }

  int sex = 0;
  int alive = 0;
  rnd::calf(p.cmort, ctx.seed, sex, alive);
  const CalfTable where = calf_table(ctx.first_run, sex, ctx.vdate - c);
  if (where == CalfTable::none) return;

  // The first run draws one uniform that it does not use before filing a young calf.
  if (ctx.first_run && where == CalfTable::young) rnd::unif(ctx.seed);

  const int sire = db.dat.get(n, herd::kServiceSire);
  CalfRow calf{};
  calf[herd::kCalfSire] = sire;
  calf[herd::kCalfDam] = n;
  calf[herd::kCalfSex] = sex;
  calf[herd::kCalfAlive] = alive;
  calf[herd::kCalfBirth] = c;
  calf[herd::kCalfGene1] =
      rnd::marker(db.dat.get(sire, herd::kGene1), db.dat.get(n, herd::kGene1), ctx.seed);
  calf[herd::kCalfGene2] =
      rnd::marker(db.dat.get(sire, herd::kGene2), db.dat.get(n, herd::kGene2), ctx.seed);
  // In a genomic class a live calf gets its genome from a meiosis of each parent's.
  if (db.genome && alive == 1)
    calf[herd::kCalfGenome] =
        db.genome->offspring(db.genome->animal_genome(sire), db.genome->animal_genome(n));

  if (where == CalfTable::young) {
    append_calf(db.calf2, db.calf2_appended, p.nherds, h, calf);
  } else if (ctx.first_run) {
    append_calf(db.calf1, db.calf1_appended, p.nherds, h, calf);
  } else {
    if (db.calf1_pending.size() <= static_cast<std::size_t>(h)) db.calf1_pending.resize(h + 1);
    db.calf1_pending[h].push_back(calf);
  }
}

void finish_calf1_insertions(herd::Database& db, int nherds) {
  if (db.calf1_pending.empty()) return;
  auto pending = [&](int h) -> const std::vector<CalfRow>& {
    static const std::vector<CalfRow> kNone;
    return static_cast<std::size_t>(h) < db.calf1_pending.size() ? db.calf1_pending[h] : kNone;
  };

  const herd::CalfBlocks blocks(db.calf1, nherds);
  long long added = 0;
  for (int h = 1; h <= nherds; ++h) added += static_cast<long long>(pending(h).size());
  const long long last = blocks.last_row() + added;
  if (last > db.calf1.capacity())
    common::stop("the " + db.calf1.name() + " would need row " + std::to_string(last) +
                 ", beyond its capacity of " + std::to_string(db.calf1.capacity()) +
                 " rows (herd count rows included)");
  db.calf1.reserve_rows(static_cast<int>(last));

  // Herd by herd from the last, each block moves down by the calves added to the herds before
  // it, and the herd's new calves follow it; moving from the end never overwrites a row that is
  // still to be moved.
  int dst = static_cast<int>(last);
  int src_end = blocks.last_row();  // last row of herd h's old block
  for (int h = nherds; h >= 1; --h) {
    const std::vector<CalfRow>& calves = pending(h);
    for (auto it = calves.rbegin(); it != calves.rend(); ++it, --dst) {
      std::int32_t* row = db.calf1.row(dst);
      for (int col = 1; col <= herd::kCalfColumns; ++col) row[col - 1] = (*it)[col];
    }
    const int count = blocks.count(h);
    for (int k = 0; k < count; ++k, --dst, --src_end) {
      if (dst == src_end) continue;  // no calves added to the herds before: the row stays
      const std::int32_t* src = db.calf1.row(src_end);
      std::int32_t* row = db.calf1.row(dst);
      std::copy(src, src + herd::kCalfColumns, row);
    }
    herd::CalfBlocks::set_count(db.calf1, h, count + static_cast<int>(calves.size()));
  }
  db.calf1_pending.clear();
}

void order_calves(herd::Database& db, int nherds) {
  auto order = [nherds](herd::CalfTable& table) {
    std::vector<std::array<std::int32_t, herd::kCalfColumns>> calves;
    herd::CalfBlocks(table, nherds).each_block([&](int, const herd::CalfBlocks::Block& block) {
      calves.resize(block.count);
      for (int k = 0; k < block.count; ++k) {
        const std::int32_t* src = table.row(block.row(k + 1));
        std::copy(src, src + herd::kCalfColumns, calves[k].begin());
      }
      std::stable_sort(calves.begin(), calves.end(), [](const auto& a, const auto& b) {
        return a[herd::kCalfBirth - 1] < b[herd::kCalfBirth - 1];
      });
      for (int k = 0; k < block.count; ++k)
        std::copy(calves[k].begin(), calves[k].end(), table.row(block.row(k + 1)));
    });
  };
  order(db.calf1);
  order(db.calf2);
}

}  // namespace dynamics
