// Every input of a later run, damaged as a hand edit, a copy or a disk can damage it: each file
// cut at every line, and each kind of corrupt value (a non-number, NaN, a negative or huge
// count, a parent row that is not earlier, a herd out of range, a row or ID the other files do
// not hold). The run stops with status 2 and a message that names the file and the line, and
// the directory is left exactly as it was; `kalvo --check` reports the same fault in the same
// words. What editors do to a file without damaging it (a byte-order mark, CR line ends, commas,
// blank lines at the end) changes nothing at all.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/class_dir.h"

namespace {

using testing_support::ClassDir;
using testing_support::join_lines;
using testing_support::lines_of;
using testing_support::numbers;
using testing_support::read_file;

using Files = std::map<std::string, std::string>;

// A class of two herds of ten females (two of them young) and six base AI sires after its first
// run, with the decisions for the second: every female mated by kalvo-decisions, and the first
// yearling bull of herd 1 promoted. Built once per test program.
const Files& later_run() {
  static const Files files = [] {
    ClassDir d;
    auto param = lines_of(testing_support::small_class(2, 10, 2));
    param[29] = " 6 20";  // six base AI sires, so that every file stays short
    d.put("PARAM.TXT", join_lines(param));
    EXPECT_EQ(d.run("kalvo").status, 0);
    EXPECT_EQ(d.run("kalvo-decisions", "cycle").status, 0);
    for (const auto& line : lines_of(d.get("SIRES.SYS"))) {
      const auto f = numbers(line.substr(0, 48));
      if (f[0] != 1) continue;
      char text[80];
      std::snprintf(text, sizeof text, "%10d%10ld%10d\r\n%10d%10d%10d\r\n", 1, f[1], 901001, 0, 0,
                    0);
      d.put("YEARLINGS.TXT", text);
      break;
    }
    Files all = d.snapshot();
    for (const char* output : {"COWS.CSV", "CENSUS.SYS", "h001yr01.txt", "Sires01.txt"})
      all.erase(output);
    return all;
  }();
  return files;
}

// The fields of a line, as blanks separate them.
std::vector<std::string> fields(const std::string& line) {
  std::vector<std::string> f;
  std::istringstream in(line);
  for (std::string x; in >> x;) f.push_back(x);
  return f;
}

// `text` with field `field` (1-based) of line `line` (1-based) replaced by `value`; the line is
// written back in free form.
std::string with_field(const std::string& text, int line, int field, const std::string& value) {
  auto lines = lines_of(text);
  auto f = fields(lines.at(line - 1));
  f.at(field - 1) = value;
  std::string joined;
  for (const auto& x : f) joined += " " + x;
  lines[line - 1] = joined;
  return join_lines(lines);
}

// The number on line `line`, field `field` of a file of the fixture.
long number_at(const std::string& file, int line, int field) {
  return std::stol(fields(lines_of(later_run().at(file)).at(line - 1)).at(field - 1));
}

struct Outcome {
  int status = -1;
  std::string err;
};

// Runs kalvo, then kalvo --check, in a directory holding `files`: both must stop with status 2
// and one and the same message, which must start with "kalvo: " and `message`, and leave every
// file as it was.
void expect_refused(const Files& files, const std::string& message) {
  ClassDir d;
  for (const auto& [name, text] : files) d.put(name, text);
  const auto before = d.snapshot();
  const auto run = d.run("kalvo");
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.err.rfind("kalvo: " + message, 0), 0u) << run.err;
  EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << "one line: " << run.err;
  EXPECT_EQ(d.snapshot(), before) << "the run changed the directory";
  const auto check = d.run("kalvo", "--check");
  EXPECT_EQ(check.status, 2);
  EXPECT_EQ(check.err, run.err);
  EXPECT_EQ(check.out, "");
  EXPECT_EQ(d.snapshot(), before) << "the check changed the directory";
}

// Every input file of a later run, cut after each of its lines: the run names the file and the
// first line it could not read.
class CutFile : public testing::TestWithParam<const char*> {};

TEST_P(CutFile, StopsAtTheMissingLine) {
  const std::string name = GetParam();
  const auto lines = lines_of(later_run().at(name));
  for (std::size_t keep = 0; keep < lines.size(); ++keep) {
    SCOPED_TRACE(name + " cut after line " + std::to_string(keep));
    Files files = later_run();
    files[name] = join_lines(std::vector<std::string>(lines.begin(), lines.begin() + keep));
    const std::string line = name + ", line " + std::to_string(keep + 1) + ": ";
    expect_refused(files, name == "MATINGS.TXT" && keep == 0
                              ? line + "the file is empty"
                              : line + "the file ends before all values were read");
  }
}

INSTANTIATE_TEST_SUITE_P(EveryInput, CutFile,
                         testing::Values("PARAM.TXT", "RUN.SYS", "PEDIGREE.SYS", "SIMVAL.SYS",
                                         "SIRES.SYS", "DAMS.SYS", "EVOL.SYS", "EFFECTS.SYS",
                                         "YEARLINGS.TXT", "MATINGS.TXT", "CALVES.SYS",
                                         "RECORDS.SYS"),
                         [](const auto& info) {
                           std::string n = info.param;
                           return n.substr(0, n.find('.'));
                         });

// Every field a run reads, replaced by a word: on the last line of each file, and on the first
// where it is a line of another kind (an AI sire, a cow, a herd header, a promotion, a mating).
struct FieldsRead {
  const char* file;
  int fields;      // the fields read from each line
  int first_line;  // 0: only the last line
  bool whole;      // the fields are whole numbers
};

class NonNumber : public testing::TestWithParam<FieldsRead> {};

TEST_P(NonNumber, InAnyFieldNamesItsLine) {
  const FieldsRead& f = GetParam();
  const int last = static_cast<int>(lines_of(later_run().at(f.file)).size());
  std::vector<int> lines = {last};
  if (f.first_line > 0) lines.insert(lines.begin(), f.first_line);
  for (const int line : lines) {
    for (int field = 1; field <= f.fields; ++field) {
      SCOPED_TRACE(std::string(f.file) + " line " + std::to_string(line) + " field " +
                   std::to_string(field));
      Files files = later_run();
      files[f.file] = with_field(files[f.file], line, field, "12x");
      expect_refused(files, std::string(f.file) + ", line " + std::to_string(line) + ": expected " +
                                (f.whole ? "a whole number" : "a number") + ", found '12x'");
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    EveryInput, NonNumber,
    testing::Values(FieldsRead{"RUN.SYS", 1, 0, true}, FieldsRead{"PEDIGREE.SYS", 14, 0, true},
                    FieldsRead{"SIMVAL.SYS", 8, 0, false}, FieldsRead{"SIRES.SYS", 6, 1, true},
                    FieldsRead{"DAMS.SYS", 8, 1, true}, FieldsRead{"EVOL.SYS", 21, 0, false},
                    FieldsRead{"EFFECTS.SYS", 4, 0, false}, FieldsRead{"YEARLINGS.TXT", 3, 1, true},
                    FieldsRead{"MATINGS.TXT", 3, 2, true}, FieldsRead{"CALVES.SYS", 7, 1, true},
                    FieldsRead{"RECORDS.SYS", 8, 0, true}),
    [](const auto& info) {
      std::string n = info.param.file;
      return n.substr(0, n.find('.'));
    });

// The kinds of corrupt value, each where it does harm.
TEST(CorruptValue, EachKindStopsNamingFileLineAndValue) {
  const Files& base = later_run();
  const long nanim = number_at("RUN.SYS", 3, 1);
  const long nrec = number_at("RUN.SYS", 2, 1);
  const std::string rows = "; it must be from 1 to " + std::to_string(nanim);
  const long yearling = number_at("YEARLINGS.TXT", 1, 2);
  const long mated_cow = number_at("MATINGS.TXT", 2, 3);
  const int last_dam = static_cast<int>(lines_of(base.at("DAMS.SYS")).size());
  const std::string first_calf = "CALVES.SYS, line 3: field ";  // herd 1's first calf
  struct Case {
    const char* file;
    std::function<std::string(const std::string&)> edit;
    std::string message;
  };
  auto set = [](int line, int field, std::string value) {
    return [=](const std::string& text) { return with_field(text, line, field, value); };
  };
  const std::vector<Case> cases = {
      // NaN and infinity in the real fields.
      {"PARAM.TXT", set(33, 1, "NaN"), "PARAM.TXT, line 33: 'NaN' is not a finite number"},
      {"SIMVAL.SYS", set(10, 3, "nan"), "SIMVAL.SYS, line 10: 'nan' is not a finite number"},
      {"EFFECTS.SYS", set(4, 2, "-inf"), "EFFECTS.SYS, line 4: '-inf' is not a finite number"},
      {"EVOL.SYS", set(2, 9, "inf"), "EVOL.SYS, line 2: 'inf' is not a finite number"},
      // Reals that could not be written back in the file's columns.
      {"SIMVAL.SYS", set(10, 1, "1e15"),
       "SIMVAL.SYS, line 10: field 1, a true breeding value, is 1000000000000000; it must be "
       "from -20000 to 20000, so that the lactation records computed from it fit RECORDS.SYS"},
      {"EVOL.SYS", set(1, 3, "-2e11"), "EVOL.SYS, line 1: field 3, a value of the trend, is"},
      // Counts of RUN.SYS: negative, huge, one too low, one too high, a run number no run
      // writes.
      {"RUN.SYS", set(1, 1, "0"),
       "RUN.SYS, line 1: the run number 0 is not that of a later run (2 to 9100)"},
      {"RUN.SYS", set(1, 1, "2147483647"), "RUN.SYS, line 1: the run number 2147483647 is not"},
      {"RUN.SYS", set(3, 1, "-1"), "RUN.SYS, line 3: the number of animal rows is negative (-1)"},
      {"RUN.SYS", set(2, 1, "2000000000"),
       "RUN.SYS, line 2: 2000000000 records exceed the capacity of the record table"},
      {"RUN.SYS", set(3, 1, std::to_string(nanim - 1)),
       "PEDIGREE.SYS, line " + std::to_string(nanim) + ": the file holds more lines than the " +
           std::to_string(nanim - 1) + " that RUN.SYS line 3 announces"},
      {"RUN.SYS", set(3, 1, std::to_string(nanim + 1)),
       "PEDIGREE.SYS, line " + std::to_string(nanim + 1) + ": the file ends"},
      {"RUN.SYS", set(2, 1, std::to_string(nrec - 1)),
       "RECORDS.SYS, line " + std::to_string(nrec) + ": the file holds more lines than the " +
           std::to_string(nrec - 1) + " that RUN.SYS line 2 announces"},
      {"RUN.SYS", [](const std::string& t) { return t + " 7\r\n"; },
       "RUN.SYS, line 7: the file holds more lines than the 6"},
      {"CALVES.SYS", set(1, 1, "-1"),
       "CALVES.SYS, line 1: field 1, the herd's number of calves, is -1"},
      {"CALVES.SYS", set(1, 1, "2000000000"),
       "CALVES.SYS, line 1: field 1, the herd's number of calves, is 2000000000"},
      // Parents that are not earlier rows, rows beyond the table, rows of 0.
      {"PEDIGREE.SYS", set(10, 6, "10"),
       "PEDIGREE.SYS, line 10: field 6, the sire's animal row, is 10; it must be from 0 to 9"},
      {"PEDIGREE.SYS", set(10, 7, "-1"),
       "PEDIGREE.SYS, line 10: field 7, the dam's animal row, is -1; it must be from 0 to 9"},
      {"SIRES.SYS", set(1, 3, "0"),
       "SIRES.SYS, line 1: field 3, the AI sire's animal row, is 0" + rows},
      {"SIRES.SYS", set(7, 4, std::to_string(nanim + 1)),
       "SIRES.SYS, line 7: field 4, the yearling's dam's animal row, is " +
           std::to_string(nanim + 1) + rows},
      {"DAMS.SYS", set(last_dam, 5, "0"),
       "DAMS.SYS, line " + std::to_string(last_dam) +
           ": field 5, the heifer's dam's animal row, is 0" + rows},
      {"DAMS.SYS", set(1, 2, std::to_string(nanim + 5)),
       "DAMS.SYS, line 1: field 2, the cow's animal row, is " + std::to_string(nanim + 5) + rows},
      {"CALVES.SYS", set(3, 2, "0"), first_calf + "2, the calf's dam's animal row, is 0" + rows},
      {"CALVES.SYS", set(3, 1, std::to_string(nanim + 1)),
       first_calf + "1, the calf's sire's animal row, is " + std::to_string(nanim + 1) + rows},
      {"RECORDS.SYS", set(1, 1, "0"), "RECORDS.SYS, line 1: field 1, the cow's animal row, is 0"},
      {"RECORDS.SYS", set(nrec, 1, "1"),
       "RECORDS.SYS, line " + std::to_string(nrec) + ": field 1, the cow's animal row, is 1"},
      // Herds out of range.
      {"PEDIGREE.SYS", set(10, 1, "999"),
       "PEDIGREE.SYS, line 10: field 1, the herd, is 999; it must be from 0 to 2"},
      {"SIRES.SYS", set(7, 1, "0"), "SIRES.SYS, line 7: field 1, the yearling bull's herd, is 0"},
      {"DAMS.SYS", set(1, 1, "3"), "DAMS.SYS, line 1: field 1, the herd, is 3"},
      {"RECORDS.SYS", set(1, 2, "3"), "RECORDS.SYS, line 1: field 2, the herd, is 3"},
      {"YEARLINGS.TXT", set(1, 1, "9"),
       "YEARLINGS.TXT, line 1: herd 9 is not a herd of this class"},
      {"MATINGS.TXT", set(2, 1, "-1"), "MATINGS.TXT, line 2: herd -1 is not a herd of this class"},
      // Dates and genotype codes.
      {"PEDIGREE.SYS", set(10, 11, "-5"), "PEDIGREE.SYS, line 10: field 11, the birth date, is -5"},
      {"PEDIGREE.SYS", set(10, 8, "0"),
       "PEDIGREE.SYS, line 10: field 8, the genotype of marker gene 1, is 0; it must be from 1 to "
       "3"},
      {"DAMS.SYS", set(last_dam, 8, "-13000"),
       "DAMS.SYS, line " + std::to_string(last_dam) + ": field 8, the birth date, is -13000"},
      {"DAMS.SYS", set(last_dam, 7, "-1"),
       "DAMS.SYS, line " + std::to_string(last_dam) +
           ": field 7, the genotype of marker gene 2, is -1"},
      {"CALVES.SYS", set(3, 7, "-1"), first_calf + "7, the birth date, is -1"},
      {"CALVES.SYS", set(3, 5, "4"), first_calf + "5, the genotype of marker gene 1, is 4"},
      {"RECORDS.SYS", set(1, 3, "9"),
       "RECORDS.SYS, line 1: field 3, the herd-year of the record, "
       "is 9; it must be from 1 to 2"},
      // What the other files hold: an ID that is not the row's, a yearling promoted twice, a
      // new AI-sire ID of -1 or one already taken, a female mated on two lines.
      {"SIRES.SYS", set(1, 2, "900002"), "SIRES.SYS, line 1: field 2, the AI sire's ID, is 900002"},
      {"YEARLINGS.TXT", [](const std::string& t) { return lines_of(t)[0] + "\r\n" + t; },
       "YEARLINGS.TXT, lines 1 and 2: yearling bull " + std::to_string(yearling) +
           " of herd 1 is promoted on both lines"},
      {"YEARLINGS.TXT", set(1, 3, "-1"),
       "YEARLINGS.TXT, line 1: field 3, the new AI-sire ID, is -1"},
      {"YEARLINGS.TXT", set(1, 3, "900003"),
       "YEARLINGS.TXT, line 1: the new AI-sire ID 900003 is already the ID of an AI sire"},
      {"MATINGS.TXT",
       [](const std::string& t) {
         auto l = lines_of(t);
         l.insert(l.begin() + 2, l[1]);
         return join_lines(l);
       },
       "MATINGS.TXT, lines 2 and 3: cow " + std::to_string(mated_cow) +
           " of herd 1 is mated on both lines"},
      // A file saved as UTF-16.
      {"MATINGS.TXT",
       [](const std::string& t) {
         std::string u = "\xFF\xFE";
         for (char c : t) u += std::string(1, c) + '\0';
         return u;
       },
       "MATINGS.TXT: the file is saved as UTF-16 (Unicode) text"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    Files files = base;
    files[c.file] = c.edit(files[c.file]);
    ASSERT_NE(files[c.file], base.at(c.file));
    expect_refused(files, c.message);
  }
}

// A run killed while it put its files in place leaves its journal; the next run completes the
// commit before it reads anything, which a check, writing nothing, cannot do: it says so.
TEST(InterruptedCommit, IsReportedByTheCheck) {
  ClassDir d;
  for (const auto& [name, text] : later_run()) d.put(name, text);
  d.put(".kalvo-journal", "kalvo journal 1\r\n");
  const auto before = d.snapshot();
  const auto check = d.run("kalvo", "--check");
  EXPECT_EQ(check.status, 2);
  EXPECT_EQ(check.err,
            "kalvo: .kalvo-journal: an interrupted run's files are not all in place yet; the next "
            "run of kalvo puts them in place before it reads anything\n");
  EXPECT_EQ(d.snapshot(), before);
}

// What editors do to a text file without changing a value: the run goes exactly as before.
TEST(HarmlessEdits, ChangeNothing) {
  auto run = [](const Files& files) {
    ClassDir d;
    for (const auto& [name, text] : files) d.put(name, text);
    const auto check = d.run("kalvo", "--check");
    EXPECT_EQ(check.status, 0) << check.err;
    EXPECT_EQ(check.out, "kalvo: the files of the class are in order for run 2\n");
    const auto r = d.run("kalvo");
    EXPECT_EQ(r.status, 0) << r.err;
    return d.snapshot();
  };
  const Files& base = later_run();
  const auto expected = run(base);
  auto cr_only = [](const std::string& t) {
    std::string s;
    for (const auto& l : lines_of(t)) s += l + "\r";
    return s;
  };
  auto lf_only = [](const std::string& t) {
    std::string s;
    for (const auto& l : lines_of(t)) s += l + "\n";
    return s;
  };
  const struct {
    const char* file;
    std::function<std::string(const std::string&)> edit;
  } edits[] = {
      {"PARAM.TXT", [](const std::string& t) { return "\xEF\xBB\xBF" + t; }},
      {"MATINGS.TXT", cr_only},
      {"PEDIGREE.SYS", cr_only},
      {"DAMS.SYS", lf_only},
      {"RECORDS.SYS", [](const std::string& t) { return t + "\r\n  \r\n"; }},
      {"RUN.SYS",
       [](const std::string& t) {
         std::string s = t;
         for (char& c : s)
           if (c == ' ') c = ',';
         return s;
       }},
  };
  for (const auto& e : edits) {
    SCOPED_TRACE(e.file);
    Files files = base;
    files[e.file] = e.edit(files[e.file]);
    EXPECT_EQ(run(files), expected);
  }
}

}  // namespace
