// The figures the pages take from the tables of the last run's herd report, because no file of
// the saved state keeps them: the PTAs of herd 1's cows and heifers as the last run's
// evaluation gave them and the report prints them (the evaluation's solutions are not saved,
// and CENSUS.SYS has them to two decimals only), and the year's yearling bulls and calves, those
// that died included. A cow's age, calvings and last record come with her row. Each figure is
// the text of its cell, as the report shows it; a dam the report does not list has none.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "server/reports.h"

namespace server {

struct DamFigures {
  std::string age, parity, last_milk;  // a cow's, from the productive summary; a heifer's age
                                       // from her birth date (heifer_ages)
  std::string born;                    // a heifer's birth date, MM/DD/YY
  std::string pta_milk, pta_fat, pta_protein, pta_sc;
};

struct ReportFigures {
  std::map<std::int32_t, DamFigures> cows;     // by ID: the productive and genetic summaries
  std::map<std::int32_t, DamFigures> heifers;  // by ID: the heifers of the yearlings summary
  int yearling_bulls = 0;                      // rows of the yearlings summary's bulls
  int calves = 0;                              // rows of the calves summary
};

// The figures of the herd report read into `tables` (report_tables).
ReportFigures report_figures(const std::vector<ReportTable>& tables);

// Each heifer's age in years to one decimal, as the report gives a cow's: from her birth date to
// the report's virtual date (its title block's "Virtual date:"), both read from `report`, the
// whole report. Without the virtual date the ages stay empty.
void heifer_ages(const std::string& report, ReportFigures& figures);

}  // namespace server
