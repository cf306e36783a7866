// The saved state: save, load and save again gives the same bytes; one line of each file checked
// by hand against its column layout; a short or damaged file stops the load naming the file;
// the new year's herd-year effects drawn after EFFECTS.SYS is read.
#include "simulator/herd/state_files.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/errors.h"
#include "common/files.h"
#include "simulator/random/random.h"
#include "tests/simulator/herd/state_fixture.h"
#include "tests/simulator/random/stream_states.h"
#include "tests/support/files.h"
#include "tests/support/lines.h"
#include "tests/support/stop.h"

namespace {

using testing_support::read_file;
using testing_support::read_lines;
using testing_support::rj;
using testing_support::TempDir;

const char* const kStateFiles[] = {"RUN.SYS",  "PEDIGREE.SYS", "SIMVAL.SYS", "SIRES.SYS",
                                   "DAMS.SYS", "EFFECTS.SYS",  "CALVES.SYS", "RECORDS.SYS"};

constexpr auto kCopyAll =
    std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing;

// Every writer of a run, in the order of a run's end (RECORDS.SYS as held).
void save_all(const std::filesystem::path& dir, herd::Database& db, const setup::Context& ctx) {
  common::Staging staging(dir);
  herd::save_sire_dam_lists(staging, db, ctx);
  herd::save_records(staging, db);
  herd::save_calves(staging, db, ctx);
  herd::save_effects(staging, db, ctx);
  herd::save_animals(staging, db);
  herd::save_run_state(staging, db, ctx);
  staging.commit();
  testing_support::write_file(dir / "EVOL.SYS",
                              "");  // written by the reports; needed by a later run
}

// Every reader of a later run, in the run's order.
void load_all(const std::filesystem::path& dir, herd::Database& db, setup::Context& ctx) {
  herd::check_later_run_files(dir);
  herd::load_run_state(dir, db, ctx);
  herd::load_animals(dir, db, ctx);
  herd::load_sire_dam_lists(dir, db, ctx);
  herd::load_effects(dir, db, ctx);
  herd::load_calves(dir, db, ctx);
  herd::load_records(dir, db, ctx);
}

using testing_support::stop_message;

bool starts_with(const std::string& s, const std::string& prefix) {
  return s.compare(0, prefix.size(), prefix) == 0;
}

TEST(StateFiles, SaveLoadSaveGivesTheSameBytes) {
  TempDir a, b;
  herd::Database db1;
  setup::Context ctx1;
  state_test::build_two_herds(db1, ctx1);
  save_all(a.path(), db1, ctx1);

  herd::Database db2;
  setup::Context ctx2;
  ctx2.par = ctx1.par;
  ctx2.seed = ctx1.seed;
  load_all(a.path(), db2, ctx2);

  EXPECT_EQ(ctx2.iyear, 4);
  EXPECT_EQ(db2.nanim, 9);
  EXPECT_EQ(db2.nrec, 6);
  EXPECT_EQ(db2.nsire, 4);
  EXPECT_EQ(db2.nyoung, 2);
  EXPECT_EQ(db2.ncow, 4);
  EXPECT_EQ(db2.nheif, 2);
  EXPECT_EQ(db2.ndam, 6);
  EXPECT_EQ(db2.ncalfl, 4);

  // The loaded tables written again by the same writers. CALVES.SYS comes back as calf1 (the
  // next run's yearlings); moved to calf2 it must write the same file.
  for (int r = 1; r <= db2.ncalfl; ++r)
    for (int c = 1; c <= 7; ++c)
      db2.calf2(r, db2.calf2.column(c)) = db2.calf1.get(r, db2.calf1.column(c));
  {
    common::Staging staging(b.path());
    herd::save_animals(staging, db2);
    herd::save_records(staging, db2);
    herd::save_calves(staging, db2, ctx2);
    herd::save_effects(staging, db2, ctx2);
    staging.commit();
  }
  for (const char* name : {"PEDIGREE.SYS", "SIMVAL.SYS", "RECORDS.SYS", "CALVES.SYS"})
    EXPECT_EQ(read_file(b.path() / name), read_file(a.path() / name)) << name;
  // EFFECTS.SYS grows by the new year's herd-year effects, one line per herd.
  const std::vector<std::string> e1 = read_lines(a.path() / "EFFECTS.SYS");
  const std::vector<std::string> e2 = read_lines(b.path() / "EFFECTS.SYS");
  ASSERT_EQ(e1.size(), 10u);
  ASSERT_EQ(e2.size(), 12u);
  EXPECT_EQ(std::vector<std::string>(e2.begin(), e2.begin() + 10), e1);

  // The lists come back field for field: AI sires as in bu, then the yearling bulls and the
  // dams as listed by hand from the fixture.
  const std::int32_t bu[6][6] = {{0, 900001, 1, 0, 1, 2}, {0, 900002, 2, 0, 2, 2},
                                 {0, 900003, 3, 0, 3, 1}, {0, 902001, 9, 0, 2, 1},
                                 {1, 301, 1, 4, 2, 2},    {2, 302, 1, 8, 3, 3}};
  for (int i = 1; i <= 6; ++i)
    for (int c = 1; c <= 6; ++c)
      EXPECT_EQ(db2.bu.get(i, db2.bu.column(c)), bu[i - 1][c - 1]) << i << "," << c;
  const std::int32_t co[6][8] = {
      {1, 4, 7, 0, 0, 0, 0, 0}, {1, 6, 301, 0, 0, 0, 0, 0},       {2, 7, 1, 0, 0, 0, 0, 0},
      {2, 8, 2, 0, 0, 0, 0, 0}, {1, 302, 302, 2, 5, 1, 3, 14520}, {2, 301, 301, 2, 7, 1, 1, 14510}};
  for (int i = 1; i <= 6; ++i)
    for (int c = 1; c <= 8; ++c)
      EXPECT_EQ(db2.co.get(i, db2.co.column(c)), co[i - 1][c - 1]) << i << "," << c;
  // The running record keeps its flag 0 in the file written as held.
  EXPECT_EQ(db2.rec.get(2, herd::kRecComplete), 0);
  EXPECT_EQ(db2.rec.get(6, herd::kRecComplete), 0);
}

TEST(StateFiles, NothingIsWrittenBeforeTheStagingIsCommitted) {
  TempDir a;
  herd::Database db;
  setup::Context ctx;
  state_test::build_two_herds(db, ctx);
  {
    common::Staging staging(a.path());
    herd::save_animals(staging, db);
    herd::save_run_state(staging, db, ctx);
  }  // a run that fails before its commit
  EXPECT_TRUE(std::filesystem::is_empty(a.path()));
}

TEST(StateFiles, GoldenLines) {
  TempDir a;
  herd::Database db;
  setup::Context ctx;
  state_test::build_two_herds(db, ctx);
  save_all(a.path(), db, ctx);

  struct Case {
    const char* file;
    std::size_t lines;  // lines of the file
    std::size_t line;   // 1-based line checked
    std::string text;   // built from the layout by hand
  };
  const Case cases[] = {
      // RUN.SYS: free form, " " + 11 columns per value; next run 4, 6 records, 9 animals,
      // 4 AI sires and 2 yearling bulls, 4 cows and 2 heifers, 2 headers + 2 calves.
      {"RUN.SYS", 6, 1, "           4"},
      {"RUN.SYS", 6, 4, "           4           2"},
      {"RUN.SYS", 6, 6, "           4"},
      // PEDIGREE.SYS (14I10): dat row 4.
      {"PEDIGREE.SYS", 9, 4,
       rj("1", 10) + rj("7", 10) + rj("7", 10) + rj("2", 10) + rj("5", 10) + rj("1", 10) +
           rj("0", 10) + rj("2", 10) + rj("3", 10) + rj("0", 10) + rj("14000", 10) +
           rj("14300", 10) + rj("1", 10) + rj("2", 10)},
      // SIMVAL.SYS (8F20.5): 1234.567891 keeps 5 decimals; a tiny negative keeps its sign.
      {"SIMVAL.SYS", 9, 4,
       rj("1234.56789", 20) + rj("-12.34560", 20) + rj("0.00000", 20) + rj("5.50000", 20) +
           rj("-0.00000", 20) + rj("0.00000", 20) + rj("100.00000", 20) + rj("2.50000", 20)},
      // SIRES.SYS (6I8,4F10.2): AI sire 900001, PTAs 301/2, 12.5/200 = 0.0625, -0.75/200 =
      // -0.00375, 2469/200 = 12.345 (rounded half away from zero).
      {"SIRES.SYS", 6, 1,
       rj("0", 8) + rj("900001", 8) + rj("1", 8) + rj("0", 8) + rj("1", 8) + rj("2", 8) +
           rj("150.50", 10) + rj("0.06", 10) + rj("-0.00", 10) + rj("12.35", 10)},
      // The yearling bull of herd 1 (k = 1), sire row 1, dam row 4: (301 + 99)/4 = 100,
      // (12.5 + 7.5)/400 = 0.05, (-0.75 - 39.25)/400 = -0.1, (2469 + 131)/400 = 6.5.
      {"SIRES.SYS", 6, 5,
       rj("1", 8) + rj("301", 8) + rj("1", 8) + rj("4", 8) + rj("2", 8) + rj("2", 8) +
           rj("100.00", 10) + rj("0.05", 10) + rj("-0.10", 10) + rj("6.50", 10)},
      // DAMS.SYS (8I15): the first cow, then the heifer of herd 1 (k = 2).
      {"DAMS.SYS", 6, 1,
       rj("1", 15) + rj("4", 15) + rj("7", 15) + rj("0", 15) + rj("0", 15) + rj("0", 15) +
           rj("0", 15) + rj("0", 15)},
      {"DAMS.SYS", 6, 5,
       rj("1", 15) + rj("302", 15) + rj("302", 15) + rj("2", 15) + rj("5", 15) + rj("1", 15) +
           rj("3", 15) + rj("14520", 15)},
      // CALVES.SYS (7I20): header of herd 2 (no calves), then the first calf of herd 1.
      {"CALVES.SYS", 4, 2,
       rj("0", 20) + rj("0", 20) + rj("0", 20) + rj("0", 20) + rj("0", 20) + rj("0", 20) +
           rj("0", 20)},
      {"CALVES.SYS", 4, 3,
       rj("1", 20) + rj("4", 20) + rj("2", 20) + rj("1", 20) + rj("2", 20) + rj("3", 20) +
           rj("14890", 20)},
      // RECORDS.SYS (9I10), eight fields written: the running record with flag 0.
      {"RECORDS.SYS", 6, 2,
       rj("4", 10) + rj("1", 10) + rj("3", 10) + rj("7012", 10) + rj("358", 10) + rj("330", 10) +
           rj("240", 10) + rj("0", 10)},
      // EFFECTS.SYS (4F20.5), herd-year 1 of herd 1: (3 x 13 - 29 t) x 3.3333333 for t = 1, 3, 4
      // (33.333333, -159.9999984, -256.6666641) and 12.3456 hundredths of a fat percentage
      // point saved as 12.34560.
      {"EFFECTS.SYS", 10, 3,
       rj("33.33333", 20) + rj("12.34560", 20) + rj("-160.00000", 20) + rj("-256.66666", 20)},
  };
  for (const Case& c : cases) {
    const std::vector<std::string> lines = read_lines(a.path() / c.file);
    ASSERT_EQ(lines.size(), c.lines) << c.file;
    EXPECT_EQ(lines[c.line - 1], c.text) << c.file << " line " << c.line;
  }
  // Every line ends with CR LF.
  for (const char* name : kStateFiles) {
    const std::string text = read_file(a.path() / name);
    ASSERT_GE(text.size(), 2u) << name;
    EXPECT_EQ(text.substr(text.size() - 2), "\r\n") << name;
  }
}

TEST(StateFiles, RecordsForTheNextRunAreAllComplete) {
  TempDir a;
  herd::Database db;
  setup::Context ctx;
  state_test::build_two_herds(db, ctx);
  common::Staging staging(a.path());
  herd::save_records(staging, db);
  herd::save_records_for_next_run(staging, db);  // replaces the first
  staging.commit();
  const std::vector<std::string> lines = read_lines(a.path() / "RECORDS.SYS");
  ASSERT_EQ(lines.size(), 6u);
  for (int i = 1; i <= 6; ++i) {
    std::string expected;
    for (int c = 1; c <= 7; ++c)
      expected += rj(std::to_string(db.rec.get(i, db.rec.column(c))), 10);
    expected += rj("1", 10);
    EXPECT_EQ(lines[i - 1], expected) << i;
  }
}

TEST(StateFiles, SavedRecordsAreReadOneAtATime) {
  TempDir a;
  herd::Database db;
  setup::Context ctx;
  state_test::build_two_herds(db, ctx);
  common::Staging staging(a.path());
  herd::save_records(staging, db);
  staging.commit();
  db.nanim0 = db.nanim;  // the records' cows are rows of the saved table
  herd::SavedRecords saved(a.path(), db, ctx);
  std::array<std::int32_t, 9> r{};
  for (int i = 1; i <= 6; ++i) {
    ASSERT_TRUE(saved.next(r)) << i;
    EXPECT_EQ(saved.remaining(), 6 - i);
    for (int c = 1; c <= 8; ++c) EXPECT_EQ(r[c], db.rec.get(i, db.rec.column(c))) << i << "," << c;
  }
  EXPECT_FALSE(saved.next(r));
}

TEST(StateFiles, EveryFileCutShortStopsNamingIt) {
  TempDir a;
  setup::Context base;
  {
    herd::Database db;
    state_test::build_two_herds(db, base);
    save_all(a.path(), db, base);
  }
  for (const char* name : kStateFiles) {
    const std::vector<std::string> lines = read_lines(a.path() / name);
    for (std::size_t keep = 0; keep < lines.size(); ++keep) {
      // Cut at a line end, and inside the next line (its first half, without a line end).
      const std::string whole = testing_support::join_lines(lines, keep);
      for (const std::string& text :
           {whole, whole + lines[keep].substr(0, lines[keep].size() / 2)}) {
        TempDir d;
        std::filesystem::copy(a.path(), d.path(), kCopyAll);
        testing_support::write_file(d.path() / name, text);
        herd::Database db;
        setup::Context ctx;
        ctx.par = base.par;
        const std::string msg = stop_message([&] { load_all(d.path(), db, ctx); });
        EXPECT_TRUE(starts_with(msg, std::string(name)))
            << name << " cut after " << keep << " lines: \"" << msg << "\"";
      }
    }
  }
}

TEST(StateFiles, ABadFieldStopsNamingFileAndLine) {
  TempDir a;
  setup::Context base;
  {
    herd::Database db;
    state_test::build_two_herds(db, base);
    save_all(a.path(), db, base);
  }
  struct Case {
    const char* file;
    int line;
    int field;  // 1-based blank-separated field replaced
    const char* text;
  };
  const Case cases[] = {
      {"RUN.SYS", 4, 2, "2x"},
      {"PEDIGREE.SYS", 3, 14, "abc"},
      {"SIMVAL.SYS", 9, 8, "1.0.0"},
      {"SIRES.SYS", 2, 3, "-"},
      {"DAMS.SYS", 6, 8, "X"},
      {"EFFECTS.SYS", 10, 1, "?"},
      {"CALVES.SYS", 4, 7, "1e"},
      {"RECORDS.SYS", 5, 4, "milk"},
      {"RECORDS.SYS", 1, 1, "4.5"},
      // Parent rows that are not earlier rows of the animal table.
      {"PEDIGREE.SYS", 3, 6, "-3"},
      {"PEDIGREE.SYS", 4, 7, "4"},
      {"PEDIGREE.SYS", 2, 6, "999"},
  };
  for (const Case& c : cases) {
    TempDir d;
    std::filesystem::copy(a.path(), d.path(), kCopyAll);
    std::vector<std::string> lines = read_lines(d.path() / c.file);
    // Replace the field'th blank-separated token of the line.
    std::string& line = lines[c.line - 1];
    std::size_t pos = 0;
    for (int f = 1;; ++f) {
      const std::size_t start = line.find_first_not_of(' ', pos);
      const std::size_t end = line.find(' ', start);
      if (f == c.field) {
        line.replace(start, (end == std::string::npos ? line.size() : end) - start, c.text);
        break;
      }
      pos = end;
    }
    testing_support::write_file(d.path() / c.file,
                                testing_support::join_lines(lines, lines.size()));
    herd::Database db;
    setup::Context ctx;
    ctx.par = base.par;
    const std::string msg = stop_message([&] { load_all(d.path(), db, ctx); });
    const std::string where = std::string(c.file) + ", line " + std::to_string(c.line);
    EXPECT_TRUE(starts_with(msg, where)) << where << ": \"" << msg << "\"";
  }
}

TEST(StateFiles, CalfHeadersMustCountTheCalfLines) {
  TempDir a;
  setup::Context base;
  {
    herd::Database db;
    state_test::build_two_herds(db, base);
    save_all(a.path(), db, base);
  }
  std::vector<std::string> lines = read_lines(a.path() / "CALVES.SYS");
  lines[0] = rj("1", 20) + lines[0].substr(20);  // herd 1 announces one calf instead of two
  testing_support::write_file(a.path() / "CALVES.SYS",
                              testing_support::join_lines(lines, lines.size()));
  herd::Database db;
  setup::Context ctx;
  ctx.par = base.par;
  const std::string msg = stop_message([&] { load_all(a.path(), db, ctx); });
  EXPECT_TRUE(starts_with(msg, "CALVES.SYS")) << msg;
}

TEST(StateFiles, AMissingStateFileIsNamedBeforeAnythingIsRead) {
  const char* const needed[] = {"RUN.SYS",  "PEDIGREE.SYS", "SIMVAL.SYS", "SIRES.SYS",  "DAMS.SYS",
                                "EVOL.SYS", "EFFECTS.SYS",  "CALVES.SYS", "RECORDS.SYS"};
  for (const char* missing : needed) {
    TempDir d;
    for (const char* name : needed)
      if (name != missing) testing_support::write_file(d.path() / name, "");
    const std::string msg = stop_message([&] { herd::check_later_run_files(d.path()); });
    EXPECT_TRUE(starts_with(msg, std::string(missing) + ": the file does not exist")) << msg;
  }
  // Two missing: the first in reading order is named.
  TempDir d;
  for (const char* name : needed)
    if (std::string(name) != "SIRES.SYS" && std::string(name) != "RECORDS.SYS")
      testing_support::write_file(d.path() / name, "");
  EXPECT_TRUE(
      starts_with(stop_message([&] { herd::check_later_run_files(d.path()); }), "SIRES.SYS"));
  for (const char* name : needed) testing_support::write_file(d.path() / name, "");
  EXPECT_EQ(stop_message([&] { herd::check_later_run_files(d.path()); }), "(no stop)");
}

TEST(StateFiles, RunStateCountsAndTheirChecks) {
  // A hand-written RUN.SYS in another free-form layout (commas, tabs, LF line ends).
  TempDir d;
  testing_support::write_file(d.path() / "RUN.SYS", "5\n120\n 300\n31,\t7\n60 , 14\n22\n");
  herd::Database db;
  setup::Context ctx;
  ctx.par.nherds = 2;
  ctx.iyear = 1;
  herd::load_run_state(d.path(), db, ctx);
  EXPECT_EQ(ctx.iyear, 5);
  EXPECT_EQ(db.nrec, 120);
  EXPECT_EQ(db.nanim, 300);
  EXPECT_EQ(db.nsire, 31);
  EXPECT_EQ(db.nyoung, 7);
  EXPECT_EQ(db.ncow, 60);
  EXPECT_EQ(db.nheif, 14);
  EXPECT_EQ(db.ndam, 74);
  EXPECT_EQ(db.ncalfl, 22);

  // A class of 500 herds of 100 females lists some 73,000 cows and heifers: the lists grow.
  testing_support::write_file(d.path() / "RUN.SYS", "2\n0\n50030\n30 9000\n50000 23165\n600\n");
  herd::load_run_state(d.path(), db, ctx);
  EXPECT_EQ(db.ndam, 73165);

  struct Case {
    const char* text;
    const char* where;
  };
  const Case cases[] = {
      {"1\n0\n0\n0 0\n0 0\n2\n", "RUN.SYS, line 1"},            // not a later run
      {"2\n0\n-3\n0 0\n0 0\n2\n", "RUN.SYS, line 3"},           // negative count
      {"2\n0\n1000001\n0 0\n0 0\n2\n", "RUN.SYS, line 3"},      // beyond the animal table
      {"2\n1000001\n0\n0 0\n0 0\n2\n", "RUN.SYS, line 2"},      // beyond the record table
      {"2\n0\n0\n900000 100001\n0 0\n2\n", "RUN.SYS, line 4"},  // beyond the sire list
      {"2\n0\n0\n0 0\n999999 2\n2\n", "RUN.SYS, line 5"},       // beyond the dam list
      {"2\n0\n0\n0 0\n0 0\n1\n", "RUN.SYS, line 6"},            // fewer lines than herds
      {"2\n0\n0\n0 0\n0 0\n100001\n", "RUN.SYS, line 6"},       // beyond the calf table
      {"2\n0\n0\n0\n", "RUN.SYS"},                              // cut short
  };
  for (const Case& c : cases) {
    testing_support::write_file(d.path() / "RUN.SYS", c.text);
    herd::Database db2;
    setup::Context ctx2;
    ctx2.par.nherds = 2;
    const std::string msg = stop_message([&] { herd::load_run_state(d.path(), db2, ctx2); });
    EXPECT_TRUE(starts_with(msg, c.where)) << c.text << ": \"" << msg << "\"";
  }
}

TEST(StateFiles, RunStateIsWrittenWithTheNextRunNumber) {
  TempDir d;
  herd::Database db;
  setup::Context ctx;
  ctx.iyear = 7;
  db.nrec = 1234;
  db.nanim = 56789;
  db.nsire = 31;
  db.nyoung = 12;
  db.ncow = 950;
  db.nheif = 230;
  db.ncalfl = 1510;
  common::Staging staging(d.path());
  herd::save_run_state(staging, db, ctx);
  staging.commit();
  EXPECT_EQ(ctx.iyear, 7);
  // Free form: one blank, then each value after one blank, right-justified in 11 columns.
  EXPECT_EQ(read_file(d.path() / "RUN.SYS"),
            "           8\r\n"
            "        1234\r\n"
            "       56789\r\n"
            "          31          12\r\n"
            "         950         230\r\n"
            "        1510\r\n");
}

TEST(StateFiles, NewYearHerdYearEffectsAreTheFirstDraws) {
  TempDir a;
  setup::Context ctx1;
  {
    herd::Database db;
    state_test::build_two_herds(db, ctx1);
    save_all(a.path(), db, ctx1);
  }
  herd::Database db;
  setup::Context ctx;
  ctx.par = ctx1.par;
  ctx.iyear = 4;
  ctx.seed = 4711;
  herd::load_effects(a.path(), db, ctx);
  // Eight uniforms per herd (one mvn each), by the integer recurrence of the generator.
  EXPECT_EQ(ctx.seed, static_cast<double>(rnd_test::advance(4711, 8 * 2)));
  // Rows 11 and 12 (herd-year 5 of herds 1 and 2) hold the two draws in herd order.
  double seed = 4711;
  for (int h = 1; h <= 2; ++h) {
    const rnd::Vec4 e = rnd::mvn(ctx.par.vth, seed);
    for (int t = 1; t <= setup::kTraits; ++t)
      EXPECT_EQ(db.sist.get(10 + h, setup::trait(t)), e[t]) << h << "," << t;
  }
  // The rows read keep the saved five decimals.
  EXPECT_EQ(db.sist.get(3, setup::kFat), 12.3456);
}

TEST(StateFiles, EffectRowsBeyondTheCapacityStop) {
  TempDir d;
  herd::Database db;
  setup::Context ctx;
  ctx.par.nherds = 500;
  ctx.iyear = 19;  // (19 + 2) x 500 = 10,500 rows
  const std::string load = stop_message([&] { herd::load_effects(d.path(), db, ctx); });
  EXPECT_NE(load.find("herd-year effect table"), std::string::npos) << load;
  EXPECT_NE(load.find("10000"), std::string::npos) << load;
  common::Staging staging(d.path());
  const std::string save = stop_message([&] { herd::save_effects(staging, db, ctx); });
  EXPECT_NE(save.find("herd-year effect table"), std::string::npos) << save;
  ctx.iyear = 18;  // exactly 10,000 rows fit
  EXPECT_EQ(stop_message([&] { herd::save_effects(staging, db, ctx); }), "(no stop)");
}

}  // namespace
