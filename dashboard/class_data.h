// dashboard/ holds kalvo-dashboard: a class directory's trend and census files read, the figures,
// the self-contained HTML page and the spreadsheet copies. It may use common/ and simulator/setup
// (the reader of PARAM.TXT), nothing else of the simulator.
//
// What the dashboard shows of one class directory, read from the files a run leaves behind:
// PARAM.TXT (course, herd names, how many years have run), EVOL.SYS (one line per herd and
// year) and CENSUS.SYS (the animals alive after the last run).
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "common/exports.h"
#include "common/trend_file.h"

namespace dashboard {

// One CENSUS.SYS line: an animal alive after the last run, as the census's one reader gives it.
using CensusLine = common::CensusLine;

struct ClassData {
  std::filesystem::path dir;
  std::string label;   // the directory's own name, which tells the students apart
  std::string course;  // PARAM.TXT line 1, trailing blanks removed
  int acyear = 0;      // the virtual date of year y lies in acyear + y - 1
  int nherds = 0;
  std::vector<std::string> herd_names;                // [h - 1], trailing blanks removed
  std::vector<std::vector<common::TrendLine>> trend;  // [year - 1][herd - 1], the years run so far
  std::vector<CensusLine> census;
};

// Reads the class directory `dir`. A file that is missing, short or out of range is a Stop
// naming the file (with the directory) and the line.
ClassData read_class(const std::filesystem::path& dir);

// A student directory that could not be read: the directory as it was given, its name (as
// ClassData::label) and the reason, the message that names the file and the line.
struct Unreadable {
  std::filesystem::path dir;
  std::string label;
  std::string reason;
};

// The directories of a course, one per student, each read or found unreadable; both lists keep
// the order in which the directories were given.
struct Course {
  std::vector<ClassData> students;
  std::vector<Unreadable> unreadable;
};

// Reads every directory of `dirs`; one that cannot be read goes to `unreadable` with its reason
// instead of stopping the others.
Course read_course(const std::vector<std::filesystem::path>& dirs);

// The name a directory goes by on the page: its own name ("student07"), also when given as
// "course/student07/" or ".".
std::string directory_label(const std::filesystem::path& dir);

// The lines of EVOL.SYS at `path` (called `name` in messages) for `years` years of `nherds`
// herds, read by the common reader and checked besides for what the page relies on: each line's
// herd number follows the year-major order, counts and percentages lie in their ranges.
std::vector<std::vector<common::TrendLine>> read_trend(const std::filesystem::path& path,
                                                       const std::string& name, int years,
                                                       int nherds);

// Every line of CENSUS.SYS, each checked for its fixed columns by the census's reader and for a
// herd of the class here.
std::vector<CensusLine> read_census(const std::filesystem::path& path, const std::string& name,
                                    int nherds);

}  // namespace dashboard
