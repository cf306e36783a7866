// kalvo-dashboard's figures and spreadsheet files against EVOL.SYS and CENSUS.SYS read
// independently, and its refusals of damaged files, each naming the file and the line.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "dashboard/class_data.h"
#include "dashboard/page.h"
#include "dashboard/spreadsheets.h"
#include "tests/dashboard/reference.h"

namespace {

using dashboard_testing::Evol;
using dashboard_testing::kHerds;
using dashboard_testing::kYears;
using testing_support::ClassDir;
using testing_support::lines_of;

// The fixture runs two classes once for the whole suite, the first with an empty seed and the
// second with seed "777", and shares them among the tests. Tests only read these two directories.
// Any test that runs the program copies their files into its own ClassDir first.
class Dashboard : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // release() hands the unique_ptr's ownership to the static raw pointer. TearDownTestSuite
    // deletes both, so neither directory outlives the suite.
    first_ = dashboard_testing::run_class("").release();
    second_ = dashboard_testing::run_class("777").release();
  }
  static void TearDownTestSuite() {
    delete first_;
    delete second_;
  }
  static ClassDir* first_;
  static ClassDir* second_;
};

ClassDir* Dashboard::first_ = nullptr;
ClassDir* Dashboard::second_ = nullptr;

TEST_F(Dashboard, EveryPointOfEveryChartIsTheValueOfEvolSys) {
  // Both classes are given in fixture order. Chart ids then carry the index: "0:..." for the first
  // class and "1:..." for the second.
  const std::vector<dashboard::ClassData> classes = {dashboard::read_class(first_->path()),
                                                     dashboard::read_class(second_->path())};
  const std::vector<Evol> evol = {Evol(first_->get("EVOL.SYS")), Evol(second_->get("EVOL.SYS"))};
  const nlohmann::json f = dashboard::figures(classes);
  // Charts are flattened in page order, each class's charts first and then the comparison charts.
  // They are checked index by index against expected_charts(2), so any change in order fails the
  // test. Two classes give 2 × (7 + 1) + 7 = 23 charts.
  std::vector<nlohmann::json> charts;
  for (const auto& c : f.at("classes"))
    for (const auto& chart : c.at("charts")) charts.push_back(chart);
  for (const auto& chart : f.at("comparison").at("charts")) charts.push_back(chart);

  const auto want = dashboard_testing::expected_charts(2);
  ASSERT_EQ(charts.size(), want.size());
  for (std::size_t i = 0; i < charts.size(); ++i) {
    const std::string id = charts[i].at("id");
    EXPECT_EQ(id, want[i].first);
    const auto& series = charts[i].at("series");
    ASSERT_EQ(series.size(), want[i].second.size()) << id;
    for (std::size_t s = 0; s < series.size(); ++s) {
      const std::string key = series[s].at("key");
      EXPECT_EQ(key, want[i].second[s]) << id;
      ASSERT_EQ(series[s].at("values").size(), std::size_t(kYears)) << id << " " << key;
      for (int y = 1; y <= kYears; ++y) {
        // expected() returns nothing for a series key the chart should not have, so a wrong key
        // fails at the ASSERT_TRUE rather than being compared with a made-up value.
        const auto value = dashboard_testing::expected(evol, id, key, y);
        ASSERT_TRUE(value) << id << " " << key;
        EXPECT_NEAR(series[s].at("values")[std::size_t(y - 1)].get<double>(), *value, 1e-9)
            << id << " " << key << " year " << y;
      }
    }
  }
  // best_herd must match Evol::best(). That is the herd other than herd 1 with the highest milk
  // level (column 13) in the last year.
  EXPECT_EQ(f.at("classes")[0].at("best_herd").get<int>(), evol[0].best());
}

TEST_F(Dashboard, RankingByGainForMilkPerYear) {
  const std::vector<dashboard::ClassData> classes = {dashboard::read_class(first_->path()),
                                                     dashboard::read_class(second_->path())};
  const std::vector<Evol> evol = {Evol(first_->get("EVOL.SYS")), Evol(second_->get("EVOL.SYS"))};
  std::vector<double> gain;
  // Gain is herd 1's milk level from year 1 to year kYears, divided by the kYears − 1 intervals.
  // With kYears = 3, a level going from 100 to 160 gives 30 kg a year.
  for (const Evol& e : evol) gain.push_back((e.at(kYears, 1, 13) - e.at(1, 1, 13)) / (kYears - 1));
  const auto ranking = dashboard::figures(classes).at("comparison").at("ranking");
  ASSERT_EQ(ranking.size(), 2u);
  // On equal gains the first class is taken as top, so the ranking must keep class order on ties.
  const std::size_t top = gain[0] >= gain[1] ? 0 : 1;
  EXPECT_EQ(ranking[0].at("label").get<std::string>(), classes[top].label);
  EXPECT_NEAR(ranking[0].at("gain_milk").get<double>(), gain[top], 1e-9);
  EXPECT_NEAR(ranking[1].at("gain_milk").get<double>(), gain[1 - top], 1e-9);
  // Inbreeding (column 21) and cows (column 2) are those of herd 1 in the last year. Cows is
  // compared exactly because it is a count.
  EXPECT_NEAR(ranking[0].at("inbreeding").get<double>(), evol[top].at(kYears, 1, 21), 1e-9);
  EXPECT_EQ(ranking[0].at("cows").get<double>(), evol[top].at(kYears, 1, 2));
}

// Each CSV field against the text of the fixed column it copies.
TEST_F(Dashboard, SpreadsheetFilesCopyEveryColumnUnderItsName) {
  // The program writes its CSV files next to its inputs, so it runs in a fresh directory holding
  // copies of the first class's three files.
  ClassDir d;
  for (const char* name : {"PARAM.TXT", "EVOL.SYS", "CENSUS.SYS"}) d.put(name, first_->get(name));
  const auto r = d.run("kalvo-dashboard", "--csv .");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(d.get("EVOL.SYS"), first_->get("EVOL.SYS"));  // the fixed-column files stay

  // Each fixed column is 15 characters, right-aligned with spaces. The leading spaces are dropped,
  // and "-0.00" is taken as "0.00" so a negative zero in the fixed file still matches.
  auto trim = [](std::string s) {
    s.erase(0, s.find_first_not_of(' '));
    return s == "-0.00" ? std::string("0.00") : s;
  };
  // This splits on every comma with no quote handling. That is enough here because these lines are
  // all numbers. A trailing comma yields an empty last field.
  auto fields = [](const std::string& line) {
    std::vector<std::string> f;
    std::size_t start = 0;
    for (std::size_t comma; (comma = line.find(',', start)) != std::string::npos; start = comma + 1)
      f.push_back(line.substr(start, comma - start));
    f.push_back(line.substr(start));
    return f;
  };
  const auto evol = lines_of(d.get("EVOL.SYS"));
  const auto csv = lines_of(d.get("EVOL.csv"));
  // The CSV has one header line plus one line for each EVOL.SYS line.
  ASSERT_EQ(csv.size(), evol.size() + 1);
  EXPECT_EQ(csv[0].rfind("year,herd,cows,milk_kg,fat_pct,fat_kg,protein_pct,", 0), 0u);
  EXPECT_EQ(fields(csv[0]).size(), 22u);
  EXPECT_EQ(fields(csv[0]).back(), "inbreeding_pct");
  for (std::size_t i = 0; i < evol.size(); ++i) {
    const auto f = fields(csv[i + 1]);
    ASSERT_EQ(f.size(), 22u);
    // EVOL.SYS lines run year by year, each year holding kHerds lines. Line i belongs to year i /
    // kHerds + 1 and herd i % kHerds + 1. For example, i = 5 with 4 herds is year 2, herd 2.
    EXPECT_EQ(f[0], std::to_string(i / kHerds + 1));
    EXPECT_EQ(f[1], std::to_string(i % kHerds + 1));
    // The cows column is written as an integer, so "20" plus ".00" must equal the fixed text
    // "20.00". Fixed columns 2 to 20 (0-based) then land in CSV fields 3 to 21.
    EXPECT_EQ(f[2] + ".00", trim(evol[i].substr(15, 15)));
    for (std::size_t k = 2; k < 21; ++k)
      EXPECT_EQ(f[k + 1], trim(evol[i].substr(k * 15, 15))) << "line " << i + 1;
  }

  const auto census = lines_of(d.get("CENSUS.SYS"));
  const auto ccsv = lines_of(d.get("CENSUS.csv"));
  ASSERT_EQ(ccsv.size(), census.size() + 1);
  EXPECT_EQ(ccsv[0],
            "cohort,herd,animal,sex,sire,dam,pta_milk_kg,pta_fat_pct,pta_protein_pct,pta_sc,"
            "kcn_allele_a,kcn_allele_b,blg_allele_a,blg_allele_b");
  // Pairs of offset and width in a CENSUS.SYS line, one for each of the 14 header fields.
  const std::vector<std::pair<std::size_t, std::size_t>> columns = {
      {0, 3},   {3, 5},   {8, 8},   {16, 3}, {19, 8}, {27, 8}, {35, 8},
      {43, 10}, {53, 10}, {63, 10}, {73, 3}, {76, 3}, {79, 3}, {82, 3}};
  for (std::size_t i = 0; i < census.size(); ++i) {
    const auto f = fields(ccsv[i + 1]);
    ASSERT_EQ(f.size(), columns.size());
    for (std::size_t k = 0; k < columns.size(); ++k) {
      std::string want = trim(census[i].substr(columns[k].first, columns[k].second));
      // The sex field is 3 characters wide, but only its first character is written to the CSV.
      if (k == 3) want = want.substr(0, 1);
      EXPECT_EQ(f[k], want) << "census line " << i + 1 << " field " << k + 1;
    }
  }
}

// The course file: one line per student and year, each field against the fixed columns of
// EVOL.SYS, the per-year figures and the rank computed here; a broken student is named on
// standard error and left out, with exit status 1.
TEST_F(Dashboard, CourseSpreadsheetHasEveryStudentAndYear) {
  ClassDir d;
  for (const auto& [name, from] :
       {std::pair{"alpha", first_}, std::pair{"beta", second_}, std::pair{"gamma", first_}}) {
    std::filesystem::create_directories(d.path() / name);
    for (const char* file : {"PARAM.TXT", "EVOL.SYS", "CENSUS.SYS"})
      d.put(std::string(name) + "/" + file, from->get(file));
  }
  d.put("gamma/EVOL.SYS", first_->get("EVOL.SYS").substr(0, 100));
  // The snapshot is taken after setup, so the later comparison shows the run added only
  // course.csv.
  const auto before = d.snapshot();
  const auto r = d.run("kalvo-dashboard", "--csv-course course.csv alpha beta gamma");
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_EQ(r.err.rfind("kalvo-dashboard: gamma/EVOL.SYS, line 1: ", 0), 0u) << r.err;
  // Only the two readable students are counted.
  EXPECT_EQ(r.out, "course.csv: 2 students\n");

  // UTF-8 with a byte-order mark, so that a spreadsheet reads accents.
  const std::string text = d.get("course.csv");
  ASSERT_EQ(text.rfind("\xEF\xBB\xBF", 0), 0u);
  // The 3-byte byte-order mark is dropped before the lines are split.
  const auto csv = lines_of(text.substr(3));
  auto fields = [](const std::string& line) {
    std::vector<std::string> f;
    std::size_t start = 0;
    for (std::size_t comma; (comma = line.find(',', start)) != std::string::npos; start = comma + 1)
      f.push_back(line.substr(start, comma - start));
    f.push_back(line.substr(start));
    return f;
  };
  const auto head = fields(csv.at(0));
  // There are 26 columns: student, rank, years, the two per-year gains, year, then herd 1's
  // EVOL.SYS columns from cows to inbreeding. The herd column itself is left out.
  ASSERT_EQ(head.size(), 26u);
  EXPECT_EQ(csv[0].rfind("student,rank,years,gain_milk_kg_per_year,inbreeding_pct_per_year,year,"
                         "cows,milk_kg,",
                         0),
            0u);
  EXPECT_EQ(head.back(), "inbreeding_pct");
  // Each readable student has one line per year, so 2 × kYears lines follow the header.
  ASSERT_EQ(csv.size(), 1u + 2 * kYears);
  const std::map<std::string, Evol> evol = {{"alpha", Evol(first_->get("EVOL.SYS"))},
                                            {"beta", Evol(second_->get("EVOL.SYS"))}};
  auto per_year = [&](const std::string& s, int column) {
    const Evol& e = evol.at(s);
    return (e.at(kYears, 1, column) - e.at(1, 1, column)) / (kYears - 1);
  };
  const std::string top = per_year("alpha", 13) >= per_year("beta", 13) ? "alpha" : "beta";
  for (std::size_t i = 1; i < csv.size(); ++i) {
    const auto f = fields(csv[i]);
    ASSERT_EQ(f.size(), head.size()) << csv[i];
    const std::string& s = f[0];
    ASSERT_TRUE(evol.count(s)) << s;
    // Lines are grouped by student, kYears lines each. i = 4 with kYears = 3 gives year 1 of the
    // second student.
    const int year = static_cast<int>((i - 1) % kYears) + 1;
    EXPECT_EQ(f[1], s == top ? "1" : "2");
    EXPECT_EQ(f[2], std::to_string(kYears));
    // The gains are written with four decimals, so rounding can differ from the exact value by up
    // to 5e-5.
    EXPECT_NEAR(std::stod(f[3]), per_year(s, 13), 5e-5) << csv[i];
    EXPECT_NEAR(std::stod(f[4]), per_year(s, 21), 5e-5) << csv[i];
    EXPECT_EQ(f[5], std::to_string(year));
    // Herd 1's EVOL.SYS line of that year, column by column from column 2 (cows).
    const std::string line =
        lines_of(s == "alpha" ? first_->get("EVOL.SYS") : second_->get("EVOL.SYS"))
            .at(static_cast<std::size_t>((year - 1) * kHerds));
    auto column = [&](std::size_t k) {
      std::string t = line.substr(k * 15, 15);
      t.erase(0, t.find_first_not_of(' '));
      return t == "-0.00" ? std::string("0.00") : t;
    };
    EXPECT_EQ(f[6] + ".00", column(1)) << csv[i];
    for (std::size_t k = 2; k < 21; ++k) EXPECT_EQ(f[k + 5], column(k)) << csv[i] << " " << k;
    // Within a student's block every line names the same student. Year 1 starts a new block, so it
    // is not compared with the line before.
    if (i > 1 && year > 1) {
      EXPECT_EQ(f[0], fields(csv[i - 1])[0]);
    }
  }
  // Students are ordered by rank, so the first data line is the top student.
  EXPECT_EQ(fields(csv[1])[0], top);
  // The class directories are only read.
  auto after = d.snapshot();
  // Apart from the new course.csv, the directory must be byte-for-byte what it was.
  after.erase("course.csv");
  EXPECT_EQ(after, before);

  // Nothing readable: nothing written, exit status 2.
  const auto none = d.run("kalvo-dashboard", "--csv-course none.csv gamma");
  EXPECT_EQ(none.status, 2);
  EXPECT_FALSE(d.has("none.csv"));
}

// A page of several students with a broken one: the broken one named on standard error and as a
// row of the page, the others drawn, exit status 1; only broken ones: no page, exit status 2.
TEST_F(Dashboard, AnUnreadableStudentIsARowAndTheOthersAreDrawn) {
  ClassDir d;
  for (const char* name : {"alpha", "beta"}) {
    std::filesystem::create_directories(d.path() / name);
    for (const char* file : {"PARAM.TXT", "EVOL.SYS", "CENSUS.SYS"})
      d.put(std::string(name) + "/" + file, first_->get(file));
  }
  d.put("beta/CENSUS.SYS", "garbage\n");
  // "missing" does not exist. It is reported but does not stop the other directories.
  const auto r = d.run("kalvo-dashboard", "-o page.html alpha beta missing");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("kalvo-dashboard: beta/CENSUS.SYS, line 1: "), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("kalvo-dashboard: missing: not a class directory"), std::string::npos)
      << r.err;
  // The page is rendered in-process from the two existing directories, to compare with the page
  // the command wrote.
  const auto made = dashboard::render_course_page({d.path() / "alpha", d.path() / "beta"});
  EXPECT_EQ(made.drawn, 1u);
  ASSERT_EQ(made.unreadable.size(), 1u);
  EXPECT_EQ(made.unreadable[0].label, "beta");
  // Alpha's label sits at the same offset in both pages, so the missing directory adds nothing
  // before it.
  EXPECT_EQ(d.get("page.html").find("\"label\":\"alpha\""), made.html.find("\"label\":\"alpha\""));
  EXPECT_NE(made.html.find("\"unreadable\":[{\"label\":\"beta\",\"reason\":\""), std::string::npos);
  // The heading counts the students passed, alpha and beta, drawn or not.
  EXPECT_NE(made.html.find("\u2014 2 students"), std::string::npos);

  // Older content is put in place first, to show that a run with status 2 leaves an existing page
  // untouched.
  d.put("page.html", "last week's page");
  const auto none = d.run("kalvo-dashboard", "-o page.html beta missing");
  EXPECT_EQ(none.status, 2);
  EXPECT_EQ(d.get("page.html"), "last week's page");
}

// A served page takes the library, script and style from the URLs given, with a policy that
// allows its own site only, and carries the same figures.
TEST_F(Dashboard, AServedPageLinksItsScriptAndStyle) {
  // The URLs are, in order, the chart library, the page script and the stylesheet.
  const dashboard::AssetLinks links{"/assets/d3.js", "/assets/page.js", "/assets/page.css"};
  const auto linked = dashboard::render_course_page({first_->path()}, &links);
  const auto inlined = dashboard::render_course_page({first_->path()});
  const std::string& html = linked.html;
  EXPECT_NE(html.find("script-src 'self'; style-src 'self'"), std::string::npos);
  EXPECT_EQ(html.find("unsafe-inline"), std::string::npos);
  EXPECT_NE(html.find("<script src=\"/assets/d3.js\"></script>\n"
                      "<script src=\"/assets/page.js\"></script>"),
            std::string::npos);
  EXPECT_NE(html.find("<link rel=\"stylesheet\" href=\"/assets/page.css\">"), std::string::npos);
  EXPECT_EQ(html.find("<style>"), std::string::npos);
  EXPECT_EQ(html.find("<script>"), std::string::npos);
  // This takes the text from the kalvo-data element's opening to its closing script tag, i.e. the
  // embedded figures.
  auto data = [](const std::string& page) {
    const std::size_t at = page.find("id=\"kalvo-data\">");
    return page.substr(at, page.find("</script>", at) - at);
  };
  EXPECT_EQ(data(html), data(inlined.html));
  // Without links, the style is written inline into the page.
  EXPECT_NE(inlined.html.find("<style>"), std::string::npos);
}

// A damaged file stops the program with the file and the line named, and nothing is written.
TEST_F(Dashboard, DamagedFilesAreRefusedNamingFileAndLine) {
  const auto evol = lines_of(first_->get("EVOL.SYS"));
  const auto census = lines_of(first_->get("CENSUS.SYS"));
  // The replaced index is 0-based, so replacing index i is reported as line i + 1.
  auto with_line = [](std::vector<std::string> lines, std::size_t i, const std::string& text) {
    lines[i] = text;
    return testing_support::join_lines(lines);
  };
  auto cut = [](std::vector<std::string> lines, std::size_t n) {
    lines.resize(n);
    return testing_support::join_lines(lines);
  };
  std::string bad_herd = evol[1];
  // The first 15-character column holds the herd. 7 is beyond the herds of this class.
  bad_herd.replace(0, 15, "           7.00");
  std::string bad_percent = evol[2];
  // Column index 16 is column 17, the kcn marker percentage, here set above 100.
  bad_percent.replace(16 * 15, 15, "         150.00");
  std::string bad_sex = census[2];
  // Offset 17 lies inside the sex field, which spans offsets 16 to 18.
  bad_sex[17] = 'X';
  std::string bad_pta = census[3];
  // Offset 43, width 10 is the PTA fat % field, here made non-numeric.
  bad_pta.replace(43, 10, "     abcde");
  struct Case {
    const char* file;
    std::string text;
    const char* message;
  } cases[] = {
      {"EVOL.SYS", cut(evol, 5), "EVOL.SYS, line 6: "},
      {"EVOL.SYS", with_line(evol, 1, bad_herd), "EVOL.SYS, line 2: herd 7"},
      {"EVOL.SYS", with_line(evol, 2, bad_percent), "EVOL.SYS, line 3: the percentage kcn"},
      {"EVOL.SYS", with_line(evol, 3, "  1.00 x"), "EVOL.SYS, line 4: "},
      {"CENSUS.SYS", with_line(census, 2, bad_sex), "CENSUS.SYS, line 3: the sex field"},
      {"CENSUS.SYS", with_line(census, 3, bad_pta), "CENSUS.SYS, line 4: the PTA fat % field"},
      {"CENSUS.SYS", with_line(census, 4, census[4].substr(0, 40)), "CENSUS.SYS, line 5: "},
  };
  for (const Case& c : cases) {
    ClassDir d;
    for (const char* name : {"PARAM.TXT", "EVOL.SYS", "CENSUS.SYS"}) d.put(name, first_->get(name));
    d.put(c.file, c.text);
    const auto before = d.snapshot();
    // Both the page mode and the CSV mode must refuse with status 2, name "./" plus the file and
    // line, and write nothing.
    for (const char* args : {"-o page.html .", "--csv ."}) {
      const auto r = d.run("kalvo-dashboard", args);
      EXPECT_EQ(r.status, 2) << c.message;
      EXPECT_NE(r.err.find(std::string("kalvo-dashboard: ./") + c.message), std::string::npos)
          << r.err;
      EXPECT_EQ(d.snapshot(), before) << c.message;
    }
  }
}

TEST_F(Dashboard, CommandLine) {
  ClassDir d;
  const auto help = d.run("kalvo-dashboard", "--help");
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.out.rfind("Usage: kalvo-dashboard [-o FILE] DIR...", 0), 0u);
  const auto version = d.run("kalvo-dashboard", "--version");
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out.rfind("kalvo-dashboard 4.", 0), 0u);
  // No arguments, an unknown option, and --csv combined with -o must each be refused with status
  // 2.
  for (const char* args : {"", "--colour .", "--csv -o x.html ."}) {
    const auto r = d.run("kalvo-dashboard", args);
    EXPECT_EQ(r.status, 2) << args;
    EXPECT_EQ(r.err.rfind("kalvo-dashboard: ", 0), 0u) << args;
  }
  // None of these runs may write a file.
  EXPECT_TRUE(d.snapshot().empty());
}

}  // namespace
