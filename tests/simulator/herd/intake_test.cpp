// The decision intake: promotions, user matings, heifers entering the animal table, automatic
// matings of herds without user matings, and the stops on decision files that name animals the
// lists do not hold.
#include "simulator/herd/intake.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "common/errors.h"
#include "simulator/random/random.h"
#include "tests/support/files.h"

namespace {

using herd::Database;

constexpr int kNherds = 3;
constexpr int kNsire0 = 30;
constexpr int kAnimals = 60;

// A class of three herds: 30 base AI sires (IDs 900001..900030 in rows 1..30), three yearling
// bulls, five cows and two heifers.
struct Fixture {
  Database db;
  setup::Context ctx;
  testing_support::TempDir dir;

  Fixture() {
    ctx.par.nherds = kNherds;
    ctx.par.nsire0 = kNsire0;
    ctx.par.wrho = 1.5;
    ctx.par.wlam = 0.0006;
    ctx.seed = 123457.0;
    ctx.iyear = 4;
    db.nanim = kAnimals;
    for (int r = 1; r <= kAnimals; ++r) db.dat(r, herd::kId) = 1000 + r;
    for (int i = 1; i <= kNsire0; ++i) set_bu(i, {0, 900000 + i, i, 0, 1, 1});
    set_bu(31, {1, 304, 40, 50, 2, 3});
    set_bu(32, {1, 306, 41, 51, 1, 1});
    set_bu(33, {2, 305, 42, 52, 3, 3});
    db.nsire = kNsire0;
    db.nyoung = 3;
    // Cows: herd, animal row, ID.
    set_co(1, {1, 51, 1});
    set_co(2, {1, 52, 2});
    set_co(3, {2, 53, 1});
    set_co(4, {2, 54, 7});
    set_co(5, {3, 55, 3});
    // Heifers: herd, ID, ID, sire row, dam row, genes, birth date.
    set_co(6, {1, 305, 305, 12, 51, 2, 3, 5000});
    set_co(7, {2, 306, 306, 13, 53, 1, 2, 5010});
    db.ncow = 5;
    db.nheif = 2;
    db.ndam = 7;
  }

  void set_bu(int r, std::vector<int> v) {
    for (int c = 1; c <= 6; ++c) db.bu(r, db.bu.column(c)) = v[c - 1];
  }
  void set_co(int r, std::vector<int> v) {
    v.resize(8, 0);
    for (int c = 1; c <= 8; ++c) db.co(r, db.co.column(c)) = v[c - 1];
  }
  void write(const char* name, const std::string& text) {
    testing_support::write_file(dir / name, text);
  }
  void run_intake(const std::string& yearlings, const std::string& matings) {
    write("YEARLINGS.TXT", yearlings);
    write("MATINGS.TXT", matings);
    herd::apply_yearlings(db, ctx, dir);
    herd::apply_matings(db, ctx, dir);
  }
};

const std::string kHeader = " Herd   Bull No.   Cow No.\r\n";
const std::string kNoPromotion = "         0         0         0\r\n";

// One expected row of mat: an automatic mating of the cow in animal row `dam` (one uniform:
// sire row 11 + trunc(20 u) for nsire0 = 30, since 2 x 30 / 3 = 20 and 30 / 3 = 10), a user
// mating of a cow, or a user mating of the heifer of dam-list row `dam` (one surv1 uniform;
// she becomes the next animal row).
struct Expect {
  enum Kind { kAuto, kCow, kHeifer } kind;
  int herd;
  int sire;  // sire row (user matings)
  int dam;   // dam's animal row, or the heifer's dam-list row
};
Expect automatic(int herd, int dam) {
  return {Expect::kAuto, herd, 0, dam};
}
Expect cow(int herd, int sire, int dam) {
  return {Expect::kCow, herd, sire, dam};
}
Expect heifer(int herd, int sire, int co_row) {
  return {Expect::kHeifer, herd, sire, co_row};
}

struct MatingCase {
  const char* name;
  std::string lines;  // after the header
  std::vector<Expect> expected;
};

TEST(MatingsIntake, MatingsInFileOrderWithAutomaticHerdsBeforeBetweenAndAfter) {
  const std::vector<MatingCase> cases = {
      {"header and 0 0 0 only: every cow of every herd, herd 1 first, no heifer",
       " 0 0 0\r\n",
       {automatic(1, 51), automatic(1, 52), automatic(2, 53), automatic(2, 54), automatic(3, 55)}},
      {"herd 1 only: herds 2 and 3 after its last line",
       " 1 900005 2\r\n 1 900007 305\r\n 0 0 0\r\n",
       {cow(1, 5, 52), heifer(1, 7, 6), automatic(2, 53), automatic(2, 54), automatic(3, 55)}},
      {"herd 2 only: herd 1 before its first line, herd 3 after",
       " 2 900030 7\r\n 0 0 0\r\n",
       {automatic(1, 51), automatic(1, 52), cow(2, 30, 54), automatic(3, 55)}},
      {"herds 1 and 3: herd 2 between them",
       " 1 900001 1\r\n 3 900002 3\r\n 0 0 0\r\n",
       {cow(1, 1, 51), automatic(2, 53), automatic(2, 54), cow(3, 2, 55)}},
      {"herd 3 only: the heifers of herds 1 and 2 are not mated",
       " 3 900003 3\r\n 0 0 0\r\n",
       {automatic(1, 51), automatic(1, 52), automatic(2, 53), automatic(2, 54), cow(3, 3, 55)}},
      {"a heifer of herd 2 between automatic herds 1 and 3",
       " 2 900010 306\r\n 0 0 0\r\n",
       {automatic(1, 51), automatic(1, 52), heifer(2, 10, 7), automatic(3, 55)}},
      {"comma separators",
       " 1,900004,2\r\n 1 900004 1\r\n 0,0,0\r\n",
       {cow(1, 4, 52), cow(1, 4, 51), automatic(2, 53), automatic(2, 54), automatic(3, 55)}},
  };
  for (const MatingCase& c : cases) {
    SCOPED_TRACE(c.name);
    Fixture f;
    f.run_intake(kNoPromotion, kHeader + c.lines);
    EXPECT_EQ(f.db.nanim0, kAnimals);
    EXPECT_EQ(f.db.nprom, 0);

    double seed = 123457.0;  // the stream, replayed draw by draw
    int next_animal = kAnimals;
    ASSERT_EQ(f.db.nmat, static_cast<int>(c.expected.size()));
    for (int k = 1; k <= f.db.nmat; ++k) {
      const Expect& e = c.expected[k - 1];
      SCOPED_TRACE("mat row " + std::to_string(k));
      EXPECT_EQ(f.db.mat(k, herd::kMatHerd), e.herd);
      if (e.kind == Expect::kAuto) {
        const double u = rnd::unif(seed);
        EXPECT_EQ(f.db.mat(k, herd::kMatSire), 11 + static_cast<int>(20 * u));
        EXPECT_EQ(f.db.mat(k, herd::kMatDam), e.dam);
      } else if (e.kind == Expect::kCow) {
        EXPECT_EQ(f.db.mat(k, herd::kMatSire), e.sire);
        EXPECT_EQ(f.db.mat(k, herd::kMatDam), e.dam);
      } else {
        int exit_class = 0;
        rnd::surv1(f.ctx.par.wrho, f.ctx.par.wlam, 0, exit_class, seed);
        const int n = ++next_animal;
        const int i = e.dam;
        EXPECT_EQ(f.db.mat(k, herd::kMatSire), e.sire);
        EXPECT_EQ(f.db.mat(k, herd::kMatDam), n);
        EXPECT_EQ(f.db.co(i, herd::kCoRow), n);  // the dam list now points to her animal row
        const int want[14] = {f.db.co(i, herd::kCoHerd),
                              f.db.co(i, herd::kCoId),
                              f.db.co(i, herd::kCoId),
                              -1,
                              exit_class,
                              f.db.co(i, herd::kCoSire),
                              f.db.co(i, herd::kCoDam),
                              f.db.co(i, herd::kCoGene1),
                              f.db.co(i, herd::kCoGene2),
                              0,
                              f.db.co(i, herd::kCoBirth),
                              0,
                              0,
                              0};
        for (int col = 1; col <= 14; ++col)
          EXPECT_EQ(f.db.dat(n, f.db.dat.column(col)), want[col - 1]) << col;
      }
    }
    EXPECT_EQ(f.db.nanim, next_animal);
    EXPECT_EQ(f.ctx.seed, seed);  // no draw besides those replayed
  }
}

TEST(MatingsIntake, HerdTakesAtMost99LinesFromTheFile) {
  // Herd 1 with 101 more cows (IDs 1001..1101 in animal rows 101..201), each mated on a line of
  // its own: the 100th and 101st lines are ignored.
  Fixture f;
  f.db.nanim = 201;
  for (int i = 1; i <= 101; ++i) f.set_co(7 + i, {1, 100 + i, 1000 + i});
  f.db.ncow += 101;
  f.db.ndam += 101;
  std::string lines;
  for (int i = 1; i <= 101; ++i) lines += " 1 900002 " + std::to_string(1000 + i) + "\r\n";
  f.run_intake(kNoPromotion, kHeader + lines + " 0 0 0\r\n");
  ASSERT_EQ(f.db.nmat, 99 + 3);  // 99 of herd 1, then the three cows of herds 2 and 3
  for (int k = 1; k <= 99; ++k) EXPECT_EQ(f.db.mat(k, herd::kMatDam), 100 + k);
  EXPECT_EQ(f.db.mat(100, herd::kMatHerd), 2);
  EXPECT_EQ(f.db.mat(100, herd::kMatDam), 53);
}

TEST(MatingsIntake, PromotedSireIsAnAiSireInTheSameMatings) {
  Fixture f;
  f.run_intake("         1       306    901001\r\n" + kNoPromotion,
               kHeader + " 1 901001 2\r\n 1 900009 1\r\n 2 901001 7\r\n 3 901001 3\r\n 0 0 0\r\n");
  EXPECT_EQ(f.db.nanim0, kAnimals);
  EXPECT_EQ(f.db.nprom, 1);
  ASSERT_EQ(f.db.nanim, kAnimals + 1);
  const int n = kAnimals + 1;
  // The yearling of bu row 32 (herd 1, sire row 41, dam row 51, genes 1 1).
  const int want[14] = {1, 901001, 901001, 0, 0, 41, 51, 1, 1, 0, 0, 0, 0, 0};
  for (int col = 1; col <= 14; ++col)
    EXPECT_EQ(f.db.dat(n, f.db.dat.column(col)), want[col - 1]) << col;
  ASSERT_EQ(f.db.nsire, kNsire0 + 1);
  const int bu_want[6] = {0, 901001, n, 0, 1, 1};
  for (int col = 1; col <= 6; ++col)
    EXPECT_EQ(f.db.bu(31, f.db.bu.column(col)), bu_want[col - 1]) << col;
  ASSERT_EQ(f.db.nmat, 4);
  const int mat_want[4][3] = {{1, n, 52}, {1, 9, 51}, {2, n, 54}, {3, n, 55}};
  for (int k = 1; k <= 4; ++k)
    for (int col = 1; col <= 3; ++col)
      EXPECT_EQ(f.db.mat(k, f.db.mat.column(col)), mat_want[k - 1][col - 1]);
  EXPECT_EQ(f.ctx.seed, 123457.0);  // no draw at all
}

// Once the matings are played out the used lists are let go: the dam list and the matings read
// as empty, and the sire list keeps its AI sires, the promoted one included, but no yearling.
TEST(MatingsIntake, UsedListsAreLetGoKeepingTheAiSires) {
  Fixture f;
  f.run_intake("         1       306    901001\r\n" + kNoPromotion,
               kHeader + " 1 901001 2\r\n 1 900009 1\r\n 0 0 0\r\n");
  herd::release_used_lists(f.db);
  EXPECT_EQ(f.db.co.rows_allocated(), 0);
  EXPECT_EQ(f.db.mat.rows_allocated(), 0);
  ASSERT_EQ(f.db.nsire, kNsire0 + 1);
  EXPECT_EQ(f.db.bu.rows_allocated(), kNsire0 + 2);
  EXPECT_EQ(f.db.bu.get(kNsire0 + 1, herd::kBuId), 901001);
  EXPECT_EQ(f.db.bu.get(1, herd::kBuId), 900001);
  EXPECT_EQ(f.db.bu.get(kNsire0 + 2, herd::kBuId), 0);
}

TEST(MatingsIntake, AFemaleNamedTwiceStopsNamingBothLines) {
  // A file edited by hand that names one female on two lines would play out two matings of one
  // animal; the decision program never writes her twice.
  const struct {
    std::string lines;
    std::string message;
  } cases[] = {
      {" 1 900003 305\r\n 1 900004 305\r\n 0 0 0\r\n",
       "MATINGS.TXT, lines 2 and 3: heifer 305 of herd 1 is mated on both lines; each female is "
       "mated once"},
      {" 1 900003 2\r\n 1 900004 1\r\n 1 900003 2\r\n 0 0 0\r\n",
       "MATINGS.TXT, lines 2 and 4: cow 2 of herd 1 is mated on both lines; each female is mated "
       "once"},
      // IDs repeat between herds: cow 1 of herd 1 and cow 1 of herd 2 are two females.
      {" 1 900003 1\r\n 2 900004 1\r\n 2 900005 1\r\n 0 0 0\r\n",
       "MATINGS.TXT, lines 3 and 4: cow 1 of herd 2 is mated on both lines"},
  };
  for (const auto& c : cases) {
    Fixture f;
    try {
      f.run_intake(kNoPromotion, kHeader + c.lines);
      ADD_FAILURE() << "no stop for " << c.message;
    } catch (const common::Stop& e) {
      EXPECT_EQ(std::string(e.what()).substr(0, c.message.size()), c.message) << e.what();
    }
  }
}

TEST(YearlingsIntake, NoPromotionChangesNothing) {
  Fixture f;
  f.write("YEARLINGS.TXT", " 0 0 0\r\n");
  herd::apply_yearlings(f.db, f.ctx, f.dir);
  EXPECT_EQ(f.db.nanim, kAnimals);
  EXPECT_EQ(f.db.nanim0, kAnimals);
  EXPECT_EQ(f.db.nsire, kNsire0);
  EXPECT_EQ(f.db.nprom, 0);
  EXPECT_EQ(f.db.bu(31, herd::kBuId), 304);
}

// Each bad decision file stops the intake with a message that names the file, the line and the
// value. A missing text means the file is absent.
TEST(DecisionIntake, BadFilesStopNamingFileLineAndValue) {
  struct Case {
    const char* name;
    std::optional<std::string> yearlings, matings;
    std::vector<std::string> message_parts;
  };
  const std::string end = " 0 0 0\r\n";
  const std::vector<Case> cases = {
      {"no YEARLINGS.TXT",
       std::nullopt,
       kHeader + end,
       {"YEARLINGS.TXT", "does not exist", "matings program"}},
      {"no MATINGS.TXT",
       kNoPromotion,
       std::nullopt,
       {"MATINGS.TXT", "does not exist", "matings program"}},
      {"YEARLINGS.TXT without its 0 line",
       " 1 306 901001\r\n",
       kHeader + end,
       {"YEARLINGS.TXT, line 2", "ends"}},
      {"MATINGS.TXT without its 0 line",
       kNoPromotion,
       kHeader + " 1 900001 1\r\n",
       {"MATINGS.TXT, line 3", "ends"}},
      {"MATINGS.TXT without even its header", kNoPromotion, "", {"MATINGS.TXT"}},
      {"unknown yearling",
       " 1 399 901001\r\n" + end,
       kHeader + end,
       {"YEARLINGS.TXT, line 1", "399"}},
      {"yearling of another herd",
       " 2 306 901001\r\n" + end,
       kHeader + end,
       {"YEARLINGS.TXT, line 1", "306", "herd 2"}},
      {"the same yearling promoted twice",
       " 1 304 901001\r\n 1 304 901002\r\n" + end,
       kHeader + end,
       {"YEARLINGS.TXT, lines 1 and 2: yearling bull 304 of herd 1 is promoted on both lines"}},
      {"second promotion of the yearling whose row the first promotion took",
       " 1 306 901001\r\n 1 304 901002\r\n" + end,
       kHeader + end,
       {"YEARLINGS.TXT, line 2", "304"}},
      {"a new ID that marks no AI sire",
       " 1 306 -1\r\n" + end,
       kHeader + end,
       {"YEARLINGS.TXT, line 1: field 3, the new AI-sire ID, is -1; it must be from 900001 to "
        "9999999 (an AI sire's ID; the matings program gives 903001 in this run)"}},
      // Eight digits would fill SIRES.SYS's 8 columns and run into the herd field before.
      {"a new ID too wide for SIRES.SYS",
       " 1 306 10000000\r\n" + end,
       kHeader + end,
       {"YEARLINGS.TXT, line 1: field 3, the new AI-sire ID, is 10000000"}},
      {"a new ID that an AI sire already has",
       " 1 306 900017\r\n" + end,
       kHeader + end,
       {"YEARLINGS.TXT, line 1: the new AI-sire ID 900017 is already the ID of an AI sire"}},
      {"two promotions to one new ID",
       " 1 306 901001\r\n 2 305 901001\r\n" + end,
       kHeader + end,
       {"YEARLINGS.TXT, line 2: the new AI-sire ID 901001 is already the ID of an AI sire"}},
      {"promotion in herd 4 of 3",
       " 4 306 901001\r\n" + end,
       kHeader + end,
       {"YEARLINGS.TXT, line 1", "herd 4"}},
      {"unknown cow",
       kNoPromotion,
       kHeader + " 1 900001 99\r\n" + end,
       {"MATINGS.TXT, line 2", "cow 99", "herd 1"}},
      {"cow of another herd",
       kNoPromotion,
       kHeader + " 2 900001 2\r\n" + end,
       {"MATINGS.TXT, line 2", "cow 2", "herd 2"}},
      {"heifer of another herd",
       kNoPromotion,
       kHeader + " 1 900001 306\r\n" + end,
       {"MATINGS.TXT, line 2", "cow 306", "herd 1"}},
      {"yearling bull used as AI sire",
       kNoPromotion,
       kHeader + " 1 304 1\r\n" + end,
       {"MATINGS.TXT, line 2", "bull 304"}},
      {"unknown AI sire",
       kNoPromotion,
       kHeader + " 1 900001 1\r\n 1 900031 2\r\n" + end,
       {"MATINGS.TXT, line 3", "bull 900031"}},
      {"herd above nherds",
       kNoPromotion,
       kHeader + " 4 900001 1\r\n" + end,
       {"MATINGS.TXT, line 2", "herd 4"}},
      {"negative herd",
       kNoPromotion,
       kHeader + " -1 900001 1\r\n" + end,
       {"MATINGS.TXT, line 2", "herd -1"}},
      {"herds in decreasing order",
       kNoPromotion,
       kHeader + " 2 900001 1\r\n 1 900001 1\r\n" + end,
       {"MATINGS.TXT, line 3", "herd 1"}},
      {"a herd again after another herd",
       kNoPromotion,
       kHeader + " 1 900001 1\r\n 2 900001 1\r\n 1 900001 2\r\n" + end,
       {"MATINGS.TXT, line 4", "herd 1"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fixture f;
    if (c.yearlings) f.write("YEARLINGS.TXT", *c.yearlings);
    if (c.matings) f.write("MATINGS.TXT", *c.matings);
    try {
      herd::apply_yearlings(f.db, f.ctx, f.dir);
      herd::apply_matings(f.db, f.ctx, f.dir);
      ADD_FAILURE() << "no stop";
    } catch (const common::Stop& stop) {
      const std::string message = stop.what();
      for (const std::string& part : c.message_parts)
        EXPECT_NE(message.find(part), std::string::npos) << message << " lacks " << part;
    }
  }
}

TEST(AutomaticMatings, SireRowsSpanTheLastTwoThirdsOfTheBaseSires) {
  // Lowest row floor(nsire0 / 3) + 1 with u near 0, highest nsire0 with u near 1. With
  // integer divisions (2 x 32 / 3 = 21, 32 / 3 = 10) row 32 would never be drawn.
  struct Case {
    int nsire0;
    double u;
    int row;
  };
  const double just_below_1 = 1.0 - 1.0 / 2147483648.0;  // the largest uniform of the stream
  const double just_above_0 = 1.0 / 2147483648.0;
  const Case cases[] = {
      {30, just_above_0, 11}, {30, just_below_1, 30}, {30, 0.5, 21},  // 20 x 0.5 + 11
      {31, just_above_0, 11}, {31, just_below_1, 31}, {32, just_above_0, 11},
      {32, just_below_1, 32}, {3, just_above_0, 2},   {3, just_below_1, 3},
      {1, just_below_1, 1},
  };
  for (const Case& c : cases)
    EXPECT_EQ(herd::automatic_sire_row(c.nsire0, c.u), c.row) << c.nsire0 << " " << c.u;
}

// The automatic matings of herd g read the dam list from its first line and stop after the
// first line of a herd after g, taking the cow lines of herd g met on the way: the literal
// procedure, against the one-pass selection, on dam lists in any order.
TEST(AutomaticMatings, DamRowsAreThoseAFreshReadingOfTheListTakesForEachHerd) {
  std::mt19937 gen(7);
  for (int trial = 0; trial < 300; ++trial) {
    Database db;
    const int nherds = 1 + static_cast<int>(gen() % 5);
    db.ndam = static_cast<int>(gen() % 25);
    const bool sorted = trial % 2 == 0;
    std::vector<int> herds(db.ndam);
    for (int& h : herds) h = static_cast<int>(gen() % (nherds + 2));  // 0 and nherds+1 too
    if (sorted) std::sort(herds.begin(), herds.end());
    for (int i = 1; i <= db.ndam; ++i) {
      db.co(i, herd::kCoHerd) = herds[i - 1];
      db.co(i, herd::kCoRow) = 100 + i;
      db.co(i, herd::kCoSire) = gen() % 3 == 0 ? 7 : 0;  // some heifer lines
    }
    const auto got = herd::automatic_dam_rows(db, nherds);
    for (int g = 1; g <= nherds; ++g) {
      std::vector<int> want;
      for (int i = 1; i <= db.ndam; ++i) {
        if (db.co(i, herd::kCoHerd) == g && db.co(i, herd::kCoSire) == 0) want.push_back(i);
        if (db.co(i, herd::kCoHerd) > g) break;
      }
      EXPECT_EQ(got[g], want) << "trial " << trial << " herd " << g;
    }
  }
}

}  // namespace
