// simulator/herd holds the herd database, its state files and the decision intake. It may use
// simulator/setup, simulator/random and common/; the phases above it (dynamics, genetics, report,
// run) share it.
//
// The herd database: every table and counter that a run of kalvo shares between its phases.
// Tables keep their design names and 1-based column numbers; each table is indexed by its own
// column enum, so dat(a, kSire) reads both as the design and as plain meaning, and a bare number
// or another table's column does not compile. Columns computed from a trait or a herd go through
// the helpers next to each enum (tbv, pe, rec_trait, herd_column, setup::trait ...).
// Traits 2 to 4 (fat %, protein %, SC) are held in hundredths throughout.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "common/genotype_files.h"
#include "common/trend_file.h"
#include "simulator/genome/class_genome.h"
#include "simulator/herd/table.h"
#include "simulator/setup/limits.h"
#include "simulator/setup/traits.h"

namespace herd {

// Design capacities.
inline constexpr int kAnimalRows = 1'000'000;  // animal table; with this year's young stock
inline constexpr int kRecordRows = 1'000'000;
// The sire and dam lists grow with the class: at the design's own limits (500 herds of 100
// females) the dam list holds more than 70,000 cows and heifers, so the lists are bounded only by
// the animals and calves they come from.
inline constexpr int kSireRows = kAnimalRows;
inline constexpr int kDamRows = kAnimalRows;
inline constexpr int kMatingRows = 100'000;
inline constexpr int kCalfRows = 100'000;  // header rows included
inline constexpr int kMaxHerds = setup::kMaxHerds;
inline constexpr int kMaxCowsPerHerd = setup::kMaxCowsPerHerd;
inline constexpr int kEffectRows = 10'000;  // herd and herd-year effects
// The trend history grows with the run number: it is bounded only so that its number of lines
// stays a count.
inline constexpr std::int64_t kTrendLines = 2'000'000'000;

// `dat` columns.
enum DatColumn : int {
  kHerd = 1,          // herd number; 0 for base AI sires
  kId = 2,            // animal ID
  kIdCopy = 3,        // copy of the ID made at creation
  kParity = 4,        // age class (productive years); -1 for a heifer entered at mating
  kExitParity = 5,    // age class at which she leaves the herd
  kSire = 6,          // sire's animal row (0 unknown)
  kDam = 7,           // dam's animal row (0 unknown)
  kGene1 = 8,         // genotype code of marker gene 1 (KCN)
  kGene2 = 9,         // genotype code of marker gene 2 (BLG)
  kPeLevel = 10,      // permanent-environment level during the evaluation
  kBirth = 11,        // birth date (day number)
  kLastEvent = 12,    // date of the last reproductive event
  kService = 13,      // service at which the current pregnancy was conceived, 0 when not pregnant
  kServiceSire = 14,  // service sire's row; after disposal, the disposal date (reproduction.h)
};

// `sim` columns: the true breeding values of traits 1-4, then their permanent-environment
// effects, then the animal's terms of the relationship matrix.
enum SimColumn : int {
  kMendelFactor = 9,  // diagonal factor L(i,i) of the relationship matrix
  kDiagA = 10,        // 1 + F
};
// True breeding value and permanent-environment effect of trait t (1..4).
constexpr SimColumn tbv(int t) {
  return static_cast<SimColumn>(t);
}
constexpr SimColumn pe(int t) {
  return static_cast<SimColumn>(setup::kTraits + t);
}

// `sol` columns: the solution of trait t (1..4) in column t, for animals and for the rows of the
// fixed effects alike; `sist` holds the herd and herd-year effects the same way.
using SolColumn = setup::Trait;
using EffectColumn = setup::Trait;

// `rr` columns.
enum RrColumn : int { kOwnRecords = 1, kRecordedProgeny = 2, kProgenyRecords = 3 };

// `rel` column.
enum RelColumn : int { kReliability = 1 };

// `rec` columns.
enum RecColumn : int {
  kRecCow = 1,
  kRecHerd = 2,
  kRecYear = 3,
  kRecMilk = 4,  // traits t = 1..4 in columns 4..7
  kRecFat = 5,
  kRecProt = 6,
  kRecScc = 7,
  kRecComplete = 8,
};
// The value of trait t (1..4) of a record.
constexpr RecColumn rec_trait(int t) {
  return static_cast<RecColumn>(kRecMilk - 1 + t);
}

// `bu` columns of an AI-sire row and of a yearling-bull row.
enum BuColumn : int {
  kBuHerd = 1,  // 0 on an AI-sire row
  kBuId = 2,
  kBuRow = 3,  // the sire's animal row; a yearling's sire row
  kBuDam = 4,  // a yearling's dam row
  kBuGene1 = 5,
  kBuGene2 = 6,
};

// `co` columns: the herd, the animal row (a heifer's ID until she enters), the ID, and the
// heifer's pedigree, marker genotypes and birth date.
enum CoColumn : int {
  kCoHerd = 1,
  kCoRow = 2,
  kCoId = 3,
  kCoSire = 4,  // 0 on a cow line
  kCoDam = 5,   // nonzero on a heifer line
  kCoGene1 = 6,
  kCoGene2 = 7,
  kCoBirth = 8,
};

// `mat` columns: one mating of the year.
enum MatColumn : int { kMatHerd = 1, kMatSire = 2, kMatDam = 3 };

// `calf1` / `calf2` columns. Rows 1..nherds are herd header rows, whose only column is the
// number of calves of herd h.
enum CalfColumn : int {
  kHerdCalves = 1,  // header rows
  kCalfSire = 1,
  kCalfDam = 2,
  kCalfSex = 3,    // 1 male, 2 female
  kCalfAlive = 4,  // 1 alive, 0 died
  kCalfGene1 = 5,
  kCalfGene2 = 6,
  kCalfBirth = 7,
  // The calf's genome in a genomic class (0 in a classic one, and for a calf that died): held in
  // memory only, GENOME.SYS keeps the genomes in the order of the calf lines.
  kCalfGenome = 8,
};
// The columns CALVES.SYS holds, and those of the table.
inline constexpr int kCalfFileColumns = 7;
inline constexpr int kCalfColumns = 8;
using CalfTable = Table<std::int32_t, kCalfColumns, CalfColumn>;

// `cow` columns: one per herd.
enum HerdColumn : int {};
constexpr HerdColumn herd_column(int h) {
  return static_cast<HerdColumn>(h);
}

// A genotype test that herd 1 ordered for this run (GENOTYPING.TXT), and what became of it.
struct OrderedTest {
  std::int32_t id = 0;                                       // the ID the order names
  common::GenotypeKind listed = common::GenotypeKind::kCow;  // what the last run listed it as
  enum class Outcome {
    kTested,  // genotyped for this run's evaluation
    kAiSire,  // promoted: genotyped as every AI sire is when he enters, at no cost to the herd
    kLeft,    // no longer in the herd (a heifer not mated, a bull not promoted): not tested
  };
  Outcome outcome = Outcome::kTested;
  int genome = 0;  // its genome; 0 for one that left
};

// The genotype tests of this run of a genomic class.
struct GenotypingYear {
  std::vector<OrderedTest> ordered;  // herd 1's, in the order's order
  int other_herds = 0;               // heifers genotyped by the other herds' rule
  int ai_sires = 0;                  // AI sires genotyped as they entered
};

struct Database {
  Table<std::int32_t, 14, DatColumn> dat{"animal table", kAnimalRows};
  Table<double, 10, SimColumn> sim{"animal table", kAnimalRows};
  Table<double, setup::kTraits, SolColumn> sol{"solution table", kAnimalRows};
  Table<std::int32_t, 3, RrColumn> rr{"animal table", kAnimalRows};
  Table<double, 1, RelColumn> rel{"animal table", kAnimalRows};
  Table<std::int32_t, 8, RecColumn> rec{"record table", kRecordRows};
  Table<std::int32_t, 6, BuColumn> bu{"sire list", kSireRows};
  Table<std::int32_t, 8, CoColumn> co{"dam list", kDamRows};
  Table<std::int32_t, 3, MatColumn> mat{"matings table", kMatingRows};
  CalfTable calf1{"yearling table", kCalfRows};
  CalfTable calf2{"calf table", kCalfRows};
  // cow(r, herd_column(h)): row 1 = number of cows listed for herd h, rows 3..n+2 their animal
  // rows.
  Table<std::int32_t, kMaxHerds, HerdColumn> cow{"cow index", kMaxCowsPerHerd + 2};
  Table<double, setup::kTraits, EffectColumn> sist{"herd-year effect table", kEffectRows};
  // The genetic trend of the earlier years, as EVOL.SYS held it: the line of herd h in year y at
  // [(y - 1) x nherds + h - 1]. The run writes it back and adds this year's lines.
  std::vector<common::TrendLine> trend;

  // A later run's new lactation records, in the order they were produced (columns 1..8 at
  // [1..8]); they are sorted and merged into `rec` with the saved records.
  std::vector<std::array<std::int32_t, 9>> newrec;
  // A later run's older calves, per herd (index h), waiting to be inserted at the end of their
  // herd's block of calf1 (columns 1..8 at [1..8]).
  std::vector<std::vector<std::array<std::int32_t, kCalfColumns + 1>>> calf1_pending;
  // Calves appended by this run's calvings (first run: calf1 and calf2; later runs: calf2); the
  // next one goes to row nherds + count + 1.
  std::int32_t calf1_appended = 0;
  std::int32_t calf2_appended = 0;
  // The relationship diagonal a(k,k) = 1 + F of this year's young stock, which follow the animal
  // table's rows in the pedigree of the inbreeding pass: [j - 1] for the pedigree's row nanim + j
  // (the yearlings of calf1, then the calves of calf2). They are not rows of the animal table.
  std::vector<double> young_diag;
  // The IDs of herd 1's dams, offered after the last run, that received no mating, in dam-list
  // order: noted once the year's matings are played out, for the run's account.
  std::vector<std::int32_t> unmated_own_dams;
  // The animal rows of the females whose productive life ended at this year's first mating,
  // before any disposal was drawn: their `dat` column 14 still holds the service sire's row, and
  // the report prints no date for them.
  std::vector<std::int32_t> left_undated;
  // The genomes of a genomic class (null in a classic one), and those of the young stock in the
  // order of the lists this run writes (the yearling bulls of SIRES.SYS, the heifers of DAMS.SYS).
  std::optional<genome::ClassGenome> genome;
  genome::YoungGenomes listed_young;
  // GENOTYPES.SYS as the last run wrote it (no lines in a first run, nor in a genomic class
  // started before genotyping), and this run's genotype tests.
  common::GenotypesFile last_genotypes;
  GenotypingYear genotyping;
  // The genomic evaluation of the genotyped young stock, which are no rows of the animal table:
  // their solutions (in the units of `sol`) and reliabilities, by genome number.
  std::vector<std::array<double, setup::kTraits>> young_solution;
  std::vector<double> young_reliability;

  std::int32_t nanim = 0;
  std::int32_t nrec = 0;
  std::int32_t nsire = 0;
  std::int32_t nyoung = 0;
  std::int32_t ncow = 0;
  std::int32_t nheif = 0;
  std::int32_t ndam = 0;
  std::int32_t ncalfl = 0;
  std::int32_t nmat = 0;
  std::int32_t nanim0 = 0;  // animal rows before this run's intake
  std::int32_t nprom = 0;   // promotions of this run's intake
};

// ---- The shapes the tables hold, by name -------------------------------------------------------
// Code outside these views reads and writes the rows they name and does no row arithmetic of its
// own on the cow index, the calf blocks, the effects or the solutions.

// The cow index of herd h: the females listed for the herd this run, in the order they were
// listed. Column h of `cow` holds their count in row 1 and their animal rows from row 3.
class HerdCows {
 public:
  HerdCows(const Database& db, int h) : cow_(&db.cow), column_(herd_column(h)) {}
  int count() const { return cow_->get(kCountRow, column_); }
  // The animal row of cow k = 1..count().
  int operator[](int k) const { return cow_->get(kFirstRow - 1 + k, column_); }

  // The animal rows, in listing order.
  class Iterator {
   public:
    Iterator(const HerdCows* cows, int k) : cows_(cows), k_(k) {}
    int operator*() const { return (*cows_)[k_]; }
    Iterator& operator++() {
      ++k_;
      return *this;
    }
    bool operator!=(const Iterator& other) const { return k_ != other.k_; }

   private:
    const HerdCows* cows_;
    int k_;
  };
  Iterator begin() const { return {this, 1}; }
  Iterator end() const { return {this, count() + 1}; }

  // Empties herd h's index.
  static void clear(Database& db, int h) { db.cow(kCountRow, herd_column(h)) = 0; }
  // Lists animal row c as the next cow of herd h; a Stop when the herd already lists
  // kMaxCowsPerHerd cows.
  static void list(Database& db, int h, int c);

 private:
  static constexpr int kCountRow = 1;
  static constexpr int kFirstRow = 3;
  const Table<std::int32_t, kMaxHerds, HerdColumn>* cow_;
  HerdColumn column_;
};

// The calf blocks of `calf1` or `calf2`: rows 1..nherds are the herds' header rows, row h holding
// the number of calves of herd h; the calves follow from row nherds + 1, herd after herd, each
// herd's calves in a block of their own.
class CalfBlocks {
 public:
  CalfBlocks(const CalfTable& table, int nherds) : table_(&table), nherds_(nherds) {}

  // Calves of herd h, and of all herds.
  int count(int h) const { return table_->get(h, kHerdCalves); }
  int total() const {
    int n = 0;
    for (int h = 1; h <= nherds_; ++h) n += count(h);
    return n;
  }
  // The row of calf k = 1..total(), all herds' calves counted in table order, and the number k of
  // the calf in row r.
  int row(int k) const { return nherds_ + k; }
  int number(int r) const { return r - nherds_; }
  // The last row in use: the header rows and every calf.
  int last_row() const { return row(total()); }

  // Herd h's block: the calf at place k = 1..count is in row(k).
  struct Block {
    int before;  // the row before the block
    int count;
    int first() const { return before + 1; }
    int last() const { return before + count; }
    int row(int k) const { return before + k; }
    int place(int r) const { return r - before; }
  };
  Block block(int h) const {
    int before = nherds_;
    for (int g = 1; g < h; ++g) before += count(g);
    return {before, count(h)};
  }
  // Every herd's block in turn, herd 1 first: f(h, block).
  template <class F>
  void each_block(F&& f) const {
    int before = nherds_;
    for (int h = 1; h <= nherds_; ++h) {
      const Block b{before, count(h)};
      f(h, b);
      before += b.count;
    }
  }

  // Sets the number of calves of herd h.
  static void set_count(CalfTable& table, int h, int n) { table(h, kHerdCalves) = n; }

 private:
  const CalfTable* table_;
  int nherds_;
};

// The herd and herd-year effects of `sist`: herd h in row h, the herd-year of herd h in year y =
// 1..iyear + 1 in row y x nherds + h (a run with counter iyear simulates year iyear + 1). The
// solutions of `sol` follow the same order after the animals (SolutionRows).
struct EffectRows {
  int nherds;
  int herd(int h) const { return h; }
  int herd_year(int y, int h) const { return y * nherds + h; }
  // The rows of a run with counter iyear: the herds and the herd-years of years 1..iyear + 1.
  std::int64_t count(int iyear) const { return (std::int64_t{iyear} + 2) * nherds; }
};

// The rows of `sol` after an evaluation: the animals in rows 1..nanim, then the herds and the
// herd-years in the order of EffectRows, then the three covariates (inbreeding depression and
// the two marker genes), then the cows' permanent-environment levels.
struct SolutionRows {
  int nanim;
  EffectRows effects;
  int effect_count;  // EffectRows::count of the run

  SolutionRows(int nanim_, int nherds, int iyear)
      : nanim(nanim_), effects{nherds}, effect_count(static_cast<int>(effects.count(iyear))) {}
  int animal(int a) const { return a; }
  int herd(int h) const { return nanim + effects.herd(h); }
  int herd_year(int y, int h) const { return nanim + effects.herd_year(y, h); }
  // Covariate k = 1 (inbreeding depression), 2 and 3 (marker genes 1 and 2).
  int covariate(int k) const { return nanim + effect_count + k; }
  // Permanent-environment level p = 1..npe.
  int permanent(int p) const { return nanim + effect_count + 3 + p; }
  // The rows of an evaluation with npe levels.
  int count(int npe) const { return permanent(npe); }
};

// Whether female `c` has reached the age class at which she leaves the herd: she is reported
// (and culled) this year, and her service-sire column holds her disposal day (reproduction.h).
inline bool has_left(const Database& db, int c) {
  return db.dat.get(c, kParity) == db.dat.get(c, kExitParity);
}

}  // namespace herd
