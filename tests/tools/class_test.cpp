// kalvo-class, the instructor's driver: a class set up from one PARAM.TXT, run for a few years
// with one job and with two jobs (GNU parallel) to byte-identical directories, and a damaged
// student directory reported by name while the others go on.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>

#include "common/files.h"
#include "tests/support/class_dir.h"

namespace {

using testing_support::ClassDir;
using testing_support::lines_of;
using testing_support::numbers;

// Every file under `dir`, by its path relative to `dir`, but the lock files that runs leave.
std::map<std::string, std::string> tree(const std::filesystem::path& dir) {
  std::map<std::string, std::string> files;
  for (const auto& e : std::filesystem::recursive_directory_iterator(dir))
    if (e.is_regular_file() && e.path().filename() != common::kLockFile)
      files[std::filesystem::relative(e.path(), dir).string()] =
          testing_support::read_file(e.path());
  return files;
}

// A class folder "class" of three students, from a class of 3 herds of 20 females.
void new_class(ClassDir& d, const std::string& options = "") {
  d.put("PARAM.TXT", testing_support::small_class(3, 20, 8));
  const auto r = d.run("kalvo-class", "new class --students 3 --from PARAM.TXT " + options);
  ASSERT_EQ(r.status, 0) << r.err;
}

int next_run(const ClassDir& d, const std::string& student) {
  return static_cast<int>(numbers(lines_of(d.get("class/" + student + "/RUN.SYS"))[0])[0]);
}

TEST(KalvoClass, NewGivesEveryStudentTheSameSeedUnlessAsked) {
  ClassDir same, different;
  new_class(same);
  new_class(different, "--different-seeds");
  const std::string param = same.get("PARAM.TXT");
  for (const char* s : {"student01", "student02", "student03"})
    EXPECT_EQ(same.get(std::string("class/") + s + "/PARAM.TXT"), param) << s;
  for (int i = 1; i <= 3; ++i) {
    auto l = lines_of(different.get("class/student0" + std::to_string(i) + "/PARAM.TXT"));
    auto p = lines_of(param);
    EXPECT_EQ(l[3], " " + std::to_string(12345 + 1000 * (i - 1)));
    l[3] = p[3];
    EXPECT_EQ(l, p);
  }
  // A class is not set up twice over the students' work.
  const auto again = same.run("kalvo-class", "new class --students 2 --from PARAM.TXT");
  EXPECT_EQ(again.status, 2);
  EXPECT_NE(again.err.find("class/student01 already exists"), std::string::npos) << again.err;
}

TEST(KalvoClass, OneJobAndTwoJobsGiveTheSameDirectories) {
  ClassDir serial, parallel;
  new_class(serial, "--different-seeds");
  new_class(parallel, "--different-seeds");
  const auto one = serial.run("kalvo-class", "run class --years 3 --strategy random --jobs 1");
  const auto two = parallel.run("kalvo-class", "run class --years 3 --strategy random --jobs 2");
  ASSERT_EQ(one.status, 0) << one.err;
  ASSERT_EQ(two.status, 0) << two.err;
  for (const auto* r : {&one, &two})
    EXPECT_EQ(r->out,
              "kalvo-class: year 1 of 3 (run 1): 3 of 3 directories done\n"
              "kalvo-class: year 2 of 3 (run 2): 3 of 3 directories done\n"
              "kalvo-class: year 3 of 3 (run 3): 3 of 3 directories done\n");
  for (const char* s : {"student01", "student02", "student03"}) {
    EXPECT_EQ(next_run(serial, s), 4) << s;
    EXPECT_TRUE(serial.has(std::string("class/") + s + "/h001yr03.txt")) << s;
  }
  const auto a = tree(serial.path() / "class"), b = tree(parallel.path() / "class");
  EXPECT_EQ(a.size(), b.size());
  EXPECT_TRUE(a == b) << "the directories differ between one job and two";
  // Different seeds give different herds.
  EXPECT_NE(a.at("student01/EVOL.SYS"), a.at("student02/EVOL.SYS"));

  const auto page = serial.run("kalvo-class", "dashboard class");
  ASSERT_EQ(page.status, 0) << page.err;
  EXPECT_NE(serial.get("class/dashboard.html").find("\"label\":\"student03\""), std::string::npos);
}

TEST(KalvoClass, AFailingDirectoryIsNamedAndTheOthersGoOn) {
  for (const char* jobs : {"1", "2"}) {
    ClassDir d;
    new_class(d);
    auto param = lines_of(d.get("class/student02/PARAM.TXT"));
    param[28] = " many";  // the number of herds
    d.put("class/student02/PARAM.TXT", testing_support::join_lines(param));
    const auto before = tree(d.path() / "class/student02");
    const auto r =
        d.run("kalvo-class", std::string("run class --years 2 --strategy best --jobs ") + jobs);
    EXPECT_EQ(r.status, 2) << jobs;
    EXPECT_NE(r.err.find("kalvo-class: class/student02: kalvo: PARAM.TXT, line 29"),
              std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find("kalvo-class: 1 directory failed: class/student02"), std::string::npos)
        << r.err;
    EXPECT_NE(r.out.find("year 1 of 2 (run 1): 2 of 3 directories done, 1 failed"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("year 2 of 2 (run 2): 2 of 2 directories done"), std::string::npos)
        << r.out;
    EXPECT_EQ(next_run(d, "student01"), 3);
    EXPECT_EQ(next_run(d, "student03"), 3);
    EXPECT_TRUE(tree(d.path() / "class/student02") == before);
  }
}

// The progress names the run each directory was in: directories a run apart show both.
TEST(KalvoClass, ProgressShowsTheRealRunNumbers) {
  ClassDir d;
  new_class(d);
  ASSERT_EQ(d.run("kalvo-class", "run class --years 1 --strategy best").status, 0);
  const auto one = d.run("kalvo-class", "run class --years 1 --strategy best --task 1");
  ASSERT_EQ(one.status, 0) << one.err;
  EXPECT_EQ(one.out, "kalvo-class: year 1 of 1 (run 2): 1 of 1 directories done\n");
  const auto all = d.run("kalvo-class", "run class --years 1 --strategy best");
  ASSERT_EQ(all.status, 0) << all.err;
  EXPECT_EQ(all.out, "kalvo-class: year 1 of 1 (runs 2 to 3): 3 of 3 directories done\n");
}

// new checks the PARAM.TXT it is given as kalvo does, and takes the file of a first run only;
// without --from it takes the example class's.
TEST(KalvoClass, NewChecksItsParamFileAndDefaultsToTheExample) {
  const struct {
    int line;  // 0: no --from
    std::string text;
    std::string message;  // empty: accepted
  } cases[] = {
      {0, "", ""},
      {5, " 2",
       "kalvo-class: PARAM.TXT, line 5: the run counter is '2'; a class is set up from the "
       "PARAM.TXT of its first run (run counter 1)"},
      {29, " 0", "kalvo-class: PARAM.TXT, line 29: the number of herds 0 must be from 1 to 500"},
      {33, " 0,06",
       "kalvo-class: PARAM.TXT, line 33: the calf death rate: '0,06' is read as the two values"},
  };
  for (const auto& c : cases) {
    ClassDir d;
    auto param = lines_of(testing_support::small_class(3, 20, 8));
    if (c.line > 0) param[static_cast<std::size_t>(c.line - 1)] = c.text;
    d.put("PARAM.TXT", testing_support::join_lines(param));
    const auto r = d.run("kalvo-class", c.line == 0 ? "new class --students 2"
                                                    : "new class --students 2 --from PARAM.TXT");
    if (c.message.empty()) {
      ASSERT_EQ(r.status, 0) << r.err;
      EXPECT_EQ(d.get("class/student02/PARAM.TXT"),
                testing_support::read_file(std::string(KALVO_SOURCE_DIR) + "/examples/PARAM.TXT"));
    } else {
      EXPECT_EQ(r.status, 2) << c.line;
      EXPECT_EQ(r.err.substr(0, c.message.size()), c.message) << r.err;
      EXPECT_FALSE(d.has("class/student01")) << c.line;
    }
  }
}

TEST(KalvoClass, CommandLine) {
  ClassDir d;
  const auto help = d.run("kalvo-class", "--help");
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.out.rfind("Usage: kalvo-class new DIR", 0), 0u);
  const auto version = d.run("kalvo-class", "run --version");
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out.rfind("kalvo-class 4.", 0), 0u);
  for (const char* args :
       {"", "fly", "new class --students 0 --from PARAM.TXT",
        "run class --years 1 --strategy worst", "run class --colour", "dashboard"}) {
    const auto r = d.run("kalvo-class", args);
    EXPECT_EQ(r.status, 2) << args;
    EXPECT_NE(r.err.find("Usage: kalvo-class"), std::string::npos) << args;
  }
  EXPECT_TRUE(d.snapshot().empty());
}

}  // namespace
