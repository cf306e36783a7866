// A year in the life of a student, end to end: the first run, a dialogue with matings that
// mates one of herd 1's cows and one of its heifers, and the next run, which takes the decision
// files and lists the mated females in the next herd report.
#include <gtest/gtest.h>

#include <cctype>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/class_dir.h"

using testing_support::ClassDir;
using testing_support::lines_of;
using testing_support::numbers;
using testing_support::small_class;

TEST(MatingsRoundTrip, MatedCowAndHeiferOfHerdOneReachTheNextRun) {
  ClassDir d;
  d.put("PARAM.TXT", small_class(2, 24, 6));
  ASSERT_EQ(d.run("kalvo").status, 0);

  // Herd 1's first cow and first heifer (DAMS.SYS: cows of all herds, then heifers; field 5
  // is nonzero on a heifer line), and the first AI sire.
  long cow = 0, heifer = 0;
  for (const auto& line : lines_of(d.get("DAMS.SYS"))) {
    const auto f = numbers(line);
    if (f[0] != 1) continue;
    if (f[4] == 0 && cow == 0) cow = f[2];
    if (f[4] != 0 && heifer == 0) heifer = f[2];
  }
  ASSERT_NE(cow, 0);
  ASSERT_NE(heifer, 0) << "herd 1 has no heifer in this class";
  std::vector<long> others;  // herd 1's other dams, which the dialogue leaves unmated
  for (const auto& line : lines_of(d.get("DAMS.SYS"))) {
    const auto f = numbers(line);
    if (f[0] == 1 && f[2] != cow && f[2] != heifer) others.push_back(f[2]);
  }
  const long sire = numbers(lines_of(d.get("SIRES.SYS"))[0])[1];

  std::ostringstream replies;
  replies << "N\nN\nY\n" << cow << "\n" << sire << "\nY\n" << heifer << "\n" << sire << "\nN\n";
  const auto m = d.run("matings", "", replies.str());
  ASSERT_EQ(m.status, 0) << m.err;
  EXPECT_NE(m.out.find("Number of matings:"), std::string::npos);
  const auto matings = lines_of(d.get("MATINGS.TXT"));
  ASSERT_EQ(matings.size(), 4u);  // header, two matings, 0 0 0
  EXPECT_EQ(numbers(matings[1]), (std::vector<long>{1, sire, cow}));
  EXPECT_EQ(numbers(matings[2]), (std::vector<long>{1, sire, heifer}));

  const auto r = d.run("kalvo");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_FALSE(d.has("MATINGS.TXT"));

  // The heifer entered the animal table as a female of herd 1.
  bool entered = false;
  for (const auto& line : lines_of(d.get("PEDIGREE.SYS"))) {
    const auto f = numbers(line);
    if (f[0] == 1 && f[1] == heifer) entered = true;
  }
  EXPECT_TRUE(entered);

  // Herd 1 had user matings, so exactly the two mated females are listed in its report.
  const std::string report = d.get("h001yr02.txt");
  std::vector<long> listed;
  bool in_cows = false;
  int rules = 0;
  for (const auto& line : lines_of(report)) {
    if (line.find("PRODUCTIVE AND REPRODUCTIVE SUMMARY (COWS)") != std::string::npos) {
      in_cows = true;
      rules = 0;
      continue;
    }
    if (!in_cows) continue;
    if (line == " " + std::string(137, '-')) {
      if (++rules == 2) break;  // the rule after the last cow
      continue;
    }
    if (line.size() > 5 && std::isdigit(static_cast<unsigned char>(line[4])) && line.find('/') == 8)
      listed.push_back(std::stol(line.substr(1, 4)));
  }
  EXPECT_EQ(listed, (std::vector<long>{cow, heifer}));

  // The account on standard error names the dams left unmated, in DAMS.SYS order (at most 20).
  std::string unmated =
      "kalvo: herd 1: " + std::to_string(others.size()) + " dams left the herd without a mating:";
  for (std::size_t i = 0; i < others.size() && i < 20; ++i)
    unmated += " " + std::to_string(others[i]);
  if (others.size() > 20) unmated += " ...";
  EXPECT_NE(r.err.find(unmated + "\n"), std::string::npos) << r.err;
}

// A work file damaged between sessions (a sire that is no AI sire on offer, a heifer's ID as
// sire, a sire deleted so that a stream reader would pair a cow with the next line's cow, a
// negative sire, a duplicated dam, a cow not in herd 1, a truncated last line) is refused by
// the upload: matings stops with exit status 2 naming JOKER.TXT and its line, and changes no
// file, so no decision file reaches the next kalvo. The intact work file is taken, and the next
// kalvo runs on what matings wrote from it.
TEST(MatingsRoundTrip, DamagedWorkFileIsRefusedAndTheNextRunGoesOn) {
  ClassDir d;
  d.put("PARAM.TXT", small_class(2, 24, 6));
  ASSERT_EQ(d.run("kalvo").status, 0);
  std::vector<long> own, heifers;
  for (const auto& line : lines_of(d.get("DAMS.SYS"))) {
    const auto f = numbers(line);
    if (f[0] == 1) own.push_back(f[2]);
    if (f[0] == 1 && f[4] != 0) heifers.push_back(f[2]);
  }
  ASSERT_GE(own.size(), 3u);
  ASSERT_FALSE(heifers.empty());
  const long sire = numbers(lines_of(d.get("SIRES.SYS"))[0])[1];
  // The work file the dialogue writes: 0 0, every dam of herd 1 with her sire, 0 0.
  const auto joker = [&](const std::vector<std::string>& dam_lines) {
    std::string text = "0 0\r\n";
    for (const std::string& l : dam_lines) text += l + "\r\n";
    return text + "0 0\r\n";
  };
  const auto mated = [&](long cow, long bull) {
    return std::to_string(cow) + " " + std::to_string(bull);
  };
  const std::string a = std::to_string(own[0]), b = std::to_string(own[1]);
  const struct {
    const char* name;
    std::string text;
  } damaged[] = {
      {"no AI sire", joker({mated(own[0], 999999), mated(own[1], 0)})},
      {"a heifer as sire", joker({mated(own[0], heifers[0])})},
      {"a deleted sire", joker({a, mated(own[1], sire)})},
      {"a negative sire", joker({mated(own[0], -5)})},
      {"a duplicated dam", joker({mated(own[0], sire), mated(own[0], 0)})},
      // IDs repeat from herd to herd: a cow of another herd is one whose ID herd 1 lacks.
      {"a cow not in herd 1", joker({mated(99999, sire)})},
      {"a truncated last line", "0 0\r\n" + mated(own[0], sire) + "\r\n" + b},
  };
  const auto before = d.snapshot();
  for (const auto& c : damaged) {
    d.put("JOKER.TXT", c.text);
    const auto m = d.run("matings", "", "Y\nN\n");
    EXPECT_EQ(m.status, 2) << c.name << ": " << m.err;
    EXPECT_EQ(m.err.rfind("matings: JOKER.TXT, line ", 0), 0u) << c.name << ": " << m.err;
    auto after = d.snapshot();
    EXPECT_EQ(after["JOKER.TXT"], c.text) << c.name;
    after.erase("JOKER.TXT");
    EXPECT_TRUE(after == before) << c.name << ": a file other than JOKER.TXT changed";
  }
  d.restore(before);
  std::vector<std::string> intact;
  for (long cow : own) intact.push_back(mated(cow, cow == own[0] ? sire : 0));
  d.put("JOKER.TXT", joker(intact));
  const auto m = d.run("matings", "", "Y\nN\n");
  ASSERT_EQ(m.status, 0) << m.err;
  ASSERT_TRUE(d.has("MATINGS.TXT"));
  const auto r = d.run("kalvo");
  EXPECT_EQ(r.status, 0) << r.err;
}
