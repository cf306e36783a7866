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

// The lines of the course file: "student,rank,years,gain_milk_kg_per_year,..." then one line
// per student and year with the ranking's figures of the student and herd 1's trend line of
// that year; students in ranking order.
std::vector<std::string> course_csv(const std::vector<ClassData>& students);

// Writes both files into the class directory through one staged commit.
void write_spreadsheets(const ClassData& c);

}  // namespace dashboard
