#include "simulator/herd/state_files.h"

#include <span>
#include <string>

#include "common/errors.h"
#include "common/format.h"
#include "common/layouts.h"
#include "simulator/random/random.h"
#include "simulator/setup/traits.h"

namespace herd {

namespace {

common::Reader open_in(const std::filesystem::path& dir, const char* name) {
  return common::Reader::open((dir / name).string(), name);
}

common::Value int_value(std::int32_t v) {
  return common::Value{std::int64_t{v}};
}

// A count read from RUN.SYS must lie within 0..limit.
void check_count(long line, const char* what, std::int64_t n, const std::string& table,
                 std::int64_t limit) {
  if (n < 0)
    common::stop_in_file(
        common::kRunFile, line,
        "the number of " + std::string(what) + " is negative (" + std::to_string(n) + ")");
  if (n > limit)
    common::stop_in_file(common::kRunFile, line,
                         std::to_string(n) + " " + what + " exceed the capacity of the " + table +
                             " (" + std::to_string(limit) + " rows)");
}

// The rows of sist a run with counter `iyear` holds: the herd effects and herd-years 1..iyear+1.
std::int64_t effect_rows(const setup::Context& ctx) {
  return (std::int64_t{ctx.iyear} + 2) * ctx.par.nherds;
}

void check_effect_capacity(const Database& db, std::int64_t rows) {
  if (rows > db.sist.capacity())
    common::stop("the " + db.sist.name() + " would need " + std::to_string(rows) +
                 " rows, beyond its capacity of " + std::to_string(db.sist.capacity()) + " rows");
}

}  // namespace

void check_later_run_files(const std::filesystem::path& dir) {
  static const char* const kNeeded[] = {common::kRunFile,   kPedigreeFile,     kSimvalFile,
                                        common::kSiresFile, common::kDamsFile, "EVOL.SYS",
                                        kEffectsFile,       kCalvesFile,       kRecordsFile};
  for (const char* name : kNeeded)
    if (!std::filesystem::exists(dir / name))
      common::stop_in_file(name, 0,
                           "the file does not exist; a later run needs every state file that the "
                           "previous run wrote");
}

// ---- RUN.SYS ----------------------------------------------------------------------------------

void load_run_state(const std::filesystem::path& dir, Database& db, setup::Context& ctx) {
  const common::RunState s = common::read_run_state((dir / common::kRunFile).string());
  if (s.iyear < 2)
    common::stop_in_file(
        common::kRunFile, 1,
        "the run number " + std::to_string(s.iyear) + " is not that of a later run (2 or more)");
  check_count(2, "records", s.nrec, db.rec.name(), kRecordRows);
  check_count(3, "animal rows", s.nanim, db.dat.name(), kAnimalRows);
  check_count(4, "AI sires", s.nsire, db.bu.name(), kSireRows);
  check_count(4, "AI sires and yearling bulls", std::int64_t{s.nsire} + s.nyoung, db.bu.name(),
              kSireRows);
  check_count(4, "yearling bulls", s.nyoung, db.bu.name(), kSireRows);
  check_count(5, "cows", s.ncow, db.co.name(), kDamRows);
  check_count(5, "heifers", s.nheif, db.co.name(), kDamRows);
  check_count(5, "cows and heifers", std::int64_t{s.ncow} + s.nheif, db.co.name(), kDamRows);
  check_count(6, "calf lines", s.ncalfl, db.calf1.name(), kCalfRows);
  if (s.ncalfl < ctx.par.nherds)
    common::stop_in_file(common::kRunFile, 6,
                         std::to_string(s.ncalfl) + " lines of CALVES.SYS are fewer than its " +
                             std::to_string(ctx.par.nherds) + " herd header lines");
  ctx.iyear = s.iyear;
  db.nrec = s.nrec;
  db.nanim = s.nanim;
  db.nsire = s.nsire;
  db.nyoung = s.nyoung;
  db.ncow = s.ncow;
  db.nheif = s.nheif;
  db.ncalfl = s.ncalfl;
  db.ndam = s.ncow + s.nheif;
}

void save_run_state(common::Staging& staging, const Database& db, const setup::Context& ctx) {
  common::RunState s;
  s.iyear = ctx.iyear + 1;
  s.nrec = db.nrec;
  s.nanim = db.nanim;
  s.nsire = db.nsire;
  s.nyoung = db.nyoung;
  s.ncow = db.ncow;
  s.nheif = db.nheif;
  s.ncalfl = db.ncalfl;
  common::LineWriter& out = staging.create(common::kRunFile);
  for (const std::string& line : common::run_state_lines(s)) out.line(line);
  out.close();
}

// ---- PEDIGREE.SYS and SIMVAL.SYS --------------------------------------------------------------

void load_animals(const std::filesystem::path& dir, Database& db) {
  common::Reader ped = open_in(dir, kPedigreeFile);
  common::Reader val = open_in(dir, kSimvalFile);
  db.dat.reserve_rows(db.nanim);
  db.sim.reserve_rows(db.nanim);
  for (int a = 1; a <= db.nanim; ++a) {
    std::int32_t* d = db.dat.row(a);
    ped.read(d[0], d[1], d[2], d[3], d[4], d[5], d[6], d[7], d[8], d[9], d[10], d[11], d[12],
             d[13]);
    // Parents come before their progeny: the relationship pass and the evaluation rely on it.
    for (int col : {kSire, kDam}) {
      const std::int32_t p = d[col - 1];
      if (p < 0 || p >= a)
        common::stop_in_file(kPedigreeFile, ped.line_number(),
                             std::string(col == kSire ? "the sire" : "the dam") + " row " +
                                 std::to_string(p) + " of animal row " + std::to_string(a) +
                                 " is not an earlier animal row");
    }
    double* s = db.sim.row(a);
    val.read(s[0], s[1], s[2], s[3], s[4], s[5], s[6], s[7]);
  }
}

void save_animals(common::Staging& staging, const Database& db) {
  static const common::Format pedigree_layout("(14I10)");
  static const common::Format simval_layout("(8F20.5)");
  common::LineWriter& ped = staging.create(kPedigreeFile);
  common::LineWriter& val = staging.create(kSimvalFile);
  std::array<common::Value, 14> v;
  for (int a = 1; a <= db.nanim; ++a) {
    for (int c = 1; c <= 14; ++c) v[c - 1] = int_value(db.dat.get(a, c));
    ped.line(pedigree_layout, v);
    for (int c = 1; c <= 8; ++c) v[c - 1] = common::Value{db.sim.get(a, c)};
    val.line(simval_layout, std::span<const common::Value>(v.data(), 8));
  }
  ped.close();
  val.close();
}

// ---- SIRES.SYS and DAMS.SYS -------------------------------------------------------------------

void load_sire_dam_lists(const std::filesystem::path& dir, Database& db) {
  {
    common::Reader in = open_in(dir, common::kSiresFile);
    const int lines = db.nsire + db.nyoung;
    for (int i = 1; i <= lines; ++i) {
      const std::array<std::int32_t, 6> f = common::read_sire_fields(in);
      for (int c = 1; c <= 6; ++c) db.bu(i, c) = f[c - 1];
    }
  }
  common::Reader in = open_in(dir, common::kDamsFile);
  for (int i = 1; i <= db.ndam; ++i) {
    const common::DamLine f = common::read_dam_fields(in);
    for (int c = 1; c <= 8; ++c) db.co(i, c) = f[c - 1];
  }
}

void save_sire_dam_lists(common::Staging& staging, Database& db, const setup::Context& ctx) {
  const int nherds = ctx.par.nherds;
  const std::int32_t id_base = ctx.iyear * 100;

  common::LineWriter& sires = staging.create(common::kSiresFile);
  for (int i = 1; i <= db.nsire; ++i) {
    common::SireLine s;
    for (int c = 1; c <= 6; ++c) s.field[c - 1] = db.bu.get(i, c);
    const int row = db.bu.get(i, 3);
    for (int t = 1; t <= setup::kTraits; ++t) s.pta[t - 1] = setup::pta(db.sol.get(row, t), t);
    sires.line(common::sire_line(s));
  }
  // Yearling bulls: the live males of each herd's block of calf1. A yearling's ID keeps its
  // position k in the whole block, so IDs skip the females and the dead.
  db.nyoung = 0;
  int o = 0;
  for (int h = 1; h <= nherds; ++h) {
    const int n = db.calf1.get(h, 1);
    for (int r = nherds + o + 1; r <= nherds + o + n; ++r) {
      if (db.calf1.get(r, kCalfSex) != 1 || db.calf1.get(r, kCalfAlive) != 1) continue;
      const int sire = db.calf1.get(r, kCalfSire);
      const int dam = db.calf1.get(r, kCalfDam);
      common::SireLine s;
      s.field = {h,   id_base + (r - nherds - o),  sire,
                 dam, db.calf1.get(r, kCalfGene1), db.calf1.get(r, kCalfGene2)};
      for (int t = 1; t <= setup::kTraits; ++t)
        s.pta[t - 1] = setup::parent_average_pta(db.sol.get(sire, t), db.sol.get(dam, t), t);
      sires.line(common::sire_line(s));
      ++db.nyoung;
    }
    o += n;
  }
  sires.close();

  // Cows of every herd first, in the order of the cow index, leaving out those at the end of
  // their productive life; then the live female yearlings of every herd.
  common::LineWriter& dams = staging.create(common::kDamsFile);
  db.ncow = 0;
  for (int h = 1; h <= nherds; ++h) {
    const int n = db.cow.get(1, h);
    for (int i = 3; i <= n + 2; ++i) {
      const int c = db.cow.get(i, h);
      if (db.dat.get(c, kParity) == db.dat.get(c, kExitParity)) continue;
      dams.line(common::dam_line({h, c, db.dat.get(c, kId), 0, 0, 0, 0, 0}));
      ++db.ncow;
    }
  }
  db.nheif = 0;
  o = 0;
  for (int h = 1; h <= nherds; ++h) {
    const int n = db.calf1.get(h, 1);
    for (int r = nherds + o + 1; r <= nherds + o + n; ++r) {
      if (db.calf1.get(r, kCalfSex) != 2 || db.calf1.get(r, kCalfAlive) != 1) continue;
      const std::int32_t id = id_base + (r - nherds - o);
      dams.line(common::dam_line({h, id, id, db.calf1.get(r, kCalfSire), db.calf1.get(r, kCalfDam),
                                  db.calf1.get(r, kCalfGene1), db.calf1.get(r, kCalfGene2),
                                  db.calf1.get(r, kCalfBirth)}));
      ++db.nheif;
    }
    o += n;
  }
  dams.close();
}

// ---- CALVES.SYS -------------------------------------------------------------------------------

void load_calves(const std::filesystem::path& dir, Database& db, const setup::Context& ctx) {
  common::Reader in = open_in(dir, kCalvesFile);
  db.calf1.reserve_rows(db.ncalfl);
  for (int r = 1; r <= db.ncalfl; ++r) {
    std::int32_t* c = db.calf1.row(r);
    in.read(c[0], c[1], c[2], c[3], c[4], c[5], c[6]);
  }
  std::int64_t calves = 0;
  for (int h = 1; h <= ctx.par.nherds; ++h) {
    const std::int32_t n = db.calf1.get(h, 1);
    if (n < 0)
      common::stop_in_file(kCalvesFile, h,
                           "herd " + std::to_string(h) + " has a negative number of calves (" +
                               std::to_string(n) + ")");
    calves += n;
  }
  if (calves + ctx.par.nherds != db.ncalfl)
    common::stop_in_file(kCalvesFile, 0,
                         "the herd header lines count " + std::to_string(calves) +
                             " calves, but RUN.SYS announces " +
                             std::to_string(db.ncalfl - ctx.par.nherds));
}

void save_calves(common::Staging& staging, Database& db, const setup::Context& ctx) {
  static const common::Format layout("(7I20)");
  const int nherds = ctx.par.nherds;
  std::int64_t lines = nherds;
  for (int h = 1; h <= nherds; ++h) lines += db.calf2.get(h, 1);
  if (lines > db.calf2.capacity())
    common::stop("the " + db.calf2.name() + " would need " + std::to_string(lines) +
                 " rows, beyond its capacity of " + std::to_string(db.calf2.capacity()) + " rows");
  db.ncalfl = static_cast<std::int32_t>(lines);
  common::LineWriter& out = staging.create(kCalvesFile);
  std::array<common::Value, 7> v;
  for (int r = 1; r <= db.ncalfl; ++r) {
    for (int c = 1; c <= 7; ++c) v[c - 1] = int_value(db.calf2.get(r, c));
    out.line(layout, v);
  }
  out.close();
}

// ---- RECORDS.SYS ------------------------------------------------------------------------------

namespace {

// `complete` < 0 writes the complete flag as held, otherwise that value.
void write_records(common::Staging& staging, const Database& db, int complete) {
  static const common::Format layout("(9I10)");
  common::LineWriter& out = staging.create(kRecordsFile);
  std::array<common::Value, 8> v;
  for (int i = 1; i <= db.nrec; ++i) {
    for (int c = 1; c <= 8; ++c) v[c - 1] = int_value(db.rec.get(i, c));
    if (complete >= 0) v[kRecComplete - 1] = int_value(complete);
    out.line(layout, v);
  }
  out.close();
}

}  // namespace

void save_records(common::Staging& staging, const Database& db) {
  write_records(staging, db, -1);
}

void save_records_for_next_run(common::Staging& staging, const Database& db) {
  write_records(staging, db, 1);
}

SavedRecords::SavedRecords(const std::filesystem::path& dir, std::int32_t nrec)
    : in_(open_in(dir, kRecordsFile)), remaining_(nrec) {}

bool SavedRecords::next(std::array<std::int32_t, 9>& r) {
  if (remaining_ <= 0) return false;
  r[0] = 0;
  in_.read(r[1], r[2], r[3], r[4], r[5], r[6], r[7], r[8]);
  --remaining_;
  return true;
}

void load_records(const std::filesystem::path& dir, Database& db) {
  SavedRecords saved(dir, db.nrec);
  db.rec.reserve_rows(db.nrec);
  std::array<std::int32_t, 9> r{};
  for (int i = 1; saved.next(r); ++i)
    for (int c = 1; c <= 8; ++c) db.rec(i, c) = r[c];
}

// ---- EFFECTS.SYS ------------------------------------------------------------------------------

void load_effects(const std::filesystem::path& dir, Database& db, setup::Context& ctx) {
  const int nherds = ctx.par.nherds;
  check_effect_capacity(db, effect_rows(ctx));
  const int saved = (ctx.iyear + 1) * nherds;
  common::Reader in = open_in(dir, kEffectsFile);
  for (int r = 1; r <= saved; ++r) {
    double* e = db.sist.row(r);
    in.read(e[0], e[1], e[2], e[3]);
  }
  // The herd-year effects of the year this run simulates.
  for (int h = 1; h <= nherds; ++h) {
    const rnd::Vec4 e = rnd::mvn(ctx.par.vth, ctx.seed);
    for (int t = 1; t <= 4; ++t) db.sist(saved + h, t) = e[t];
  }
}

void save_effects(common::Staging& staging, const Database& db, const setup::Context& ctx) {
  static const common::Format layout("(4F20.5)");
  const std::int64_t rows = effect_rows(ctx);
  check_effect_capacity(db, rows);
  common::LineWriter& out = staging.create(kEffectsFile);
  std::array<common::Value, 4> v;
  for (int r = 1; r <= rows; ++r) {
    for (int t = 1; t <= 4; ++t) v[t - 1] = common::Value{db.sist.get(r, t)};
    out.line(layout, v);
  }
  out.close();
}

}  // namespace herd
