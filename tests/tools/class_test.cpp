// kalvo-class, the instructor's driver: a class set up from one PARAM.TXT, run for a few years
// with one job and with two jobs (GNU parallel) to byte-identical directories, and a damaged
// student directory reported by name while the others go on.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <initializer_list>
#include <map>
#include <sstream>
#include <string>
#include <vector>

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

  // The course's spreadsheet: a header, then each student's three years in order.
  const auto csv = serial.run("kalvo-class", "dashboard class --csv-course course.csv");
  ASSERT_EQ(csv.status, 0) << csv.err;
  std::vector<std::string> rows;
  {
    const std::string text = serial.get("course.csv");
    ASSERT_EQ(text.rfind("\xEF\xBB\xBF", 0), 0u);  // the byte-order mark
    std::istringstream in(text.substr(3));
    for (std::string row; std::getline(in, row);) {
      if (!row.empty() && row.back() == '\r') row.pop_back();
      rows.push_back(row);
    }
  }
  ASSERT_EQ(rows.size(), 1u + 3 * 3);
  EXPECT_EQ(rows[0].rfind("student,rank,years,", 0), 0u) << rows[0];
  std::map<std::string, std::string> years;  // student: the year fields of her lines in order
  for (std::size_t k = 1; k < rows.size(); ++k) {
    std::vector<std::string> f;
    std::istringstream fields(rows[k]);
    for (std::string x; std::getline(fields, x, ',');) f.push_back(x);
    ASSERT_GT(f.size(), 6u) << rows[k];
    EXPECT_EQ(f[2], "3") << rows[k];
    years[f[0]] += f[5];
  }
  EXPECT_EQ(years, (std::map<std::string, std::string>{
                       {"student01", "123"}, {"student02", "123"}, {"student03", "123"}}));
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

// Six years of the example class in which the student hands in herd 1's matings every year
// (herd 1's lines only, as matings writes them, here with commas and LF line ends). A kalvo
// placed beside a copy of the driver keeps a copy of every MATINGS.TXT it is given. With
// --other-herds the student's lines reach kalvo byte for byte, followed by the other herds'
// matings of all their dams (cows and heifers), and herds 2-10 keep at least 80 % of their
// first year's cows; without it the file is the student's and those herds shrink.
TEST(KalvoClass, OtherHerdsKeepTheirSizeAndHerdOneItsLines) {
  for (const bool other : {true, false}) {
    ClassDir d;
    d.use_example();
    const auto bin = d.path() / "bin";
    std::filesystem::create_directories(bin);
    std::filesystem::copy_file(std::string(KALVO_BINARY_DIR) + "/kalvo-class", bin / "kalvo-class");
    std::filesystem::create_symlink(std::string(KALVO_BINARY_DIR) + "/kalvo-decisions",
                                    bin / "kalvo-decisions");
    d.put("bin/kalvo",
          "#!/bin/sh\n"
          "[ ! -f MATINGS.TXT ] || cp MATINGS.TXT \"../seen$(awk 'NR == 1 { print $1 + 0 }' "
          "RUN.SYS).txt\"\n"
          "exec '" +
              std::string(KALVO_BINARY_DIR) + "/kalvo'\n");
    std::filesystem::permissions(bin / "kalvo", std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add);
    auto driver = [&](const std::string& args) {
      const std::string cmd =
          "cd '" + d.path().string() + "' && bin/kalvo-class " + args + " >/dev/null 2>driver.err";
      EXPECT_EQ(std::system(cmd.c_str()), 0) << d.get("driver.err");
    };
    driver("new class --students 1 --from PARAM.TXT");
    const std::string option = other ? " --other-herds" : "";
    driver("run class --years 1 --strategy best" + option);
    const std::string dir = "class/student01/";
    for (int year = 2; year <= 6; ++year) {
      // The student's decisions: herd 1's cows and heifers, the AI sires in turn.
      std::vector<long> sires;
      for (const std::string& line : lines_of(d.get(dir + "SIRES.SYS")))
        if (numbers(line).at(1) > 9000) sires.push_back(numbers(line)[1]);
      std::map<long, std::vector<long>> dams;
      for (const std::string& line : lines_of(d.get(dir + "DAMS.SYS")))
        dams[numbers(line).at(0)].push_back(numbers(line).at(2));
      std::string student = "Herd,Bull,Cow\n";
      for (std::size_t i = 0; i < dams[1].size(); ++i)
        student += "1," + std::to_string(sires[i % sires.size()]) + ", " +
                   std::to_string(dams[1][i]) + "\n";
      d.put(dir + "MATINGS.TXT", student + "0,0,0\n");
      d.put(dir + "YEARLINGS.TXT", " 0 0 0\r\n");
      driver("run class --years 1 --strategy best" + option);

      const std::string seen = d.get("class/seen" + std::to_string(year) + ".txt");
      if (!other) {
        EXPECT_EQ(seen, student + "0,0,0\n");
        continue;
      }
      ASSERT_EQ(seen.substr(0, student.size()), student) << "year " << year;
      ASSERT_EQ(seen.substr(seen.size() - 6), "0,0,0\n");
      // Between them, CR LF lines mating every dam of herds 2-10, herd by herd, to AI sires.
      const auto added =
          testing_support::lines_of(seen.substr(student.size(), seen.size() - 6 - student.size()));
      std::map<long, std::vector<long>> mated;
      long last_herd = 2;
      for (const std::string& line : added) {
        const auto v = numbers(line);
        ASSERT_EQ(v.size(), 3u) << line;
        EXPECT_GE(v[0], last_herd) << line;
        last_herd = v[0];
        EXPECT_NE(std::find(sires.begin(), sires.end(), v[1]), sires.end()) << line;
        mated[v[0]].push_back(v[2]);
      }
      EXPECT_EQ(seen.substr(student.size()).find("\r\n"),
                seen.substr(student.size()).find('\n') - 1);
      dams.erase(1);
      for (auto& [h, ids] : dams)
        if (ids.size() > 99) ids.resize(99);
      EXPECT_EQ(mated, dams) << "year " << year;
    }
    const auto evol = lines_of(d.get(dir + "EVOL.SYS"));
    ASSERT_EQ(evol.size(), 60u);
    for (std::size_t h = 1; h < 10; ++h) {
      const double first = std::stod(evol[h].substr(15, 15));
      const double last = std::stod(evol[50 + h].substr(15, 15));
      if (other) {
        EXPECT_GE(last, 0.8 * first) << "herd " << h + 1;
      } else {
        EXPECT_LT(last, 0.8 * first) << "herd " << h + 1;
      }
    }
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

// `program` answers --help and --version (after `verb`) and refuses each of `wrong` with its
// usage and exit status 2, touching no file.
void expect_command_line(const std::string& program, const std::string& verb,
                         std::initializer_list<const char*> wrong) {
  ClassDir d;
  const auto help = d.run(program, "--help");
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.out.rfind("Usage: " + program + " ", 0), 0u) << help.out;
  const auto version = d.run(program, verb + " --version");
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out.rfind(program + " 4.", 0), 0u);
  for (const char* args : wrong) {
    const auto r = d.run(program, args);
    EXPECT_EQ(r.status, 2) << args;
    EXPECT_NE(r.err.find("Usage: " + program), std::string::npos) << args;
  }
  EXPECT_TRUE(d.snapshot().empty()) << program;
}

TEST(KalvoClass, CommandLine) {
  expect_command_line(
      "kalvo-class", "run",
      {"", "fly", "new class --students 0 --from PARAM.TXT", "run class --years 1 --strategy worst",
       "run class --colour", "dashboard", "dashboard class --csv --csv-course course.csv",
       "dashboard class -o a --csv-course b",
       "run class --years 1 --strategy best --other-herds=worst",
       "run class --years 1 --strategy best --slurm --jobs 2",
       "run class --years 1 --strategy best --slurm --task 1",
       "run class --years 1 --strategy best --slurm --sshloginfile nodes.txt"});
}

// kalvo-slurm answers and refuses without Slurm; a job's folder is made only for a list that
// holds directories, and only folders of its own records are read as a job.
TEST(KalvoSlurm, CommandLine) {
  expect_command_line("kalvo-slurm", "states",
                      {"", "fly", "submit job --list dirs.txt", "submit --list dirs.txt -- true",
                       "submit job -- true", "submit job --list dirs.txt --name 'a b' -- true",
                       "submit job --list dirs.txt --colour -- true", "states", "states a b",
                       "wait", "cancel a b"});
  ClassDir d;
  // Refusals of what is named: the message says what is wrong with it, and nothing is made.
  std::filesystem::create_directory(d.path() / "a");
  d.put("dirs.txt", "a\nb\n");
  d.put("empty.txt", "\n");
  const struct {
    std::string args, message;
  } cases[] = {
      {"submit job --list missing.txt -- true",
       "kalvo-slurm: missing.txt: the file does not exist or cannot be read\n"},
      {"submit job --list dirs.txt -- true",
       "kalvo-slurm: dirs.txt, line 2: 'b' is not a directory\n"},
      {"submit job --list empty.txt -- true", "kalvo-slurm: empty.txt: no directory listed\n"},
      {"states a", "kalvo-slurm: a: not the records of a job that kalvo-slurm submitted\n"},
      {"wait nothing", "kalvo-slurm: nothing: no such folder\n"},
  };
  for (const auto& c : cases) {
    const auto r = d.run("kalvo-slurm", c.args);
    EXPECT_EQ(r.status, 2) << c.args;
    EXPECT_EQ(r.err, c.message) << c.args;
    EXPECT_FALSE(d.has("job")) << c.args;
  }
}

}  // namespace
