/*
 * Holds each row's parents and builds every animal's progeny list from them. The constructor and
 * add_rows both end by rebuilding the lists from scratch. read_pedigree loads parents from the
 * animal table and checks them. add_rows checks every new row before appending any.
 */
#include "simulator/genetics/pedigree.h"

#include <algorithm>
#include <string>
#include <utility>

#include "common/errors.h"

namespace genetics {

Pedigree::Pedigree(std::vector<int> sire, std::vector<int> dam)
    : sire_(std::move(sire)), dam_(std::move(dam)) {
  // Index 0 stands for an unknown parent, so an empty sire list still gets that entry and size()
  // is 0 rather than -1.
  if (sire_.empty()) sire_.assign(1, 0);
  // A dam list of another length is cut, or padded with unknown dams, to match the sires.
  if (dam_.size() != sire_.size()) dam_.resize(sire_.size(), 0);
  list_progeny();
}

void Pedigree::list_progeny() {
  const int n = size();
  // Counting sort into one array: kid_start_[a + 1] first counts a's progeny, then the prefix sums
  // turn it into the end of a's run. With n = 3 and row 3 of sire 1 and dam 2, the counts
  // [0,0,1,1,0] sum to [0,0,1,2,2], so progeny(1) and progeny(2) are both {3}.
  kid_start_.assign(static_cast<std::size_t>(n) + 2, 0);
  for (int k = 1; k <= n; ++k) {
    if (sire_[k] > 0) ++kid_start_[sire_[k] + 1];
    // A calf whose dam is also its sire is counted once, so it appears once in that parent's list.
    if (dam_[k] > 0 && dam_[k] != sire_[k]) ++kid_start_[dam_[k] + 1];
  }
  for (int a = 1; a <= n; ++a) kid_start_[a + 1] += kid_start_[a];
  kids_.resize(static_cast<std::size_t>(kid_start_[n + 1]));
  std::vector<int> fill(kid_start_.begin(), kid_start_.end() - 1);
  // Rows are placed in increasing k, so each list comes out in increasing row order.
  for (int k = 1; k <= n; ++k) {
    if (sire_[k] > 0) kids_[fill[sire_[k]]++] = k;
    if (dam_[k] > 0 && dam_[k] != sire_[k]) kids_[fill[dam_[k]]++] = k;
  }
}

Pedigree read_pedigree(const herd::Database& db, int n) {
  std::vector<int> sire(static_cast<std::size_t>(std::max(n, 0)) + 1, 0);
  std::vector<int> dam(sire.size(), 0);
  for (int k = 1; k <= n; ++k) {
    const int s = db.dat.get(k, herd::kSire);
    const int d = db.dat.get(k, herd::kDam);
    if (s < 0 || s >= k || d < 0 || d >= k)
      common::internal_error("the animal table lists a parent of animal row " + std::to_string(k) +
                             " that does not lie in an earlier row");
    sire[k] = s;
    dam[k] = d;
  }
  return Pedigree(std::move(sire), std::move(dam));
}

void Pedigree::add_rows(const std::vector<int>& sire, const std::vector<int>& dam) {
  const int first = size() + 1;
  // Every new row is checked before any is appended, so a failing row leaves the pedigree
  // unchanged.
  for (std::size_t j = 0; j < sire.size(); ++j) {
    const int k = first + static_cast<int>(j);
    if (sire[j] < 0 || sire[j] >= k || dam[j] < 0 || dam[j] >= k)
      common::internal_error("the pedigree's row " + std::to_string(k) +
                             " (young stock) names parent rows " + std::to_string(sire[j]) +
                             " and " + std::to_string(dam[j]) +
                             ", which do not both lie in earlier rows");
  }
  if (sire.empty()) return;
  sire_.insert(sire_.end(), sire.begin(), sire.end());
  dam_.insert(dam_.end(), dam.begin(), dam.end());
  list_progeny();
}

}  // namespace genetics
