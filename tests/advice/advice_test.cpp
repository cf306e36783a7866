#include "advice/advice.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "common/errors.h"
#include "common/layouts.h"
#include "simulator/herd/database.h"
#include "tests/simulator/genetics/random_pedigree.h"
#include "tests/simulator/genetics/relationship_reference.h"
#include "tests/support/files.h"

namespace {

using testing_support::read_file;
using testing_support::write_file;

// A class directory written by hand: a random pedigree of 400 animals (full-sib, half-sib and
// sire x daughter matings among them), AI sires and cows chosen from it, heifers and yearling
// bulls given by their parents, and a second herd whose lines must be passed over.
struct GeneratedClass {
  std::vector<int> sire{0}, dam{0};  // the pedigree, extended below by the heifers and the bull
  std::vector<int> ai_rows;
  std::vector<double> ai_milk;
  std::vector<int> dam_rows;  // herd 1's dams in DAMS.SYS order (heifers: rows past the table)
  std::vector<std::int32_t> dam_ids;
  int nanim = 0;
  int bull_row = 0;  // the promoted yearling's row past the table
  std::int32_t bull_id = 0;
  double bull_milk = 0;

  int extend(int s, int d) {
    sire.push_back(s);
    dam.push_back(d);
    return static_cast<int>(sire.size()) - 1;
  }
};

GeneratedClass write_class(const std::filesystem::path& dir, unsigned seed) {
  GeneratedClass c;
  herd::Database db;
  fixture::random_pedigree(db, 400, 10, seed, false);
  c.nanim = db.nanim;
  std::string ped;
  for (int k = 1; k <= c.nanim; ++k) {
    c.sire.push_back(db.dat.get(k, herd::kSire));
    c.dam.push_back(db.dat.get(k, herd::kDam));
    ped += " 1 " + std::to_string(k) + " " + std::to_string(k) + " 0 0 " +
           std::to_string(c.sire[k]) + " " + std::to_string(c.dam[k]) + " 1 1 0 0 0 0 0\r\n";
  }
  write_file(dir / "PEDIGREE.SYS", ped);

  std::mt19937 gen(seed);
  auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(gen); };
  // AI sires: two base animals and six from the pedigree, two of them with the same PTA milk.
  c.ai_rows = {1, 2};
  for (int i = 0; i < 6; ++i) c.ai_rows.push_back(pick(200, c.nanim));
  std::string sires;
  for (std::size_t i = 0; i < c.ai_rows.size(); ++i) {
    c.ai_milk.push_back(i == 3 ? c.ai_milk[1] : pick(-30000, 30000) / 100.0);
    common::SireLine s;
    s.field = {0, 900001 + static_cast<std::int32_t>(i), c.ai_rows[i], 0, 1, 2};
    s.pta = {c.ai_milk[i], 0.01, -0.02, 0.03};
    sires += common::sire_line(s) + "\r\n";
  }
  // Yearling bulls: herd 1's first; the second, of herd 1, a son of an AI sire and a cow that
  // is offered below (a son x dam mating), is the one promoted; then one of herd 2.
  const int cow_of_bull = pick(300, c.nanim);
  c.bull_id = 305;
  c.bull_milk = 123.45;
  struct Young {
    int herd;
    std::int32_t id;
    int s, d;
    double milk;
  };
  const Young young[] = {{1, 301, c.ai_rows[4], pick(100, 300), 50.0},
                         {1, c.bull_id, c.ai_rows[2], cow_of_bull, c.bull_milk},
                         {2, 305, 1, 12, 99.0}};
  for (const Young& y : young) {
    common::SireLine s;
    s.field = {y.herd, y.id, y.s, y.d, 2, 2};
    s.pta = {y.milk, 0, 0, 0};
    sires += common::sire_line(s) + "\r\n";
  }
  write_file(dir / "SIRES.SYS", sires);

  // Herd 1's cows: random rows, the dam of the promoted bull, a daughter and a full sib of AI
  // sires where the pedigree has them; herd 2's cows in between; then the heifers of herd 1 (a
  // daughter of an AI sire, a full sib of one, a half sib of one, a daughter of the promoted
  // bull's dam) and of herd 2.
  std::vector<int> cows = {cow_of_bull};
  for (int i = 0; i < 12; ++i) cows.push_back(pick(11, c.nanim));
  for (int k = 11; k <= c.nanim && cows.size() < 16; ++k)
    if (c.sire[k] == c.ai_rows[5] ||
        (c.sire[k] == c.sire[c.ai_rows[6]] && c.dam[k] == c.dam[c.ai_rows[6]] && k != c.ai_rows[6]))
      cows.push_back(k);
  std::string dams;
  for (int row : cows) {
    dams += common::dam_line({1, row, row, 0, 0, 0, 0, 0}) + "\r\n";
    c.dam_rows.push_back(row);
    c.dam_ids.push_back(row);
  }
  for (int i = 0; i < 3; ++i) dams += common::dam_line({2, 20 + i, 20 + i, 0, 0, 0, 0, 0}) + "\r\n";
  const int ncow = static_cast<int>(cows.size()) + 3;
  const int a6 = c.ai_rows[6];
  const std::pair<int, int> heifers[] = {{c.ai_rows[7], pick(100, c.nanim)},
                                         {c.sire[a6], c.dam[a6]},
                                         {c.sire[a6], pick(100, c.nanim)},
                                         {c.ai_rows[0], cow_of_bull}};
  std::int32_t id = 302;
  for (auto [s, d] : heifers) {
    dams += common::dam_line({1, id, id, s, d, 1, 1, 14000}) + "\r\n";
    c.dam_rows.push_back(c.extend(s, d));
    c.dam_ids.push_back(id++);
  }
  dams += common::dam_line({2, 310, 310, 1, 12, 1, 1, 14000}) + "\r\n";
  write_file(dir / "DAMS.SYS", dams);
  c.bull_row = c.extend(c.ai_rows[2], cow_of_bull);

  common::RunState run;
  run.iyear = 3;
  run.nanim = c.nanim;
  run.nsire = static_cast<int>(c.ai_rows.size());
  run.nyoung = 3;
  run.ncow = ncow;
  run.nheif = 5;
  std::string text;
  for (const std::string& line : common::run_state_lines(run)) text += line + "\r\n";
  write_file(dir / "RUN.SYS", text);
  return c;
}

std::string fixed(double v, int decimals) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
  return buf;
}

// The calf's inbreeding of every dam by every sire, half the relationship of the parents in the
// tabular matrix of the whole pedigree, heifers and promoted bull included, as the sire chooser
// and the planned matings give it.
TEST(Advice, CalfInbreedingAgainstTheTabularMatrix) {
  for (bool promote : {false, true}) {
    for (unsigned seed : {11u, 12u, 13u}) {
      testing_support::TempDir dir;
      const GeneratedClass c = write_class(dir.path(), seed);
      const advice::ClassData data = advice::load_class(dir.path(), false);
      std::optional<std::int32_t> promoted;
      if (promote) promoted = c.bull_id;
      const advice::Offers o = advice::offers(data, promoted);
      const advice::Plan plan = advice::optimal_plan(data, o, advice::PlanOptions{});

      std::vector<int> sire_rows = c.ai_rows;
      std::vector<double> milk = c.ai_milk;
      if (promote) {
        sire_rows.push_back(c.bull_row);
        milk.push_back(c.bull_milk);
      }
      ASSERT_EQ(o.sires.size(), sire_rows.size());
      if (promote) {
        EXPECT_EQ(o.sires.back().id, 902001);  // (3 - 1) x 1000 + 900001
        EXPECT_EQ(o.sires.back().yearling, c.bull_id);
      }
      ASSERT_EQ(data.dams.size(), c.dam_rows.size());
      const reference::TabularRelationships table(c.sire, c.dam);

      int above = 0, quarter = 0;
      for (std::size_t i = 0; i < data.dams.size(); ++i) {
        EXPECT_EQ(data.dams[i].id, c.dam_ids[i]);
        for (std::size_t j = 0; j < sire_rows.size(); ++j) {
          const double want = 0.5 * table.at(c.dam_rows[i], sire_rows[j]);
          EXPECT_NEAR(o.f(i, j), want, 1e-12)
              << "seed " << seed << ", dam " << data.dams[i].id << ", sire " << o.sires[j].id;
          EXPECT_DOUBLE_EQ(o.sires[j].pta[0], milk[j]);
          above += want > 0.0625;
          quarter += want >= 0.25;
        }
        // The chooser of the dam: every sire, best PTA milk first, the planned one marked.
        const auto list = advice::candidates(o, plan, i);
        ASSERT_EQ(list.size(), sire_rows.size());
        for (std::size_t r = 1; r < list.size(); ++r)
          EXPECT_GE(milk[list[r - 1].sire], milk[list[r].sire]);
        EXPECT_EQ(std::count_if(list.begin(), list.end(),
                                [](const advice::Candidate& k) { return k.planned; }),
                  1);
      }
      // PLAN.CSV's lines: each planned pair's calf F from the tabular matrix.
      const std::vector<std::string> csv = advice::plan_csv_lines(data, o, plan);
      ASSERT_EQ(csv.size(), data.dams.size() + 1);
      EXPECT_EQ(csv[0], "cow,sire,pta_milk,rel,calf_f");
      for (std::size_t i = 0; i < data.dams.size(); ++i) {
        const std::size_t j = plan.sire[i];
        EXPECT_EQ(csv[i + 1], std::to_string(c.dam_ids[i]) + "," + std::to_string(o.sires[j].id) +
                                  "," + fixed(milk[j], 2) + ",0," +
                                  fixed(0.5 * table.at(c.dam_rows[i], sire_rows[j]), 4));
      }
      EXPECT_GT(above, 5);
      EXPECT_GT(quarter, 2);  // sire x daughter, full-sib or son x dam matings
    }
  }
}

// Bad input stops with the file and the line named, and writes nothing.
TEST(Advice, BadInputStopsAndWritesNothing) {
  struct Case {
    const char* what;
    std::string file;
    std::string line;  // replaces the file's first line
    std::optional<std::int32_t> promote;
    std::string message;
  };
  const Case cases[] = {
      {"a yearling that herd 1 does not have", "", "", 999, "--promote 999"},
      {"a cow row beyond the table",
       "DAMS.SYS",
       common::dam_line({1, 5000, 5000, 0, 0, 0, 0, 0}),
       {},
       "DAMS.SYS, line 1"},
      {"a parent row after its animal",
       "PEDIGREE.SYS",
       " 1 1 1 0 0 7 0 1 1 0 0 0 0 0",
       {},
       "PEDIGREE.SYS, line 1"},
  };
  for (const Case& k : cases) {
    testing_support::TempDir dir;
    write_class(dir.path(), 5);
    if (!k.file.empty()) {
      std::string text = read_file(dir / k.file);
      write_file(dir / k.file, k.line + text.substr(text.find("\r\n")));
    }
    const auto before = testing_support::snapshot(dir.path());
    try {
      advice::offers(advice::load_class(dir.path(), false), k.promote);
      ADD_FAILURE() << k.what << ": no stop";
    } catch (const common::Stop& e) {
      EXPECT_NE(std::string(e.what()).find(k.message), std::string::npos)
          << k.what << ": " << e.what();
    }
    EXPECT_EQ(testing_support::snapshot(dir.path()), before) << k.what;
  }
}

}  // namespace
