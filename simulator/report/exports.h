// The two exports of a run for the course: COWS.CSV, one line per female that stays in a herd
// for the next run, and CENSUS.SYS, one line per living cow, living yearling and AI sire.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "common/fields.h"
#include "common/files.h"
#include "simulator/herd/database.h"

namespace report {

// One CENSUS.SYS line: identification, sex, parents, transmitting abilities, marker alleles.
struct CensusLine {
  std::int64_t cohort = 0;
  std::int64_t herd = 0;
  std::int64_t number = 0;
  bool male = false;
  std::int64_t sire = 0;  // numbers of the parents, 0 when unknown
  std::int64_t dam = 0;
  std::int64_t milk = 0;  // PTA milk, kg, truncated
  double fat = 0;         // PTA fat %, protein %, SC
  double prot = 0;
  double sc = 0;
  std::array<std::int64_t, 4> alleles{};  // KCN, KCN, BLG, BLG
};

// The layout of a CENSUS.SYS line of a female or a male. The file is read by its columns, so
// a value may fill them.
const common::StateLayout& census_layout(bool male);
std::string census_text(const CensusLine& c);
// Writes the line of `c` to `out`, each value checked against census_layout().
void write_census_line(common::LineWriter& out, const CensusLine& c);

// The census line of animal row a from its own row and evaluation (a cow or an AI sire); only
// the cohort and the sex differ between the two writers.
CensusLine own_census(const herd::Database& db, int a, std::int64_t cohort, bool male);
// herd, animal number and the next run's number, comma-separated.
std::string cows_csv_text(std::int64_t herd, std::int64_t number, std::int64_t next_year);

// The two open export files.
struct Exports {
  common::LineWriter& census;
  common::LineWriter& cows;
  void census_line(const CensusLine& c) { write_census_line(census, c); }
  void cows_line(std::int64_t herd, std::int64_t number, std::int64_t next_year) {
    cows.line(cows_csv_text(herd, number, next_year));
  }
};

}  // namespace report
