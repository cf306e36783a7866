// The sires report: every AI sire of the animal table (any number above 9000) with pedigree,
// recorded daughters, transmitting abilities, reliability, marker alleles and inbreeding; it is
// written together with the rewrite of EVOL.SYS.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "common/files.h"
#include "common/trend_file.h"
#include "simulator/herd/database.h"
#include "simulator/report/exports.h"
#include "simulator/report/report_lines.h"
#include "simulator/setup/context.h"

namespace report {

// One bull's row, computed before it is printed.
struct SireSummary {
  std::int64_t number = 0;
  bool proven = false;  // more recorded daughters than ndpro: flagged " D "
  std::int64_t sire = 0;
  std::int64_t dam = 0;  // 0 also when the sire is not recorded
  std::int64_t herd = 0;
  Grandparents grandparents;
  std::int64_t daughters = 0;
  double records_per_daughter = 0;
  std::int64_t milk = 0;  // PTA milk, truncated; parent average for a bull promoted this run
  TransmittingAbility transmitting;  // PTAs likewise parent averages for a promoted bull
};

// The bull at animal row a; a row above db.nanim0 is a yearling promoted in this run, shown
// with its parent average.
SireSummary sire_summary(const herd::Database& db, int ndpro, int a);
std::string sire_row(const SireSummary& s);
// The bull's census line, always with its own evaluation.
CensusLine sire_census(const herd::Database& db, int a);

// Writes the sires report with its census lines, and rewrites EVOL.SYS: the earlier years' lines
// of db.trend as they were read, then `this_year`, the line of every herd for this year.
void write_sires_and_trend(const herd::Database& db, const setup::Context& ctx,
                           const std::vector<common::TrendLine>& this_year, common::Staging& out,
                           Exports& exports);

}  // namespace report
