// The mating plan on a real class: three herds run for four years with random matings, so that
// the AI sires have recorded daughters and herd 1's heifers are their daughters. The class
// inputs against the sires report, kalvo-advice --check on a table of edited plans, and
// matings --plan with the same warnings on standard error.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "advice/plan.h"
#include "tests/support/class_dir.h"

namespace {

using testing_support::ClassDir;
using testing_support::lines_of;
using testing_support::numbers;

const ClassDir& course() {
  static const ClassDir* d = [] {
    auto* dir = new ClassDir;
    dir->put("PARAM.TXT", testing_support::small_class(3, 40, 12));
    EXPECT_EQ(dir->run("kalvo").status, 0);
    for (int year = 2; year <= 4; ++year) {
      EXPECT_EQ(dir->run("kalvo-decisions", "random " + std::to_string(year)).status, 0);
      EXPECT_EQ(dir->run("kalvo").status, 0);
    }
    return dir;
  }();
  return *d;
}

std::vector<std::string> split_lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);) out.push_back(l);
  return out;
}

// The AI sires' daughters (NO) and %R as the last run's sires report prints them: the fields
// after the ID (and the " D " of a proven sire) are SIRE, DAM, HRD, PGS, HRD, PGD, HRD, MGS,
// HRD, MGD, HRD, then NO, R/DA, MILK, %R.
std::map<long, std::pair<long, long>> sires_report(const std::string& text) {
  std::map<long, std::pair<long, long>> out;
  for (const std::string& line : lines_of(text)) {
    std::istringstream in(line);
    std::vector<std::string> f;
    for (std::string w; in >> w;) f.push_back(w);
    if (f.size() < 20 || f[0].find_first_not_of("0123456789") != std::string::npos) continue;
    if (std::stol(f[0]) <= 900000) continue;
    if (f[1] == "D") f.erase(f.begin() + 1);
    out[std::stol(f[0])] = {std::stol(f[12]), std::stol(f[15])};
  }
  return out;
}

TEST(AdvicePlan, ReliabilityAndDaughtersAsTheSiresReport) {
  const ClassDir& d = course();
  const advice::ClassData data = advice::load_class(d.path());
  char name[32];
  std::snprintf(name, sizeof name, "Sires%02d.txt", (data.next_run - 1) % 100);
  const auto report = sires_report(d.get(name));
  int with_daughters = 0;
  for (const advice::Bull& s : data.sires) {
    const auto it = report.find(s.id);
    ASSERT_NE(it, report.end()) << s.id;
    EXPECT_EQ(s.daughters, it->second.first) << "sire " << s.id;
    EXPECT_EQ(static_cast<long>(100 * s.rel), it->second.second) << "sire " << s.id;
    with_daughters += s.daughters > 0;
  }
  EXPECT_GT(with_daughters, 10);
  // A yearling's reliability is his parent average's: a quarter of his parents' together.
  ASSERT_FALSE(data.yearlings.empty());
  for (const advice::Bull& y : data.yearlings) EXPECT_LT(y.rel, 0.5);
}

// The cow and the sire of a PLAN.CSV line.
std::pair<long, long> cow_and_sire(const std::string& line) {
  const std::size_t comma = line.find(',');
  return {std::stol(line.substr(0, comma)), std::stol(line.substr(comma + 1))};
}

// herd 1's dams of DAMS.SYS in file order: ID -> sire's animal row (0 for a cow)
std::vector<std::pair<long, long>> herd_one_dams(const std::string& dams) {
  std::vector<std::pair<long, long>> out;
  for (const std::string& line : lines_of(dams)) {
    const auto f = numbers(line);
    if (f[0] == 1) out.push_back({f[2], f[4] != 0 ? f[3] : 0});
  }
  return out;
}

TEST(AdvicePlan, CheckOfEditedPlansAndMatingsWarnings) {
  const ClassDir& d = course();
  const auto advice_run = d.run("kalvo-advice");
  ASSERT_EQ(advice_run.status, 0) << advice_run.err;
  const std::vector<std::string> plan = lines_of(d.get("PLAN.CSV"));
  ASSERT_EQ(plan[0], "cow,sire,pta_milk,rel,calf_f");
  const auto dams = herd_one_dams(d.get("DAMS.SYS"));
  ASSERT_EQ(plan.size(), dams.size() + 1);
  const auto clean = d.run("kalvo-advice", "--check PLAN.CSV");
  EXPECT_EQ(clean.status, 0) << clean.out;
  EXPECT_EQ(split_lines(clean.out),
            (std::vector<std::string>{"PLAN.CSV: every dam of herd 1 is mated within 6.25 % and "
                                      "every sire within his share."}));

  // A heifer by an AI sire (her sire's row is his row in SIRES.SYS) mated back to him: a
  // sire x daughter mating, F = 25 % for a sire who is not inbred.
  std::map<long, long> ai_by_row;
  for (const std::string& line : lines_of(d.get("SIRES.SYS"))) {
    const auto f = numbers(line);
    if (f[1] > 900000) ai_by_row[f[2]] = f[1];
  }
  std::size_t daughter = 0;
  while (daughter < dams.size() && !ai_by_row.count(dams[daughter].second)) ++daughter;
  ASSERT_LT(daughter, dams.size()) << "no heifer of herd 1 is by an AI sire";
  const long father = ai_by_row[dams[daughter].second];
  const long cow = dams[daughter].first;

  // A sire on one dam more than 20 % allows.
  const int capacity = static_cast<int>(std::ceil(0.2 * static_cast<double>(dams.size())));
  const long popular = cow_and_sire(plan[1]).second;

  auto with = [&](std::size_t index, const std::string& line) {
    std::vector<std::string> l = plan;
    l[index] = line;
    return l;
  };
  auto text = [](const std::vector<std::string>& l) {
    std::string s;
    for (const std::string& x : l) s += x + "\r\n";
    return s;
  };

  const std::string id = std::to_string(cow);
  std::vector<std::string> removed = plan;
  removed.erase(removed.begin() + 2);
  std::vector<std::string> crowded = plan;
  std::set<long> crowded_dams;
  for (std::size_t i = 1, n = 0; i < crowded.size() && n < static_cast<std::size_t>(capacity) + 1;
       ++i, ++n) {
    crowded[i] = std::to_string(dams[i - 1].first) + "," + std::to_string(popular);
    crowded_dams.insert(dams[i - 1].first);
  }

  struct Case {
    const char* what;
    std::string file;
    int status;
    std::vector<std::string> lines;  // of --check; empty: not compared line by line
    std::string contains;
  };
  const Case cases[] = {
      {"a sire x daughter mating",
       text(with(daughter + 1, id + "," + std::to_string(father) + ",0,0,0")),
       1,
       {"PLAN2.CSV, line " + std::to_string(daughter + 2) + ": cow " + id + " x sire " +
        std::to_string(father) + " gives a calf inbred 25.00 %, above the limit"},
       ""},
      {"a sire over his share",
       text(crowded),
       1,
       {},
       "PLAN2.CSV: sire " + std::to_string(popular) + " is planned for " +
           std::to_string(capacity + 1) + " dams; his share allows " + std::to_string(capacity)},
      {"a dam removed",
       text(removed),
       1,
       {"PLAN2.CSV: cow " + std::to_string(dams[1].first) +
        " of herd 1 is left unmated (she leaves the herd)"},
       ""},
      {"an unknown cow and sire",
       text(with(1, "99999,900001")) + std::to_string(dams[0].first) + ",123\r\n",
       1,
       {"PLAN2.CSV, line 2: cow 99999 is not a cow or heifer of herd 1 in DAMS.SYS",
        "PLAN2.CSV, line " + std::to_string(plan.size() + 1) +
            ": sire 123 is not an AI sire on offer",
        "PLAN2.CSV: cow " + std::to_string(dams[0].first) +
            " of herd 1 is left unmated (she leaves the herd)"},
       ""},
      {"a byte-order mark",
       "\xEF\xBB\xBF" + text(plan),
       0,
       {"PLAN2.CSV: every dam of herd 1 is mated within 6.25 % and every sire within his share."},
       ""},
      {"a sire that is not an ID",
       text(with(3, std::to_string(dams[2].first) + ",abc")),
       2,
       {},
       "PLAN2.CSV, line 4: the sire is not an ID (a whole number): 'abc'"},
      {"UTF-16", std::string("\xFF\xFE") + "c\0o\0w\0", 2, {}, "save it as plain text"},
  };
  for (const Case& k : cases) {
    d.put("PLAN2.CSV", k.file);
    const auto before = d.snapshot();
    const auto r = d.run("kalvo-advice", "--check PLAN2.CSV");
    EXPECT_EQ(r.status, k.status) << k.what << "\n" << r.out << r.err;
    if (!k.lines.empty()) {
      EXPECT_EQ(split_lines(r.out), k.lines) << k.what;
    }
    EXPECT_NE((r.out + r.err).find(k.contains), std::string::npos) << k.what << "\n" << r.out;
    EXPECT_EQ(d.snapshot(), before) << k.what << ": --check writes nothing";
  }

  // matings --plan: the same warnings on standard error, and the matings the plan asks for.
  for (const Case& k : cases) {
    if (k.status != 1 || std::string(k.what).find("unknown") != std::string::npos) continue;
    d.put("PLAN2.CSV", k.file);
    const auto check = d.run("kalvo-advice", "--check PLAN2.CSV");
    const auto m = d.run("matings", "--plan PLAN2.CSV");
    ASSERT_EQ(m.status, 0) << k.what << m.err;
    // The check's lines, but for the dams left unmated, which matings counts and names in one
    // line of its own before them.
    std::string want_err;
    for (const std::string& l : split_lines(check.out))
      if (l.find("is left unmated") == std::string::npos) want_err += l + "\n";
    const bool removed = want_err.size() != check.out.size();
    const std::string summary = "matings: the plan leaves ";
    EXPECT_EQ(m.err.rfind(summary, 0) == 0, removed) << k.what << "\n" << m.err;
    EXPECT_EQ(removed ? m.err.substr(m.err.find('\n') + 1) : m.err, want_err) << k.what;
    std::map<long, long> asked;
    const auto planned = lines_of(k.file);
    for (std::size_t i = 1; i < planned.size(); ++i) asked.insert(cow_and_sire(planned[i]));
    std::vector<std::vector<long>> want{{}};
    for (const auto& [dam, row] : dams)
      if (asked.count(dam)) want.push_back({1, asked[dam], dam});
    want.push_back({0, 0, 0});
    std::vector<std::vector<long>> got;
    for (const std::string& line : lines_of(d.get("MATINGS.TXT"))) got.push_back(numbers(line));
    EXPECT_EQ(got, want) << k.what;
    const auto yearlings = lines_of(d.get("YEARLINGS.TXT"));
    ASSERT_EQ(yearlings.size(), 1u) << k.what;
    EXPECT_EQ(numbers(yearlings[0]), (std::vector<long>{0, 0, 0})) << k.what;
  }
}

}  // namespace

namespace {

// ADVICE.TXT is what kalvo-advice prints; PLAN.CSV keeps both limits; a share too small to
// cover the herd is raised to the smallest that can, and ADVICE.TXT says so.
TEST(AdvicePlan, AdviceAndPlanWithinTheLimits) {
  const ClassDir& d = course();
  const auto dams = herd_one_dams(d.get("DAMS.SYS"));
  long sires = 0;
  for (const std::string& line : lines_of(d.get("SIRES.SYS"))) sires += numbers(line)[1] > 900000;
  const long n = static_cast<long>(dams.size());
  for (const std::string& share : {std::string("20%"), std::string("0.01")}) {
    const auto r = d.run("kalvo-advice", "--max-share " + share);
    ASSERT_EQ(r.status, 0) << r.err;
    std::string file;
    for (char c : d.get("ADVICE.TXT"))
      if (c != '\r') file += c;
    EXPECT_EQ(r.out, file);
    // At most a fifth of the dams per sire, or with 1 % (one dam each) the fewest dams per
    // sire that cover the herd.
    const long capacity = share == "20%" ? (n + 4) / 5 : (n + sires - 1) / sires;
    std::map<long, long> used;
    const auto plan = lines_of(d.get("PLAN.CSV"));
    ASSERT_EQ(static_cast<long>(plan.size()), n + 1);
    for (std::size_t i = 1; i < plan.size(); ++i) {
      ++used[cow_and_sire(plan[i]).second];
      EXPECT_LE(std::stod(plan[i].substr(plan[i].rfind(',') + 1)), 0.0625) << plan[i];
    }
    for (const auto& [sire, count] : used) EXPECT_LE(count, capacity) << sire;
    const std::string raised = "The sires cannot cover all " + std::to_string(n) +
                               " dams within that share: the plan uses the smallest share that "
                               "can, " +
                               std::to_string(capacity) + " dams per sire.";
    EXPECT_EQ(r.out.find(raised) != std::string::npos, share != "20%") << r.out.substr(0, 800);
  }
}

}  // namespace
