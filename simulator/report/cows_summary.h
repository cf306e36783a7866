// The cows' productive and reproductive summary: each cow's birth, age, calvings, services per
// conception, days open, last and average completed lactations and current status, and the
// herd's summary that the later sections and the trend line read.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/files.h"
#include "simulator/herd/database.h"
#include "simulator/report/exports.h"
#include "simulator/report/herd_summary.h"
#include "simulator/report/report_lines.h"
#include "simulator/setup/context.h"

namespace report {

// First row in rec of each cow's block of lactation records (a cow's records are consecutive).
class RecordIndex {
 public:
  explicit RecordIndex(const herd::Database& db);
  // 0 when the cow has no record.
  int first(int cow) const;

 private:
  std::vector<int> first_;
};

inline constexpr std::string_view kOpen = "  OPEN  ";
inline constexpr std::string_view kPregnant = "PREGNANT";

// One cow's line of the summary, computed before it is printed.
struct CowProduction {
  std::int64_t number = 0;
  setup::DateDigits birth{};
  double age = 0;       // years at the virtual date
  std::int64_t nc = 0;  // calvings, a running lactation included
  double ai = 0;        // services per conception
  double open = 0;      // days open
  std::optional<setup::DateDigits> last_calving;
  int last = 0;  // rec row of her last completed lactation, 0 when none
  std::int64_t last_milk = 0;
  double last_fat = 0;
  std::int64_t last_fat_kg = 0;
  double last_prot = 0;
  std::int64_t last_prot_kg = 0;
  double last_sc = 0;
  std::int64_t nr = 0;  // completed lactations
  double avg_milk = 0;
  double avg_fat = 0;
  double avg_fat_kg = 0;
  double avg_prot = 0;
  double avg_prot_kg = 0;
  double avg_sc = 0;
  std::string_view status = kOpen;
  setup::DateDigits status_date{};
  bool undated = false;           // DIED without a disposal date: eight blanks stand for the date
  std::int64_t service_sire = 0;  // number of the sire of her pregnancy (PREGNANT only)
};

// Computes cow c's line; `first_record` is her first rec row (0 when none).
CowProduction cow_production(const herd::Database& db, int vdate, int c, int first_record);

// The cow's report row, in the layout of her kind (with or without a last calving date,
// pregnant or not).
std::string cow_production_row(const CowProduction& p);

// The section for herd h: computes every cow, writes the export lines of the cows still in the
// herd, and prints when `report` is given (herd 1). Returns the herd's summary, averaged, with
// every cow's calvings.
HerdSummary cows_summary(const herd::Database& db, const setup::Context& ctx, int h,
                         const RecordIndex& records, common::LineWriter* report, Exports& exports);

}  // namespace report
