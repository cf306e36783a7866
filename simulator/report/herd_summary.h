// The summary of a herd's cows that the report makes for itself while it walks them: the sums,
// then the averages, of their latest complete records and of their breeding values over all cows,
// over the heifers and over the cows that have calved, with the marker alleles and inbreeding of
// all of them and each cow's calvings. The cows' summary fills it, the genetic summary prints
// its averages and calvings, and the herd's trend line is computed from it.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "simulator/herd/database.h"
#include "simulator/setup/traits.h"

namespace report {

// One group of a herd's cows: sums while the cows are added, averages once average() is done.
struct GroupSummary {
  // Trait t (1..4) at [t] of the latest complete records of the cows that have one, and of the
  // solutions of every cow; after averaging, traits 2 to 4 in percent and SC units.
  std::array<double, setup::kTraits + 1> records{};
  std::array<double, setup::kTraits + 1> solutions{};
  double recorded = 0;  // cows with a complete record
  double cows = 0;      // cows added

  // Adds cow c of `db`; `last` is the rec row of her last complete record, 0 when none.
  void add(const herd::Database& db, int c, int last);
  // Turns the sums into averages (0 for an empty group).
  void average();
};

struct HerdSummary {
  GroupSummary all;      // every cow listed for the herd, those that left included
  GroupSummary heifers;  // those that have not calved (age class 0)
  GroupSummary cows;     // those that have calved
  // Over every cow: copies of allele 1 of marker genes 1 and 2, and the sum of her inbreeding
  // coefficients.
  double gene1_copies = 0;
  double gene2_copies = 0;
  double inbreeding = 0;
  // The calvings of cow k of the herd's cow index, at [k - 1].
  std::vector<std::int64_t> calvings;

  // Adds cow c to her groups; `last` is the rec row of her last complete record (0 when none).
  void add(const herd::Database& db, int c, int last);
  // Turns every group's sums into averages.
  void average();
};

}  // namespace report
