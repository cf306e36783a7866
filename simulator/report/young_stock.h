// The young-stock sections of the herd report: the yearlings (calf1, last run's calves and this
// run's older calves) and the young calves (calf2), each with pedigree, birth date, status,
// parent-average transmitting abilities and their reliability, marker alleles and inbreeding.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "common/files.h"
#include "simulator/herd/database.h"
#include "simulator/report/exports.h"
#include "simulator/report/report_lines.h"
#include "simulator/setup/context.h"

namespace report {

enum class YoungStock { kYearlings, kCalves };

// One young animal's line, computed before it is printed.
struct YoungAnimal {
  std::int64_t number = 0;
  std::int64_t sire = 0;
  std::int64_t dam = 0;
  Grandparents grandparents;
  setup::DateDigits birth{};
  bool male = false;
  bool alive = true;
  std::string_view status;  // "  DIED  " or eight blanks
  double milk = 0;          // parent-average PTA milk, not truncated (the average adds it so)
  TransmittingAbility transmitting;  // parent averages, own alleles and inbreeding
};

// The animal at row r of `table` (calf1 or calf2), numbered `number`, the young stock's
// `young_row`-th (yearlings first), whose inbreeding the relationship pass left in `young_diag`.
YoungAnimal young_animal(const herd::Database& db, const herd::CalfTable& table, int r,
                         std::int64_t number, int young_row);
std::string young_animal_row(const YoungAnimal& a);

// The census line of a living yearling of herd h.
CensusLine yearling_census(const YoungAnimal& a, int iyear, int h);

// The section for herd h: prints when `report` is given (herd 1); the yearlings' walk also
// writes the export lines of the living yearlings of every herd.
void young_stock_summary(const herd::Database& db, const setup::Context& ctx, int h,
                         YoungStock kind, common::LineWriter* report, Exports& exports);

}  // namespace report
