// The genetic summary of a herd's cows: pedigree up to the grandparents, relatives in the
// animal table, transmitting abilities with their reliability, marker alleles and inbreeding.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/files.h"
#include "simulator/herd/database.h"
#include "simulator/report/herd_summary.h"
#include "simulator/report/report_lines.h"

namespace report {

// How many animals of rows 1..nanim have a given row as sire, and as dam.
class ProgenyCounts {
 public:
  explicit ProgenyCounts(const herd::Database& db);
  std::int64_t as_sire(int row) const { return count(sire_, row); }
  std::int64_t as_dam(int row) const { return count(dam_, row); }

 private:
  static std::int64_t count(const std::vector<std::int64_t>& v, int row);
  std::vector<std::int64_t> sire_;
  std::vector<std::int64_t> dam_;
};

// One cow's line of the genetic summary, computed before it is printed.
struct CowPedigree {
  std::int64_t number = 0;
  std::int64_t sire = 0;
  std::int64_t dam = 0;
  Grandparents grandparents;
  std::int64_t calvings = 0;  // from the productive summary
  std::int64_t dm = 0;        // her progeny
  std::int64_t ps = 0;        // other progeny of her sire
  std::int64_t ms = 0;        // other progeny of her dam
  std::string_view status;    // "  DIED  " or eight blanks
  std::int64_t milk = 0;      // PTA milk, truncated
  TransmittingAbility transmitting;
};

// Cow c's line; `calvings` is what the productive summary counted for her.
CowPedigree cow_pedigree(const herd::Database& db, const ProgenyCounts& counts, int c,
                         std::int64_t calvings);
std::string cow_pedigree_row(const CowPedigree& p);

// The section for herd h, printed into `report` (the herd report of herd 1), with the cows'
// calvings and the averages of the herd's summary that the productive summary made.
void genetic_summary(const herd::Database& db, int h, const ProgenyCounts& counts,
                     const HerdSummary& summary, common::LineWriter& report);

}  // namespace report
