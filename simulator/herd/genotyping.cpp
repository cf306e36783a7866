#include "simulator/herd/genotyping.h"

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "common/errors.h"
#include "common/file_names.h"
#include "common/layouts.h"

namespace herd {

namespace {

using common::GenotypeKind;
using common::GenotypeLine;

std::string str(long v) {
  return std::to_string(v);
}

[[noreturn]] void stop_genotypes(long line, const std::string& what) {
  common::stop_in_file(common::kGenotypesFile, line, what);
}

// The first line of each part of GENOTYPES.SYS (1-based, after the head line): the animal rows,
// the yearling bulls, the heifers, the calves.
struct Parts {
  std::int64_t animals, yearlings, heifers, calves;
  std::int64_t yearling(std::int64_t k) const { return animals + k; }  // k = 1..yearlings
  std::int64_t heifer(std::int64_t k) const { return animals + yearlings + k; }
  std::int64_t calf(std::int64_t k) const { return animals + yearlings + heifers + k; }
  std::int64_t total() const { return animals + yearlings + heifers + calves; }
};

Parts saved_parts(const Database& db, const setup::Context& ctx) {
  return {db.nanim, db.nyoung, db.nheif, std::int64_t{db.ncalfl} - ctx.par.nherds};
}

// The genome the line of GENOTYPES.SYS at index i (0-based) of the last run's file belongs to,
// as load_genome numbered the genomes (0 for a calf that died).
int saved_genome(const Database& db, const Parts& p, std::int64_t i) {
  const genome::YoungGenomes& young = db.genome->saved_young();
  if (i < p.animals) return db.genome->animal_genome(static_cast<int>(i + 1));
  i -= p.animals;
  if (i < p.yearlings) return young.yearlings[static_cast<std::size_t>(i)];
  i -= p.yearlings;
  if (i < p.heifers) return young.heifers[static_cast<std::size_t>(i)];
  return young.calves[static_cast<std::size_t>(i - p.heifers)];
}

// What the line at index i must be: the kinds its part may hold.
bool kind_fits(const Parts& p, std::int64_t i, GenotypeKind kind) {
  if (i < p.animals)
    return kind == GenotypeKind::kFormer || kind == GenotypeKind::kAiSire ||
           kind == GenotypeKind::kCow;
  if (i < p.animals + p.yearlings) return kind == GenotypeKind::kYearlingBull;
  if (i < p.animals + p.yearlings + p.heifers) return kind == GenotypeKind::kHeifer;
  return kind == GenotypeKind::kCalf || kind == GenotypeKind::kDeadCalf;
}

const char* part_name(const Parts& p, std::int64_t i) {
  if (i < p.animals) return "an animal row";
  if (i < p.animals + p.yearlings) return "a yearling bull";
  if (i < p.animals + p.yearlings + p.heifers) return "a heifer";
  return "a calf";
}

}  // namespace

std::int64_t genotypes_lines(const Database& db, const setup::Context& ctx) {
  return saved_parts(db, ctx).total();
}

void load_genotypes(const std::filesystem::path& dir, Database& db, const setup::Context& ctx) {
  db.last_genotypes = {};
  if (!std::filesystem::exists(dir / common::kGenotypesFile)) return;
  const Parts p = saved_parts(db, ctx);
  db.last_genotypes = common::read_genotypes(
      dir, p.total(),
      std::string(common::kRunFile) + " (its animals, yearling bulls, heifers and calves)");
  const std::vector<common::GenotypeLine>& lines = db.last_genotypes.lines;
  for (std::int64_t i = 0; i < p.total(); ++i) {
    const common::GenotypeLine& g = lines[static_cast<std::size_t>(i)];
    const long line = static_cast<long>(i) + 2;
    if (!kind_fits(p, i, g.kind))
      stop_genotypes(line, "the line is " + std::string(part_name(p, i)) +
                               "'s, by its place, but field 1 says " +
                               common::genotype_kind_name(g.kind));
    if (i < p.animals) {
      const int a = static_cast<int>(i + 1);
      if (g.herd != db.dat.get(a, kHerd) || g.id != db.dat.get(a, kId))
        stop_genotypes(line, "animal row " + str(a) + " is animal " + str(g.id) + " of herd " +
                                 str(g.herd) + ", but " + common::kPedigreeFile + " holds animal " +
                                 str(db.dat.get(a, kId)) + " of herd " + str(db.dat.get(a, kHerd)) +
                                 " there");
    }
    if (g.tested > ctx.iyear - 1)
      stop_genotypes(line, "the genotype is of run " + str(g.tested) + ", after the last run, " +
                               str(ctx.iyear - 1));
    const int genome = saved_genome(db, p, i);
    if (g.tested > 0 && genome == 0)
      stop_genotypes(line, "a calf that died is marked genotyped; it has no genome");
    if (g.tested > 0) db.genome->set_genotyped(genome, g.tested);
  }
}

namespace {

[[noreturn]] void stop_order(long line, const std::string& what) {
  common::stop_in_file(common::kGenotypingFile, line, what);
}

// Where each genome of an animal row is: its row.
std::map<int, int> animal_rows_by_genome(const Database& db) {
  std::map<int, int> rows;
  for (int a = 1; a <= db.nanim; ++a) rows[db.genome->animal_genome(a)] = a;
  return rows;
}

// The genome of the live yearling of herd h in calf1 with genome g, when there is one.
bool yearling_holds(const Database& db, int nherds, int h, int g) {
  const CalfBlocks::Block block = CalfBlocks(db.calf1, nherds).block(h);
  for (int r = block.first(); r <= block.last(); ++r)
    if (db.calf1.get(r, kCalfAlive) == 1 && db.calf1.get(r, kCalfGenome) == g) return true;
  return false;
}

// Herd 1's orders of GENOTYPING.TXT, each checked against the last run's lists of herd 1 and
// followed to the animal's genome, wherever it is now.
void take_orders(Database& db, const setup::Context& ctx, const std::filesystem::path& dir) {
  const std::vector<common::NumberedLine<common::GenotypeOrder>> orders =
      common::read_genotyping(dir);
  constexpr std::int32_t kOwnHerd = 1;
  const std::vector<common::GenotypingCandidate> candidates =
      common::genotyping_candidates(db.last_genotypes, kOwnHerd);
  // The last run's line of each of herd 1's animals, by ID.
  std::map<std::int32_t, std::size_t> line_of;
  const std::vector<common::GenotypeLine>& lines = db.last_genotypes.lines;
  for (std::size_t i = 0; i < lines.size(); ++i)
    if (lines[i].herd == kOwnHerd && lines[i].kind != GenotypeKind::kFormer &&
        lines[i].kind != GenotypeKind::kAiSire && lines[i].kind != GenotypeKind::kDeadCalf)
      line_of[lines[i].id] = i;
  const Parts saved{db.nanim0, static_cast<std::int64_t>(db.genome->saved_young().yearlings.size()),
                    static_cast<std::int64_t>(db.genome->saved_young().heifers.size()),
                    static_cast<std::int64_t>(db.genome->saved_young().calves.size())};
  const std::map<int, int> rows = animal_rows_by_genome(db);
  std::map<std::int32_t, long> ordered_on;
  for (const auto& [order, line] : orders) {
    if (order.herd != kOwnHerd)
      stop_order(line, "herd " + str(order.herd) +
                           ": genotype tests are ordered for herd 1; the other herds follow the "
                           "course's rule (" +
                           common::kGenomeParamFile + ")");
    const std::string fault = common::genotype_order_fault(candidates, kOwnHerd, order.id);
    if (!fault.empty()) stop_order(line, fault);
    if (const auto twice = ordered_on.find(order.id); twice != ordered_on.end())
      common::stop(std::string(common::kGenotypingFile) + ", lines " + str(twice->second) +
                   " and " + str(line) + ": animal " + str(order.id) +
                   " is ordered on both lines; an animal is tested once");
    ordered_on[order.id] = line;

    const std::size_t i = line_of.at(order.id);
    OrderedTest test;
    test.id = order.id;
    test.listed = lines[i].kind;
    const int g = saved_genome(db, saved, static_cast<std::int64_t>(i));
    const bool here = rows.count(g) > 0 || yearling_holds(db, ctx.par.nherds, kOwnHerd, g);
    if (!here) {
      test.outcome = OrderedTest::Outcome::kLeft;
    } else if (db.genome->genotyped(g) > 0) {
      test.outcome = OrderedTest::Outcome::kAiSire;  // genotyped as he entered, this run
      test.genome = g;
    } else {
      db.genome->set_genotyped(g, ctx.iyear);
      test.genome = g;
    }
    db.genotyping.ordered.push_back(test);
  }
}

// The other herds' rule on their live yearling heifers not yet genotyped: all of them, or the
// best by the PTA milk the last run gave them as calves (none in a first run, which has no PTA
// to rank by), ties in list order.
void apply_rule(Database& db, const setup::Context& ctx) {
  const setup::Genotyping& rule = ctx.genome->genotyping;
  if (rule.other_herds == setup::OtherHerds::kNone) return;
  const bool best = rule.other_herds == setup::OtherHerds::kBest;
  const int nherds = ctx.par.nherds;
  const std::vector<common::GenotypeLine>& last = db.last_genotypes.lines;
  const std::size_t first_calf = last.size() - db.genome->saved_young().calves.size();
  if (best && last.empty()) return;
  CalfBlocks(db.calf1, nherds).each_block([&](int h, const CalfBlocks::Block& block) {
    if (h == 1) return;
    std::vector<std::pair<double, int>> heifers;  // (PTA milk, genome)
    for (int r = block.first(); r <= block.last(); ++r) {
      const int g = db.calf1.get(r, kCalfGenome);
      if (db.calf1.get(r, kCalfSex) != 2 || db.calf1.get(r, kCalfAlive) != 1 || g == 0 ||
          db.genome->genotyped(g) > 0)
        continue;
      const double pta =
          best ? last[first_calf + static_cast<std::size_t>(r - nherds - 1)].pta[0] : 0.0;
      heifers.emplace_back(pta, g);
    }
    if (best) {
      std::stable_sort(heifers.begin(), heifers.end(),
                       [](const auto& a, const auto& b) { return a.first > b.first; });
      if (heifers.size() > static_cast<std::size_t>(rule.best))
        heifers.resize(static_cast<std::size_t>(rule.best));
    }
    for (const auto& [pta, g] : heifers) {
      db.genome->set_genotyped(g, ctx.iyear);
      ++db.genotyping.other_herds;
    }
  });
}

}  // namespace

void apply_genotyping(Database& db, const setup::Context& ctx, const std::filesystem::path& dir) {
  const bool ordered = !ctx.first_run && std::filesystem::exists(dir / common::kGenotypingFile);
  if (!db.genome) {
    if (ordered)
      stop_order(0, "genotype tests are made in a genomic class only, one whose directory held " +
                        std::string(common::kGenomeParamFile) + " at its first run");
    return;
  }
  db.genotyping = {};
  for (int s = 1; s <= db.nsire; ++s) {
    const int g = db.genome->animal_genome(db.bu.get(s, kBuRow));
    if (db.genome->genotyped(g) == 0) {
      db.genome->set_genotyped(g, ctx.iyear);
      ++db.genotyping.ai_sires;
    }
  }
  if (ordered) take_orders(db, ctx, dir);
  apply_rule(db, ctx);
}

namespace {

// A line of GENOTYPES.SYS for a young animal of `table` at row r (a yearling or a calf), its
// PTAs and reliability those of its parent average.
GenotypeLine young_line(const Database& db, const CalfTable& table, int r, GenotypeKind kind,
                        std::int32_t herd, std::int32_t id) {
  GenotypeLine line;
  line.kind = kind;
  line.herd = herd;
  line.id = id;
  const int g = table.get(r, kCalfGenome);
  line.tested = g > 0 ? db.genome->genotyped(g) : 0;
  const int s = table.get(r, kCalfSire);
  const int d = table.get(r, kCalfDam);
  for (int t = 1; t <= setup::kTraits; ++t)
    line.pta[static_cast<std::size_t>(t - 1)] = setup::parent_average_pta(
        db.sol.get(s, setup::trait(t)), db.sol.get(d, setup::trait(t)), t);
  line.rel = (db.rel.get(s, kReliability) + db.rel.get(d, kReliability)) * 0.25;
  return line;
}

// What each animal row is in the lists the run saves: an AI sire, a cow of a herd, or neither.
std::vector<GenotypeKind> row_kinds(const Database& db, int nherds) {
  std::vector<GenotypeKind> kinds(static_cast<std::size_t>(db.nanim) + 1, GenotypeKind::kFormer);
  for (int s = 1; s <= db.nsire; ++s)
    kinds[static_cast<std::size_t>(db.bu.get(s, kBuRow))] = GenotypeKind::kAiSire;
  for (int h = 1; h <= nherds; ++h)
    for (const int c : HerdCows(db, h))
      if (!has_left(db, c)) kinds[static_cast<std::size_t>(c)] = GenotypeKind::kCow;
  return kinds;
}

}  // namespace

void save_genotypes(common::Staging& staging, const Database& db, const setup::Context& ctx) {
  const int nherds = ctx.par.nherds;
  common::GenotypesFile file;
  const std::vector<GenotypeKind> kinds = row_kinds(db, nherds);
  for (int a = 1; a <= db.nanim; ++a) {
    GenotypeLine line;
    line.kind = kinds[static_cast<std::size_t>(a)];
    line.herd = db.dat.get(a, kHerd);
    line.id = db.dat.get(a, kId);
    line.tested = db.genome->genotyped(db.genome->animal_genome(a));
    for (int t = 1; t <= setup::kTraits; ++t)
      line.pta[static_cast<std::size_t>(t - 1)] = setup::pta(db.sol.get(a, setup::trait(t)), t);
    line.rel = db.rel.get(a, kReliability);
    file.lines.push_back(line);
  }
  // The yearling bulls and the heifers in the order of SIRES.SYS and DAMS.SYS, then the calves.
  const CalfBlocks yearlings(db.calf1, nherds);
  for (const int sex : {1, 2})
    yearlings.each_block([&](int h, const CalfBlocks::Block& block) {
      for (int r = block.first(); r <= block.last(); ++r)
        if (db.calf1.get(r, kCalfSex) == sex && db.calf1.get(r, kCalfAlive) == 1)
          file.lines.push_back(young_line(
              db, db.calf1, r, sex == 1 ? GenotypeKind::kYearlingBull : GenotypeKind::kHeifer, h,
              common::born_animal_id(ctx.iyear, block.place(r))));
    });
  const CalfBlocks calves(db.calf2, nherds);
  calves.each_block([&](int h, const CalfBlocks::Block& block) {
    for (int r = block.first(); r <= block.last(); ++r)
      file.lines.push_back(young_line(
          db, db.calf2, r,
          db.calf2.get(r, kCalfAlive) == 1 ? GenotypeKind::kCalf : GenotypeKind::kDeadCalf, h,
          common::born_animal_id(ctx.iyear + 1, block.place(r))));
  });
  common::write_genotypes(staging, file);
}

}  // namespace herd
