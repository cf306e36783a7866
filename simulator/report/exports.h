// The two exports of a run for the course: COWS.CSV, one line per female that stays in a herd
// for the next run, and CENSUS.SYS, one line per living cow, living yearling and AI sire.
#pragma once

#include <cstdint>

#include "common/exports.h"
#include "common/files.h"
#include "simulator/herd/database.h"
#include "simulator/report/report_lines.h"

namespace report {

// One CENSUS.SYS line, in the layout of the export files (common/exports.h).
using CensusLine = common::CensusLine;

// The census line of animal row a from its own row and evaluation (a cow or an AI sire); only
// the cohort and the sex differ between the two writers.
CensusLine own_census(const herd::Database& db, int a, std::int64_t cohort, bool male);

// Sets the census line's PTAs and marker alleles to a report row's: its PTA milk, truncated, and
// its transmitting ability.
void set_census_abilities(CensusLine& line, std::int64_t milk, const TransmittingAbility& t);

// The two open export files.
struct Exports {
  common::LineWriter& census;
  common::LineWriter& cows;
  void census_line(const CensusLine& c) { common::write_census_line(census, c); }
  void cows_line(std::int64_t herd, std::int64_t number, std::int64_t next_year) {
    cows.line(common::cows_csv_text(herd, number, next_year));
  }
};

}  // namespace report
