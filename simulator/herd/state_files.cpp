/*
 * Loads the state files that one run of a class leaves for the next, checks them field by field,
 * and writes them again when the run ends. Each load opens a file by its fixed name in the class
 * directory and reads it line by line. Every field is held with a LineCheck against its range, its
 * column width, or the tables already loaded, and the first bad field stops the run with the file
 * and the line. RUN.SYS must come first, since its counts (nanim, nanim0, nsire, nyoung, ncow,
 * nheif, ncalfl) size every later read. The animal table must come before the sire and dam lists,
 * which are checked against it, and GENOME.SYS before CALVES.SYS, whose calves take their genome
 * indices from it. On saving, save_sire_dam_lists and save_calves recount nyoung, ncow, nheif and
 * ncalfl and fill db.listed_young, and save_run_state and save_genome then read those values.
 */
#include "simulator/herd/state_files.h"

#include <algorithm>
#include <limits>
#include <span>
#include <string>
#include <vector>

#include "common/checks.h"
#include "common/errors.h"
#include "common/file_names.h"
#include "common/format.h"
#include "common/genome_file.h"
#include "common/layouts.h"
#include "common/trend_file.h"
#include "simulator/random/random.h"
#include "simulator/setup/calendar.h"
#include "simulator/setup/traits.h"

namespace herd {

namespace {

common::Reader open_in(const std::filesystem::path& dir, const char* name) {
  return common::Reader::open((dir / name).string(), name);
}

// Widens a 32-bit table value to the 64-bit Value that StateLayout::write takes, for the integer
// columns of CALVES.SYS and RECORDS.SYS.
common::Value int_value(std::int32_t v) {
  return common::Value{std::int64_t{v}};
}

// A count read from RUN.SYS must lie within 0..limit.
void check_count(long line, const char* what, std::int64_t n, const std::string& table,
                 std::int64_t limit) {
  // The negative case is tested first, so a negative count is never also reported as fitting or
  // exceeding the table; with limit 100 and n = 120 the message reads "120 records exceed the
  // capacity of the ... (100 rows)".
  if (n < 0)
    common::stop_in_file(
        common::kRunFile, line,
        "the number of " + std::string(what) + " is negative (" + std::to_string(n) + ")");
  if (n > limit)
    common::stop_in_file(common::kRunFile, line,
                         std::to_string(n) + " " + what + " exceed the capacity of the " + table +
                             " (" + std::to_string(limit) + " rows)");
}

// "RUN.SYS line N", where a count of lines stands.
std::string run_line(int n) {
  // For example run_line(4) names the RUN.SYS line holding the AI-sire and yearling counts;
  // messages use it where a file's number of lines is announced by that line.
  return std::string(common::kRunFile) + " line " + std::to_string(n);
}

// What a field naming an animal row must be.
const std::string kPedigreeRow = std::string("a row of ") + common::kPedigreeFile;

// Why SIMVAL.SYS and EFFECTS.SYS hold less than their columns could.
const std::string kRecordsFit =
    "so that the lactation records computed from it fit " + std::string(common::kRecordsFile);

// Genotype codes of the two marker genes.
constexpr std::int64_t kGenotypeLow = 1, kGenotypeHigh = 3;
const char* const kGenotypes = "a genotype code: 1, 2 or 3";
const char* const kDays = "a day number, 1 January 1980 = 1";
// A birth date: an animal born after the date of the run would be bred and would calve later
// still, beyond the days the saved files hold.
const char* const kBirthDays = "a day number, 1 January 1980 = 1, not after the date of this run";

// The day number of this run's date, the last a birth date may hold.
std::int64_t run_day(const setup::Context& ctx) {
  // Derived from the parameters and the run counter, so it must be called only after
  // load_run_state has set ctx.iyear.
  return setup::run_date(ctx.par, ctx.iyear).vdate;
}

// The rows of sist a run with counter `iyear` holds: the herd effects and herd-years 1..iyear+1.
std::int64_t effect_rows(const setup::Context& ctx) {
  // Rows through herd-year iyear + 1, so the count includes the year this run simulates as well as
  // those saved.
  return EffectRows{ctx.par.nherds}.count(ctx.iyear);
}

void check_effect_capacity(const Database& db, std::int64_t rows) {
  // Checked before any row past the table's end is written or read; the message names the table
  // and both row counts.
  if (rows > db.sist.capacity())
    common::stop("the " + db.sist.name() + " would need " + std::to_string(rows) +
                 " rows, beyond its capacity of " + std::to_string(db.sist.capacity()) + " rows");
}

// The service sire's row of a female in the herd (her calf's sire, should she calve in this
// run); once she has reached the class at which she leaves, the date she left.
void check_service_sire(const common::LineCheck& f, const std::int32_t* d, std::int64_t nanim) {
  // A female below her leaving class with a service recorded is pregnant, so her calf's sire must
  // be a real row from 1 to nanim. Below her leaving class and open, the field may also be 0. At
  // her leaving class the field may instead hold the day she left, so its bound is the larger of
  // nanim and the last day the calendar holds.
  if (d[kParity - 1] != d[kExitParity - 1] && d[kService - 1] > 0)
    // A pregnancy's calf is born with this sire.
    f.range(kServiceSire, "the service sire's animal row", d[kServiceSire - 1], 1, nanim,
            "an animal row: she is pregnant, field 13");
  else if (d[kParity - 1] != d[kExitParity - 1])
    f.range(kServiceSire, "the service sire's animal row", d[kServiceSire - 1], 0, nanim,
            "an animal row, or 0");
  else
    f.range(kServiceSire, "the service sire's row or the date she left", d[kServiceSire - 1], 0,
            std::max<std::int64_t>(nanim, setup::kLastDay));
}

}  // namespace

const common::StateLayout& simval_layout() {
  // Built once, on the first call, by the lambda; C++ makes that first initialisation of a
  // function-local static run only once, even with concurrent callers. Each trait's true breeding
  // value and permanent-environment column is narrowed to plus or minus value_limit(t).
  static const common::StateLayout layout = [] {
    common::StateLayout l(common::kSimvalFile, "(8F20.5)");
    for (int t = 1; t <= setup::kTraits; ++t) {
      l.narrow(tbv(t), common::symmetric(value_limit(t)));
      l.narrow(pe(t), common::symmetric(value_limit(t)));
    }
    return l;
  }();
  return layout;
}

const common::StateLayout& calves_layout() {
  // Plain integer columns with no narrowed ranges, so only the width of each column bounds a calf
  // line.
  static const common::StateLayout layout(common::kCalvesFile, "(7I20)");
  return layout;
}

const common::StateLayout& records_layout() {
  static const common::StateLayout layout = [] {
    // The trait columns are narrowed to plus or minus record_limit(t); the other record columns
    // keep the range of their width.
    common::StateLayout l(common::kRecordsFile, "(9I10)");
    for (int t = 1; t <= setup::kTraits; ++t)
      l.narrow(rec_trait(t), common::symmetric(record_limit(t)));
    return l;
  }();
  return layout;
}

const common::StateLayout& effects_layout() {
  static const common::StateLayout layout = [] {
    // One column per trait, effects columns 1..kTraits, each narrowed to plus or minus
    // value_limit(t), the same bound as the true breeding values.
    common::StateLayout l(common::kEffectsFile, "(4F20.5)");
    for (int t = 1; t <= setup::kTraits; ++t) l.narrow(t, common::symmetric(value_limit(t)));
    return l;
  }();
  return layout;
}

void check_later_run_files(const std::filesystem::path& dir, bool genomic) {
  // The state files every later run reads; GENOME.SYS is checked apart, since only a genomic class
  // has it.
  static const char* const kNeeded[] = {
      common::kRunFile,     common::kPedigreeFile, common::kSimvalFile,
      common::kSiresFile,   common::kDamsFile,     common::kEvolFile,
      common::kEffectsFile, common::kCalvesFile,   common::kRecordsFile};
  for (const char* name : kNeeded)
    if (!std::filesystem::exists(dir / name))
      common::stop_in_file(name, 0,
                           "the file does not exist; a later run needs every state file that the "
                           "previous run wrote");
  // GENOME.TXT makes a class genomic at its first run, which writes GENOME.SYS.
  const bool genomes = std::filesystem::exists(dir / common::kGenomeFile);
  // genomic reflects whether the genome parameter file is present; the two mismatches, a genomic
  // class without genomes and genomes without their parameter file, both stop.
  if (genomic && !genomes)
    common::stop_in_file(common::kGenomeFile, 0,
                         "the file does not exist; " + std::string(common::kGenomeParamFile) +
                             " makes a class genomic only at its first run: without " +
                             common::kGenomeParamFile + " this class goes on as a classic one");
  if (!genomic && genomes)
    common::stop_in_file(common::kGenomeParamFile, 0,
                         "the file does not exist, but " + std::string(common::kGenomeFile) +
                             " holds the genomes of this genomic class; its " +
                             common::kGenomeParamFile + " stays with the class");
}

// ---- RUN.SYS ----------------------------------------------------------------------------------

void load_run_state(const std::filesystem::path& dir, Database& db, setup::Context& ctx) {
  // Opened directly rather than through open_in; the run number and the six counts come back
  // together in one RunState.
  common::Reader in = common::Reader::open((dir / common::kRunFile).string(), common::kRunFile);
  const common::RunState s = common::read_run_state(in);
  // RUN.SYS must hold exactly six lines; anything after them stops the run.
  common::expect_counted_end(in, 6, "the layout of " + std::string(common::kRunFile));
  // Run 1 is the first run of a class, which does not read saved state, so a saved run number must
  // lie between kFirstLaterRun and kLastRunNumber.
  if (s.iyear < common::kFirstLaterRun || s.iyear > common::kLastRunNumber)
    common::stop_in_file(common::kRunFile, 1,
                         "the run number " + std::to_string(s.iyear) +
                             " is not that of a later run (2 to " +
                             std::to_string(common::kLastRunNumber) + ")");
  // The calendar year of run iyear is acyear + iyear - 1; for acyear 2020 and iyear 3 it is 2022.
  // The sum is taken in 64 bits so that a large run number cannot overflow before the comparison.
  if (ctx.par.acyear + std::int64_t{s.iyear} - 1 > setup::kLastRunYear)
    common::stop_in_file(common::kRunFile, 1,
                         "run " + std::to_string(s.iyear) + " of a class of the academic year " +
                             std::to_string(ctx.par.acyear) + " (" +
                             std::string(common::kParamFile) +
                             " line 3) would fall after the calendar's last year " +
                             std::to_string(setup::kLastRunYear));
  const std::int64_t effects = EffectRows{ctx.par.nherds}.count(s.iyear);
  if (effects > db.sist.capacity())
    common::stop_in_file(common::kRunFile, 1,
                         "run " + std::to_string(s.iyear) + " of " +
                             std::to_string(ctx.par.nherds) + " herds needs " +
                             std::to_string(effects) +
                             " herd and herd-year effects, beyond the capacity of the " +
                             db.sist.name() + " (" + std::to_string(db.sist.capacity()) + " rows)");
  // Each count is checked against its table on the RUN.SYS line that holds it.
  check_count(2, "records", s.nrec, db.rec.name(), kRecordRows);
  check_count(3, "animal rows", s.nanim, db.dat.name(), kAnimalRows);
  // The base AI sires occupy the first animal rows, so fewer rows than nsire0 cannot be a saved
  // table.
  if (s.nanim < ctx.par.nsire0)
    common::stop_in_file(common::kRunFile, 3,
                         std::to_string(s.nanim) + " animal rows cannot hold the " +
                             std::to_string(ctx.par.nsire0) + " base AI sires of " +
                             std::string(common::kParamFile) + " line 30, the number of AI sires");
  check_count(4, "AI sires", s.nsire, db.bu.name(), kSireRows);
  // The sum is taken in 64 bits, and both parts must fit the sire table together as well as apart:
  // with kSireRows 100, 60 AI sires and 50 yearlings each fit, but their 110 rows stop.
  check_count(4, "AI sires and yearling bulls", std::int64_t{s.nsire} + s.nyoung, db.bu.name(),
              kSireRows);
  check_count(4, "yearling bulls", s.nyoung, db.bu.name(), kSireRows);
  check_count(5, "cows", s.ncow, db.co.name(), kDamRows);
  check_count(5, "heifers", s.nheif, db.co.name(), kDamRows);
  // Cows and heifers share the dam table, so their sum is held to its capacity the same way.
  check_count(5, "cows and heifers", std::int64_t{s.ncow} + s.nheif, db.co.name(), kDamRows);
  check_count(6, "calf lines", s.ncalfl, db.calf1.name(), kCalfRows);
  // CALVES.SYS opens with one header line per herd, so the number of calf lines can never be below
  // nherds.
  if (s.ncalfl < ctx.par.nherds)
    common::stop_in_file(common::kRunFile, 6,
                         std::to_string(s.ncalfl) + " lines of " +
                             std::string(common::kCalvesFile) + " are fewer than its " +
                             std::to_string(ctx.par.nherds) + " herd header lines");
  // The database is only changed once every count has passed. nanim0 keeps the animal rows of the
  // saved table, before the intake adds rows, and ndam counts the dam-list rows, cows first and
  // then heifers.
  ctx.iyear = s.iyear;
  db.nrec = s.nrec;
  db.nanim = s.nanim;
  db.nanim0 = s.nanim;
  db.nsire = s.nsire;
  db.nyoung = s.nyoung;
  db.ncow = s.ncow;
  db.nheif = s.nheif;
  db.ncalfl = s.ncalfl;
  db.ndam = s.ncow + s.nheif;
}

void save_run_state(common::Staging& staging, const Database& db, const setup::Context& ctx) {
  common::RunState s;
  // The run that reads this file is the next one, so the counter is written one higher.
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

void load_animals(const std::filesystem::path& dir, Database& db, const setup::Context& ctx) {
  // SIMVAL.SYS is opened here, while read_pedigree opens PEDIGREE.SYS itself, which lets the
  // callback read one SIMVAL.SYS line per pedigree line.
  common::Reader val = open_in(dir, common::kSimvalFile);
  // Both tables must hold the nanim rows the callback writes into, numbered a = 1..nanim.
  db.dat.reserve_rows(db.nanim);
  db.sim.reserve_rows(db.nanim);
  const std::int64_t nherds = ctx.par.nherds;
  const std::int64_t last_class = rnd::kLastLeavingClass;
  const std::int64_t today = run_day(ctx);
  const common::StateLayout& layout = common::pedigree_layout();
  // The two files are read in step, a line of SIMVAL.SYS after each line of PEDIGREE.SYS.
  common::read_pedigree(
      dir, db.nanim, [&](int a, const common::PedigreeLine& p, const common::LineCheck& f) {
        // The fields are copied into row a first and checked in place, so the checks below read
        // the values the table will hold.
        std::int32_t* d = db.dat.row(a);
        std::copy(p.begin(), p.end(), d);
        // Herd 0 is allowed only for the base AI sires; every other animal's herd lies from 1 to
        // nherds.
        f.range(kHerd, "the herd", d[kHerd - 1], 0, nherds,
                "0 for an AI sire of the base population");
        f.range(kId, "the animal's ID", d[kId - 1], 1, common::kLargestSireId);
        f.range(kExitParity, "the age class at which she leaves the herd", d[kExitParity - 1], 0,
                last_class);
        // Each run that mates her adds one to her age class until it reaches the one at which she
        // leaves.
        f.range(kParity, "the age class", d[kParity - 1], -1, d[kExitParity - 1],
                "at most the age class at which she leaves the herd, field 5");
        // Parents come before their progeny: the relationship pass and the evaluation rely on it.
        f.range(kSire, "the sire's animal row", d[kSire - 1], 0, a - 1,
                "an earlier animal row, or 0 when unknown");
        f.range(kDam, "the dam's animal row", d[kDam - 1], 0, a - 1,
                "an earlier animal row, or 0 when unknown");
        f.range(kGene1, "the genotype of marker gene 1", d[kGene1 - 1], kGenotypeLow, kGenotypeHigh,
                kGenotypes);
        f.range(kGene2, "the genotype of marker gene 2", d[kGene2 - 1], kGenotypeLow, kGenotypeHigh,
                kGenotypes);
        // The birth date may be 0, unlike a heifer's or a calf's, which start at day 1.
        f.range(kBirth, "the birth date", d[kBirth - 1], 0, today, kBirthDays);
        f.range(kLastEvent, "the date of the last service or calving", d[kLastEvent - 1], 0,
                setup::kLastDay, kDays);
        // Services count from 1 to 4, and 0 stands for no pregnancy, the case check_service_sire
        // reads as open.
        f.range(kService, "the service of the pregnancy", d[kService - 1], 0, 4);
        // Needs fields 5, 6 and 13 of this row, which the checks above have already bounded.
        check_service_sire(f, d, db.nanim);
        // The columns the run keeps without using their value are written back as read.
        f.in(kIdCopy, "the copy of the ID", d[kIdCopy - 1], layout.field(kIdCopy));
        f.in(kPeLevel, "the permanent-environment level", d[kPeLevel - 1], layout.field(kPeLevel));
        double* s = db.sim.row(a);
        val.read(s[0], s[1], s[2], s[3], s[4], s[5], s[6], s[7]);
        const common::LineCheck v(val);
        // The first kTraits columns are true breeding values and the rest permanent environment
        // effects; each must fit its narrowed SIMVAL.SYS column.
        for (int c = 1; c <= 8; ++c)
          v.in(c, c <= setup::kTraits ? "a true breeding value" : "a permanent environment effect",
               s[c - 1], simval_layout().field(c), kRecordsFit);
      });
  common::expect_counted_end(val, db.nanim, run_line(3));
}

void save_animals(common::Staging& staging, const Database& db) {
  common::LineWriter& ped = staging.create(common::kPedigreeFile);
  common::LineWriter& val = staging.create(common::kSimvalFile);
  const common::StateLayout& val_layout = simval_layout();
  common::PedigreeLine p;
  std::array<common::Value, 8> v;
  for (int a = 1; a <= db.nanim; ++a) {
    // column(c) maps each file column to the table's column, so the file keeps its order whatever
    // the table's layout.
    for (int c = 1; c <= 14; ++c) p[c - 1] = db.dat.get(a, db.dat.column(c));
    common::write_pedigree_line(ped, p);
    for (int c = 1; c <= 8; ++c) v[c - 1] = common::Value{db.sim.get(a, db.sim.column(c))};
    val_layout.write(val, v);
  }
  ped.close();
  val.close();
}

// ---- SIRES.SYS and DAMS.SYS -------------------------------------------------------------------

namespace {

// An AI-sire or yearling-bull line of SIRES.SYS against the animal table just loaded.
void check_sire(const common::SireLine& s, bool ai_sire, const common::LineCheck& c,
                const Database& db, std::int64_t nherds) {
  const std::array<std::int32_t, 6>& f = s.field;
  const std::int64_t nanim = db.nanim;
  if (ai_sire) {
    // An AI sire: his own animal row, which carries his ID.
    c.equals(1, "the herd", f[0], 0, "an AI-sire line; " + run_line(4) + " counts them");
    // AI-sire IDs lie above kAiSireIdBase and yearling IDs from 1 to it, so the two kinds of line
    // cannot share an ID.
    c.range(2, "the AI sire's ID", f[1], common::kAiSireIdBase + 1, common::kLargestSireId);
    c.range(3, "the AI sire's animal row", f[2], 1, nanim, kPedigreeRow);
    // Field 3 was bounded to a valid row on the line above, so this lookup only reads inside the
    // animal table.
    c.equals(2, "the AI sire's ID", f[1], db.dat.get(f[2], kId),
             "the ID of animal row " + std::to_string(f[2]) + " in " +
                 std::string(common::kPedigreeFile));
    // An AI-sire line carries no dam, so its field 4 must be 0.
    c.equals(4, "the dam's row of an AI sire", f[3], 0);
  } else {
    // A yearling bull has no animal row yet, so his line names his herd and his parents' rows
    // instead.
    c.range(1, "the yearling bull's herd", f[0], 1, nherds,
            "a yearling-bull line; " + run_line(4) + " counts them");
    c.range(2, "the yearling bull's ID", f[1], 1, common::kAiSireIdBase);
    c.range(3, "the yearling's sire's animal row", f[2], 1, nanim, kPedigreeRow);
    c.range(4, "the yearling's dam's animal row", f[3], 1, nanim, kPedigreeRow);
  }
  c.range(5, "the genotype of marker gene 1", f[4], kGenotypeLow, kGenotypeHigh, kGenotypes);
  c.range(6, "the genotype of marker gene 2", f[5], kGenotypeLow, kGenotypeHigh, kGenotypes);
}

// A cow line of DAMS.SYS: her animal row, which carries her herd and ID.
void check_cow(const common::DamLine& f, const common::LineCheck& c, const Database& db) {
  const std::string cow_line = "a cow line; " + run_line(5) + " counts them";
  // The row is bounded before the herd and ID are looked up in it; reversing these checks would
  // read outside the animal table.
  c.range(2, "the cow's animal row", f[1], 1, db.nanim, kPedigreeRow);
  c.equals(1, "the herd", f[0], db.dat.get(f[1], kHerd),
           "the herd of animal row " + std::to_string(f[1]) + " in " +
               std::string(common::kPedigreeFile));
  c.equals(
      3, "the cow's ID", f[2], db.dat.get(f[1], kId),
      "the ID of animal row " + std::to_string(f[1]) + " in " + std::string(common::kPedigreeFile));
  // A cow that has reached the class at which she leaves must not be listed; save_sire_dam_lists
  // drops such cows when it writes the list.
  if (has_left(db, f[1]))
    common::stop_in_file(c.file(), c.line(),
                         "cow " + std::to_string(f[2]) + " of herd " + std::to_string(f[0]) +
                             " (animal row " + std::to_string(f[1]) +
                             ") has left the herd: her age class in " +
                             std::string(common::kPedigreeFile) +
                             " is the one "
                             "at which she leaves");
  // Fields 4 to 8 belong to heifer lines only, so each of them must be 0 on a cow line.
  for (int k = 4; k <= 8; ++k) c.equals(k, "a field of a cow line", f[k - 1], 0, cow_line);
}

// A heifer line of DAMS.SYS: her parents are animal rows; she was born by the date of the run.
void check_heifer(const common::DamLine& f, const common::LineCheck& c, std::int64_t nanim,
                  std::int64_t today) {
  const std::string heifer_line = "a heifer line; " + run_line(5) + " counts them";
  // A heifer has no animal row yet: field 2 holds her ID, and field 3 must repeat it, as
  // save_sire_dam_lists writes it.
  c.range(2, "the heifer's ID", f[1], 1, common::kAiSireIdBase, heifer_line);
  c.equals(3, "the heifer's ID", f[2], f[1], "the same as field 2");
  c.range(4, "the heifer's sire's animal row", f[3], 1, nanim, heifer_line);
  c.range(5, "the heifer's dam's animal row", f[4], 1, nanim, heifer_line);
  c.range(6, "the genotype of marker gene 1", f[5], kGenotypeLow, kGenotypeHigh, kGenotypes);
  c.range(7, "the genotype of marker gene 2", f[6], kGenotypeLow, kGenotypeHigh, kGenotypes);
  // Birth day 0 is refused here, unlike in the animal table, where 0 is allowed.
  c.range(8, "the birth date", f[7], 1, today, kBirthDays);
}

}  // namespace

void load_sire_dam_lists(const std::filesystem::path& dir, Database& db,
                         const setup::Context& ctx) {
  const std::int64_t nherds = ctx.par.nherds;
  // One counter runs over both kinds of sire line, so the rows of bu follow the lines of the file
  // in the order read_sires delivers them.
  int i = 0;
  common::read_sires(dir, common::ListLines{db.nsire, db.nyoung, run_line(4)},
                     [&](const common::SireLine& s, bool ai_sire, const common::LineCheck& c) {
                       check_sire(s, ai_sire, c, db, nherds);
                       ++i;
                       for (int col = 1; col <= 6; ++col)
                         db.bu(i, db.bu.column(col)) = s.field[col - 1];
                     });
  // Cow lines per herd, indexed by herd number; index 0 stays unused.
  std::vector<int> cows_of(static_cast<std::size_t>(nherds) + 1, 0);
  const std::int64_t today = run_day(ctx);
  i = 0;
  common::read_dams(dir, common::ListLines{db.ncow, db.nheif, run_line(5)},
                    [&](const common::DamLine& f, bool cow, const common::LineCheck& c) {
                      // The herd is checked before it indexes cows_of, so the index always lies
                      // within 1..nherds.
                      c.range(1, "the herd", f[0], 1, nherds);
                      if (!cow) {
                        check_heifer(f, c, db.nanim, today);
                      } else {
                        check_cow(f, c, db);
                        // The count is raised first and then compared, so herd h stops on its
                        // (kMaxCowsPerHerd + 1)-th cow line.
                        if (++cows_of[static_cast<std::size_t>(f[0])] > kMaxCowsPerHerd)
                          common::stop_in_file(
                              c.file(), c.line(),
                              "herd " + std::to_string(f[0]) + " has more than " +
                                  std::to_string(kMaxCowsPerHerd) +
                                  " cow lines; the cow list of a herd holds at most " +
                                  std::to_string(kMaxCowsPerHerd));
                      }
                      ++i;
                      // All eight fields are stored as read, heifer lines as well as cow lines.
                      for (int col = 1; col <= 8; ++col) db.co(i, db.co.column(col)) = f[col - 1];
                    });
}

void save_sire_dam_lists(common::Staging& staging, Database& db, const setup::Context& ctx) {
  const int nherds = ctx.par.nherds;
  // The yearlings of this run are the calves that CALVES.SYS brought in, in one block per herd.
  const CalfBlocks yearlings(db.calf1, nherds);

  // Cleared so that the genome indices gathered below follow the order of the lines written here;
  // save_genome reads them in that order.
  db.listed_young = {};
  common::LineWriter& sires = staging.create(common::kSiresFile);
  // Only the AI sires are written from bu; the yearling lines that follow are rebuilt from calf1
  // below.
  for (int i = 1; i <= db.nsire; ++i) {
    common::SireLine s;
    for (int c = 1; c <= 6; ++c) s.field[c - 1] = db.bu.get(i, db.bu.column(c));
    // The sire's PTAs come from the evaluation's solution at his animal row, the row held in
    // column kBuRow.
    const int row = db.bu.get(i, kBuRow);
    for (int t = 1; t <= setup::kTraits; ++t)
      s.pta[t - 1] = setup::pta(db.sol.get(row, setup::trait(t)), t);
    common::write_sire_line(sires, s);
  }
  // Yearling bulls: the live males of each herd's block of calf1. A yearling's ID keeps its
  // position k in the whole block, so IDs skip the females and the dead.
  db.nyoung = 0;
  yearlings.each_block([&](int h, const CalfBlocks::Block& block) {
    for (int r = block.first(); r <= block.last(); ++r) {
      // Sex 1 is male and survival 1 alive; every other row is skipped.
      if (db.calf1.get(r, kCalfSex) != 1 || db.calf1.get(r, kCalfAlive) != 1) continue;
      const int sire = db.calf1.get(r, kCalfSire);
      const int dam = db.calf1.get(r, kCalfDam);
      common::SireLine s;
      // The ID comes from the calf's place in its herd's block, not from the yearlings counted so
      // far. If a block runs female, male, dead male, male, the two yearlings written take the IDs
      // of places 2 and 4.
      s.field = {h,
                 common::born_animal_id(ctx.iyear, block.place(r)),
                 sire,
                 dam,
                 db.calf1.get(r, kCalfGene1),
                 db.calf1.get(r, kCalfGene2)};
      for (int t = 1; t <= setup::kTraits; ++t)
        s.pta[t - 1] = setup::parent_average_pta(db.sol.get(sire, setup::trait(t)),
                                                 db.sol.get(dam, setup::trait(t)), t);
      common::write_sire_line(sires, s);
      ++db.nyoung;
      // One genome index per yearling line, in the order the lines are written.
      if (db.genome) db.listed_young.yearlings.push_back(db.calf1.get(r, kCalfGenome));
    }
  });
  sires.close();

  // Cows of every herd first, in the order of the cow index, leaving out those at the end of
  // their productive life; then the live female yearlings of every herd.
  common::LineWriter& dams = staging.create(common::kDamsFile);
  // Recounted, since cows that have left are dropped from the list.
  db.ncow = 0;
  for (int h = 1; h <= nherds; ++h) {
    for (const int c : HerdCows(db, h)) {
      if (has_left(db, c)) continue;
      // The same layout check_cow expects: herd, animal row and ID, with fields 4 to 8 all 0.
      common::write_dam_line(dams, {h, c, db.dat.get(c, kId), 0, 0, 0, 0, 0});
      ++db.ncow;
    }
  }
  db.nheif = 0;
  yearlings.each_block([&](int h, const CalfBlocks::Block& block) {
    for (int r = block.first(); r <= block.last(); ++r) {
      // Sex 2 is female; dead calves are skipped, and their places still count toward the IDs.
      if (db.calf1.get(r, kCalfSex) != 2 || db.calf1.get(r, kCalfAlive) != 1) continue;
      const std::int32_t id = common::born_animal_id(ctx.iyear, block.place(r));
      // A heifer line repeats her ID in fields 2 and 3, as check_heifer requires, followed by her
      // parents, her genotypes and her birth date.
      common::write_dam_line(dams, {h, id, id, db.calf1.get(r, kCalfSire),
                                    db.calf1.get(r, kCalfDam), db.calf1.get(r, kCalfGene1),
                                    db.calf1.get(r, kCalfGene2), db.calf1.get(r, kCalfBirth)});
      ++db.nheif;
      // One genome index per heifer line, in the order of the lines.
      if (db.genome) db.listed_young.heifers.push_back(db.calf1.get(r, kCalfGenome));
    }
  });
  dams.close();
}

// ---- CALVES.SYS -------------------------------------------------------------------------------

void load_calves(const std::filesystem::path& dir, Database& db, const setup::Context& ctx) {
  common::Reader in = open_in(dir, common::kCalvesFile);
  const int nherds = ctx.par.nherds;
  // The parents of last year's calves are animals of the saved table.
  const std::int64_t parents = db.nanim0;
  const std::int64_t today = run_day(ctx);
  // Room for every line of the file, the herd header lines included, at rows 1..ncalfl.
  db.calf1.reserve_rows(db.ncalfl);
  std::int64_t calves = 0;
  for (int r = 1; r <= db.ncalfl; ++r) {
    std::int32_t* c = db.calf1.row(r);
    in.read(c[0], c[1], c[2], c[3], c[4], c[5], c[6]);
    const common::LineCheck f(in);
    // The first nherds lines are herd headers; of these only column 1, the herd's number of
    // calves, is checked.
    if (r <= nherds) {
      f.range(1, "the herd's number of calves", c[0], 0, kCalfRows, "a herd header line");
      // The header counts are summed to check against the calf lines that RUN.SYS announces.
      calves += c[0];
      continue;
    }
    f.range(kCalfSire, "the calf's sire's animal row", c[kCalfSire - 1], 1, parents, kPedigreeRow);
    f.range(kCalfDam, "the calf's dam's animal row", c[kCalfDam - 1], 1, parents, kPedigreeRow);
    f.range(kCalfSex, "the sex", c[kCalfSex - 1], 1, 2, "1 male, 2 female");
    f.range(kCalfAlive, "the calf's survival", c[kCalfAlive - 1], 0, 1, "1 alive, 0 died");
    f.range(kCalfGene1, "the genotype of marker gene 1", c[kCalfGene1 - 1], kGenotypeLow,
            kGenotypeHigh, kGenotypes);
    f.range(kCalfGene2, "the genotype of marker gene 2", c[kCalfGene2 - 1], kGenotypeLow,
            kGenotypeHigh, kGenotypes);
    // A calf's birth date lies between day 1 and the date of this run.
    f.range(kCalfBirth, "the birth date", c[kCalfBirth - 1], 1, today, kBirthDays);
  }
  common::expect_counted_end(in, db.ncalfl, run_line(6));
  // Headers plus calves must equal ncalfl. With 3 herds whose headers count 10, 12 and 8 calves,
  // the file must hold 30 + 3 = 33 lines.
  if (calves + nherds != db.ncalfl)
    common::stop_in_file(common::kCalvesFile, 0,
                         "the herd header lines count " + std::to_string(calves) + " calves, but " +
                             std::string(common::kRunFile) + " announces " +
                             std::to_string(db.ncalfl - nherds));
  // The calves' genomes, in the order of their lines (load_genome checked their number).
  if (db.genome) {
    const std::vector<int>& genomes = db.genome->saved_young().calves;
    for (int r = nherds + 1; r <= db.ncalfl; ++r)
      db.calf1(r, kCalfGenome) = genomes[static_cast<std::size_t>(r - nherds - 1)];
  }
}

void save_calves(common::Staging& staging, Database& db, const setup::Context& ctx) {
  const common::StateLayout& layout = calves_layout();
  const int nherds = ctx.par.nherds;
  // The last row of calf2's blocks is the number of lines the new CALVES.SYS needs, its herd
  // headers included.
  const std::int64_t lines = CalfBlocks(db.calf2, nherds).last_row();
  if (lines > db.calf2.capacity())
    common::stop("the " + db.calf2.name() + " would need " + std::to_string(lines) +
                 " rows, beyond its capacity of " + std::to_string(db.calf2.capacity()) + " rows");
  // This becomes the ncalfl that save_run_state writes, so save_calves must run before it.
  db.ncalfl = static_cast<std::int32_t>(lines);
  common::LineWriter& out = staging.create(common::kCalvesFile);
  std::array<common::Value, kCalfFileColumns> v;
  for (int r = 1; r <= db.ncalfl; ++r) {
    for (int c = 1; c <= kCalfFileColumns; ++c)
      v[c - 1] = int_value(db.calf2.get(r, db.calf2.column(c)));
    layout.write(out, v);
  }
  out.close();
}

// ---- RECORDS.SYS ------------------------------------------------------------------------------

namespace {

// `complete` < 0 writes the complete flag as held, otherwise that value.
void write_records(common::Staging& staging, const Database& db, int complete) {
  const common::StateLayout& layout = records_layout();
  common::LineWriter& out = staging.create(common::kRecordsFile);
  std::array<common::Value, 8> v;
  for (int i = 1; i <= db.nrec; ++i) {
    for (int c = kRecCow; c <= kRecComplete; ++c)
      v[c - 1] = int_value(db.rec.get(i, db.rec.column(c)));
    // The complete flag is the only column that can be overridden; every other column is written
    // as held.
    if (complete >= 0) v[kRecComplete - 1] = int_value(complete);
    layout.write(out, v);
  }
  out.close();
}

}  // namespace

void save_records(common::Staging& staging, const Database& db) {
  // A negative flag writes each record's complete flag as the table holds it.
  write_records(staging, db, -1);
}

void save_records_for_next_run(common::Staging& staging, const Database& db) {
  // Every record is written with its complete flag set to 1, whatever the table holds.
  write_records(staging, db, 1);
}

// Records may only name cows of the saved table (nanim0) and herd-years 1..iyear of the runs so
// far.
SavedRecords::SavedRecords(const std::filesystem::path& dir, const Database& db,
                           const setup::Context& ctx)
    : in_(open_in(dir, common::kRecordsFile)),
      remaining_(db.nrec),
      count_(db.nrec),
      cows_(db.nanim0),
      nherds_(ctx.par.nherds),
      years_(ctx.iyear) {}

bool SavedRecords::next(std::array<std::int32_t, 9>& r) {
  // The first call past the last record checks that the file ends after count_ lines. Setting
  // remaining_ to -1 makes every later call return false without reading or checking again.
  if (remaining_ <= 0) {
    if (remaining_ == 0) common::expect_counted_end(in_, count_, run_line(2));
    remaining_ = -1;
    return false;
  }
  // Slot 0 is unused, so the 1-based column constants index r directly.
  r[0] = 0;
  in_.read(r[1], r[2], r[3], r[4], r[5], r[6], r[7], r[8]);
  const common::LineCheck f(in_);
  // Sorted by cow: the evaluation and the reliabilities walk the records cow by cow.
  f.range(kRecCow, "the cow's animal row", r[kRecCow], last_cow_, cows_,
          last_cow_ > 1 ? kPedigreeRow + ", the records sorted by cow" : kPedigreeRow);
  last_cow_ = r[kRecCow];
  f.range(kRecHerd, "the herd", r[kRecHerd], 1, nherds_);
  // A record's year can only be one already simulated, from 1 to iyear.
  f.range(kRecYear, "the herd-year of the record", r[kRecYear], 1, years_,
          "a year of the runs so far");
  // The trait values must fit their RECORDS.SYS columns, which are narrowed to plus or minus
  // record_limit(t).
  for (int t = 1; t <= setup::kTraits; ++t)
    f.in(rec_trait(t), "a trait's value", r[rec_trait(t)], records_layout().field(rec_trait(t)),
         "so that the evaluation's PTAs fit " + std::string(common::kSiresFile));
  f.range(kRecComplete, "the complete flag", r[kRecComplete], 0, 1);
  --remaining_;
  return true;
}

void load_records(const std::filesystem::path& dir, Database& db, const setup::Context& ctx) {
  SavedRecords saved(dir, db, ctx);
  db.rec.reserve_rows(db.nrec);
  std::array<std::int32_t, 9> r{};
  // next returns false at the end, and only after the count has been checked; row i runs from 1 to
  // nrec.
  for (int i = 1; saved.next(r); ++i)
    for (int c = kRecCow; c <= kRecComplete; ++c) db.rec(i, db.rec.column(c)) = r[c];
}

// ---- EFFECTS.SYS ------------------------------------------------------------------------------

void load_effects(const std::filesystem::path& dir, Database& db, setup::Context& ctx) {
  const int nherds = ctx.par.nherds;
  const EffectRows effects{nherds};
  // The capacity check covers this run's herd-year rows too, which are drawn below.
  check_effect_capacity(db, effect_rows(ctx));
  // The file holds the rows through the last run's year, one herd-year fewer than this run uses.
  const int saved = static_cast<int>(effects.count(ctx.iyear - 1));  // those of the last run
  common::Reader in = open_in(dir, common::kEffectsFile);
  for (int r = 1; r <= saved; ++r) {
    double* e = db.sist.row(r);
    in.read(e[0], e[1], e[2], e[3]);
    const common::LineCheck f(in);
    for (int t = 1; t <= setup::kTraits; ++t)
      f.in(t, "an effect", e[t - 1], effects_layout().field(t), kRecordsFit);
  }
  // The file must hold exactly the rows read; extra lines stop the run.
  in.expect_end("the file holds more lines than the " + std::to_string(saved) +
                " herd and herd-year effects that run " + std::to_string(ctx.iyear) + " of " +
                std::to_string(nherds) + " herds reads");
  // The herd-year effects of the year this run simulates.
  for (int h = 1; h <= nherds; ++h) {
    // One multivariate normal draw from the herd-year covariance vth per herd, taken in herd order
    // from ctx.seed, so the order of the herds fixes which draw each herd gets.
    const rnd::Vec4 e = rnd::mvn(ctx.par.vth, ctx.seed);
    for (int t = 1; t <= setup::kTraits; ++t)
      db.sist(effects.herd_year(ctx.iyear + 1, h), setup::trait(t)) = e[t];
  }
}

void save_effects(common::Staging& staging, const Database& db, const setup::Context& ctx) {
  const common::StateLayout& layout = effects_layout();
  // The saved rows include the herd-years of the year just simulated, which the next run reads as
  // its last run's rows.
  const std::int64_t rows = effect_rows(ctx);
  check_effect_capacity(db, rows);
  common::LineWriter& out = staging.create(common::kEffectsFile);
  std::array<common::Value, setup::kTraits> v;
  for (int r = 1; r <= rows; ++r) {
    for (int t = 1; t <= setup::kTraits; ++t)
      v[t - 1] = common::Value{db.sist.get(r, setup::trait(t))};
    layout.write(out, v);
  }
  out.close();
}

// ---- EVOL.SYS ---------------------------------------------------------------------------------

void load_trend(const std::filesystem::path& dir, Database& db, const setup::Context& ctx) {
  // Cleared first, so that a first run starts with an empty history.
  db.trend.clear();
  if (ctx.iyear <= 1) return;  // the first run starts the history
  // The run number comes from RUN.SYS: one whose lines would not make a count is refused before
  // the number of lines is taken as one.
  const std::int64_t lines = (std::int64_t{ctx.iyear} - 1) * ctx.par.nherds;
  if (lines > kTrendLines)
    common::stop_in_file(common::kRunFile, 1,
                         "the run number " + std::to_string(ctx.iyear) + " would need " +
                             std::to_string(lines) + " lines of " + common::kEvolFile +
                             ", beyond the trend table's capacity of " +
                             std::to_string(kTrendLines) + " rows");
  common::Reader in = open_in(dir, common::kEvolFile);
  for (std::int64_t r = 1; r <= lines; ++r) db.trend.push_back(common::read_trend_line(in));
}

}  // namespace herd

namespace herd {

// ---- GENOME.SYS -------------------------------------------------------------------------------

namespace {

// A count of GENOME.SYS that must be the number of lines another file holds.
void check_genome_count(const char* what, std::int64_t held, std::int64_t lines,
                        const std::string& counted_by) {
  // A count held by GENOME.SYS that differs from the line count of the file it describes stops the
  // run with both numbers.
  if (held != lines)
    common::stop_in_file(common::kGenomeFile, 0,
                         "it holds the genomes of " + std::to_string(held) + " " + what + ", but " +
                             counted_by + " counts " + std::to_string(lines));
}

}  // namespace

void load_genome(const std::filesystem::path& dir, Database& db, const setup::Context& ctx) {
  common::GenomeFileReader reader(dir);
  const common::GenomeHead& head = reader.head();
  const common::GenomeBuild& b = head.build;
  // The genome's build must match the class's genome parameters, so a changed parameter file stops
  // the run instead of mixing two builds.
  setup::check_genome_unchanged(
      *ctx.genome,
      setup::GenomeParams{b.chip_snps, b.qtl, b.share, b.ne, b.generations, b.lengths, {}});
  std::int64_t qtl = 0;
  // Each QTL flag adds its value to the count of QTL, which must match b.qtl below.
  for (const std::uint8_t f : head.qtl_flags) qtl += f;
  // The root haplotypes must number 2 × ne, two per base individual, and the flagged QTL must
  // match the head's count.
  if (head.roots != 2 * std::int64_t{b.ne} || qtl != b.qtl)
    common::stop_in_file(common::kGenomeFile, 0,
                         "its root haplotypes or QTL are not those its head was built with");
  check_genome_count("animals", head.animals, db.nanim, run_line(3));
  check_genome_count("yearling bulls", head.yearlings, db.nyoung, run_line(4));
  check_genome_count("heifers", head.heifers, db.nheif, run_line(5));
  // The calf count leaves out the nherds header lines of CALVES.SYS.
  check_genome_count("calves", head.calves, std::int64_t{db.ncalfl} - ctx.par.nherds, run_line(6));
  // The class genome is read only once all counts agree; load_calves then takes the calves'
  // indices from it, so that load must follow this one.
  db.genome = genome::ClassGenome::read(reader, *ctx.genome, ctx.par.seed0, ctx.iyear);
}

void save_genome(common::Staging& staging, const Database& db, const setup::Context& ctx) {
  // Starts from the yearling and heifer indices that save_sire_dam_lists gathered, so that save
  // must run first.
  genome::YoungGenomes young = db.listed_young;
  const CalfBlocks calves(db.calf2, ctx.par.nherds);
  for (int k = 1; k <= calves.total(); ++k)
    young.calves.push_back(db.calf2.get(calves.row(k), kCalfGenome));
  // The genomes are written for every animal row, nanim of them, followed by the young listed
  // here.
  db.genome->write(staging, db.nanim, young);
}

}  // namespace herd
