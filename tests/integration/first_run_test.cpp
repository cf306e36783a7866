// Whole first runs of kalvo in a scratch directory: the files a first run leaves, their
// agreement with RUN.SYS, reproducibility, and the stops on bad input that leave the directory
// unchanged.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/class_dir.h"

using testing_support::ClassDir;
using testing_support::join_lines;
using testing_support::lines_of;
using testing_support::numbers;
using testing_support::small_class;

namespace {

int count_lines(const std::string& text) {
  return static_cast<int>(lines_of(text).size());
}

}  // namespace

TEST(FirstRun, WritesEveryFileWithTheNextRunCounter) {
  ClassDir d;
  d.put("PARAM.TXT", small_class(3, 20, 5));
  const auto r = d.run("kalvo");
  ASSERT_EQ(r.status, 0) << r.err;
  for (const char* name : {"RUN.SYS", "PEDIGREE.SYS", "SIMVAL.SYS", "SIRES.SYS", "DAMS.SYS",
                           "CALVES.SYS", "RECORDS.SYS", "EFFECTS.SYS", "EVOL.SYS", "CENSUS.SYS",
                           "COWS.CSV", "h001yr01.txt", "Sires01.txt"})
    EXPECT_TRUE(d.has(name)) << name;
  EXPECT_FALSE(d.has("MATINGS.TXT"));
  EXPECT_FALSE(d.has("YEARLINGS.TXT"));
  for (const auto& [name, text] : d.snapshot())
    EXPECT_EQ(name.find(".partial"), std::string::npos) << name;

  // Line 5 of PARAM.TXT and line 1 of RUN.SYS hold the next run, 2, as free-form integers.
  EXPECT_EQ(lines_of(d.get("PARAM.TXT"))[4], "           2");
  const auto run = lines_of(d.get("RUN.SYS"));
  ASSERT_EQ(run.size(), 6u);
  EXPECT_EQ(run[0], "           2");

  // The counters of RUN.SYS are the line counts of the files.
  const long nrec = numbers(run[1])[0], nanim = numbers(run[2])[0];
  const auto sires = numbers(run[3]), dams = numbers(run[4]);
  const long ncalfl = numbers(run[5])[0];
  EXPECT_EQ(count_lines(d.get("RECORDS.SYS")), nrec);
  EXPECT_EQ(count_lines(d.get("PEDIGREE.SYS")), nanim);
  EXPECT_EQ(count_lines(d.get("SIMVAL.SYS")), nanim);
  EXPECT_EQ(nanim, 30 + 3 * 20);  // base sires and every base female
  EXPECT_EQ(sires[0], 30);
  EXPECT_EQ(count_lines(d.get("SIRES.SYS")), sires[0] + sires[1]);
  EXPECT_EQ(count_lines(d.get("DAMS.SYS")), dams[0] + dams[1]);
  EXPECT_EQ(count_lines(d.get("CALVES.SYS")), ncalfl);
  EXPECT_EQ(count_lines(d.get("EFFECTS.SYS")), 3 * 3);
  EXPECT_EQ(count_lines(d.get("EVOL.SYS")), 3);

  // The account on standard error: every file written, and herd 1's cows that stay and heifers
  // as DAMS.SYS lists them.
  const auto account = lines_of([&] {
    std::string crlf;
    for (char c : r.err) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    return crlf;
  }());
  ASSERT_GE(account.size(), 2u) << r.err;
  for (const char* name : {"RUN.SYS", "PEDIGREE.SYS", "DAMS.SYS", "h001yr01.txt", "PARAM.TXT"})
    EXPECT_NE(account[0].find(name), std::string::npos) << name;
  long stay = 0, heifers = 0;
  for (const auto& line : lines_of(d.get("DAMS.SYS"))) {
    const auto f = numbers(line);
    if (f[0] == 1) ++(f[4] == 0 ? stay : heifers);
  }
  EXPECT_NE(account[1].find(" (" + std::to_string(stay) + " stay), " + std::to_string(heifers) +
                            " heifers to breed next"),
            std::string::npos)
      << account[1];

  // The console holds the banner and then only the iteration counter.
  const auto out = [&] {
    std::vector<std::string> v;
    std::istringstream in(r.out);
    for (std::string l; std::getline(in, l);) v.push_back(l);
    return v;
  }();
  ASSERT_GT(out.size(), 8u + 11u);
  EXPECT_EQ(out[6], "        Quorval v4.9");
  for (std::size_t i = 8; i < out.size(); ++i) {
    ASSERT_EQ(out[i].size(), 12u) << out[i];
    EXPECT_EQ(std::stol(out[i]), static_cast<long>(i - 7));
  }
}

TEST(FirstRun, IsReproducibleFromItsFilesAndTheSeedMatters) {
  ClassDir a, b, c;
  a.put("PARAM.TXT", small_class(2, 30, 8));
  b.put("PARAM.TXT", small_class(2, 30, 8));
  c.put("PARAM.TXT", small_class(2, 30, 8, "777"));
  ASSERT_EQ(a.run("kalvo").status, 0);
  ASSERT_EQ(b.run("kalvo").status, 0);
  ASSERT_EQ(c.run("kalvo").status, 0);
  EXPECT_EQ(a.snapshot(), b.snapshot());
  EXPECT_NE(a.get("SIMVAL.SYS"), c.get("SIMVAL.SYS"));
  EXPECT_NE(a.get("RECORDS.SYS"), c.get("RECORDS.SYS"));
}

TEST(FirstRun, TheExampleClassRuns) {
  ClassDir d;
  d.use_example();
  const auto r = d.run("kalvo");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(count_lines(d.get("EVOL.SYS")), 10);
  EXPECT_EQ(count_lines(d.get("EFFECTS.SYS")), 30);
}

struct BadInput {
  const char* name;
  int line;  // 0-based PARAM.TXT line replaced, -1: no PARAM.TXT, -2: file cut after `cut` lines
  const char* text;
  int cut;
  const char* expect;  // in the message
};

class FirstRunBadInput : public testing::TestWithParam<BadInput> {};

TEST_P(FirstRunBadInput, StopsWithStatus2AndChangesNothing) {
  const BadInput& c = GetParam();
  ClassDir d;
  if (c.line != -1) {
    auto l = lines_of(small_class(2, 20, 5));
    if (c.line >= 0) l[c.line] = c.text;
    if (c.line == -2) l.resize(c.cut);
    d.put("PARAM.TXT", join_lines(l));
  }
  d.put("notes.txt", "kept\r\n");
  const auto before = d.snapshot();
  const auto r = d.run("kalvo");
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find(c.expect), std::string::npos) << r.err;
  EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
  EXPECT_EQ(d.snapshot(), before);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FirstRunBadInput,
    testing::Values(BadInput{"missing", -1, "", 0, "PARAM.TXT"},
                    BadInput{"short", -2, "", 20, "PARAM.TXT"},
                    BadInput{"missing_herd_name", -2, "", 38, "PARAM.TXT"},
                    BadInput{"not_a_number", 28, " two", 0, "PARAM.TXT, line 29"},
                    BadInput{"too_many_herds", 28, " 501", 0, "PARAM.TXT"},
                    BadInput{"too_many_females", 30, " 101 5", 0, "PARAM.TXT"},
                    BadInput{"zero_seed", 3, " -1", 0, "PARAM.TXT"},
                    BadInput{"not_a_covariance", 8, " -54 0.0001 0.01 0", 0, "PARAM.TXT"}),
    [](const testing::TestParamInfo<BadInput>& i) { return std::string(i.param.name); });
