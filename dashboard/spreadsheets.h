// Spreadsheet copies of a class's trend and census files: EVOL.csv and CENSUS.csv, with a header
// row naming every column, written beside the fixed-column files (which stay as they are).
#pragma once

#include <string>
#include <vector>

#include "dashboard/class_data.h"

namespace dashboard {

// The lines of EVOL.csv: "year,herd,cows,milk_kg,..." then one line per year and herd.
std::vector<std::string> trend_csv(const ClassData& c);
// The lines of CENSUS.csv: "cohort,herd,animal,sex,..." then one line per animal.
std::vector<std::string> census_csv(const ClassData& c);

// A student of a course served on the web (kalvo-server), for the course file: the class
// directory she manages (an index into the course's classes; a team's members share one), her
// name, login and team, and per year from year 1 where the decisions that made the year came
// from ("own", "default: ...", "" for the first year, which no decisions made) and when they
// were submitted ("" for none).
struct CourseStudent {
  std::size_t class_index = 0;
  std::string name, login, team;
  std::vector<std::string> decisions, submitted;  // [year - 1]
};

// The lines of the course file: "student,rank,years,gain_milk_kg_per_year,..." then one line
// per student and year with the ranking's figures of the student (her rank in standard
// competition ranking: equal gains, equal ranks) and herd 1's trend line of that year; students
// in ranking order. With `roster`, a line per roster student and year (a team's members each
// with their directory's figures), with the course's columns name, login, team, decisions and
// submitted_at after the others.
std::vector<std::string> course_csv(const std::vector<ClassData>& students,
                                    const std::vector<CourseStudent>* roster = nullptr);

// The course file's text: UTF-8 with a byte-order mark, so that a spreadsheet reads its
// accents, and CR LF line ends.
std::string course_csv_text(const std::vector<std::string>& lines);

// Writes both files into the class directory through one staged commit.
void write_spreadsheets(const ClassData& c);

}  // namespace dashboard
