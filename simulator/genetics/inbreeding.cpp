// Inbreeding by the column-wise factorisation of the numerator relationship matrix.
//
// A = L L' with L lower triangular. Column i of L holds L(i,i) on the diagonal and, below it,
// L(k,i) = (L(s(k),i) + L(d(k),i)) / 2 for every later row k with sire s(k) and dam d(k); a row
// sums the squares of its L(k,i) into a(k,k) = 1 + F(k). The diagonal factor of an animal with
// known parents is L(i,i) = sqrt(1 - (a(s,s) + a(d,d)) / 4), the square root of its Mendelian
// sampling fraction; a base animal has L(i,i) = 1.
//
// Column i is non-zero only on i and its descendants, so each column is carried only down the
// progeny lists, visiting the descendants in increasing row order (a parent's entry is final
// before any of its progeny reads it). The skipped entries are exact zeros, so every a(k,k)
// receives the same non-zero squares in the same order as a sweep over all later rows: the
// results are the same to the last bit, at a cost that grows with the number of ancestors per
// animal instead of with the square of the table.
#include "simulator/genetics/inbreeding.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "common/errors.h"

namespace genetics {

RelationshipDiagonal relationship_diagonal(const std::vector<int>& sire,
                                           const std::vector<int>& dam) {
  const int n = static_cast<int>(sire.size()) - 1;
  RelationshipDiagonal out;
  if (n <= 0) return out;

  std::vector<int> first(n + 2, 0);  // progeny of p: kids[first[p] .. first[p + 1] - 1]
  for (int k = 1; k <= n; ++k) {
    if (sire[k] > 0) ++first[sire[k] + 1];
    if (dam[k] > 0 && dam[k] != sire[k]) ++first[dam[k] + 1];
  }
  for (int p = 1; p <= n; ++p) first[p + 1] += first[p];
  std::vector<int> kids(static_cast<std::size_t>(first[n + 1]));
  {
    std::vector<int> fill(first.begin(), first.end() - 1);
    for (int k = 1; k <= n; ++k) {
      if (sire[k] > 0) kids[fill[sire[k]]++] = k;
      if (dam[k] > 0 && dam[k] != sire[k]) kids[fill[dam[k]]++] = k;
    }
  }

  std::vector<double> diag(n + 1, 0.0);    // a(k,k) accumulated over the columns done
  std::vector<double> factor(n + 1, 0.0);  // L(k,i) of the current column i (valid where seen)
  std::vector<int> seen(n + 1, 0);         // seen[k] == i: k is i or a descendant of i
  std::vector<int> heap;                   // descendants waiting, smallest row first
  const auto later = std::greater<int>();

  for (int i = 1; i <= n; ++i) {
    // An unknown parent reads a(0,0) = 0.
    const double l = (sire[i] == 0 && dam[i] == 0)
                         ? 1.0
                         : std::sqrt(1.0 - 0.25 * (diag[sire[i]] + diag[dam[i]]));
    factor[i] = l;
    diag[i] += l * l;
    seen[i] = i;

    for (int j = first[i]; j < first[i + 1]; ++j) {
      seen[kids[j]] = i;
      heap.push_back(kids[j]);
      std::push_heap(heap.begin(), heap.end(), later);
    }
    while (!heap.empty()) {
      std::pop_heap(heap.begin(), heap.end(), later);
      const int k = heap.back();
      heap.pop_back();
      double v = seen[sire[k]] == i ? 0.5 * factor[sire[k]] : 0.0;
      if (seen[dam[k]] == i) v += 0.5 * factor[dam[k]];
      factor[k] = v;
      diag[k] += v * v;
      for (int j = first[k]; j < first[k + 1]; ++j) {
        if (seen[kids[j]] == i) continue;
        seen[kids[j]] = i;
        heap.push_back(kids[j]);
        std::push_heap(heap.begin(), heap.end(), later);
      }
    }
  }

  // A row's own column is the last to write its factor entry, so factor[k] is L(k,k).
  out.factor = std::move(factor);
  out.diag = std::move(diag);
  return out;
}

void relationship_pass(herd::Database& db, int n) {
  if (n <= 0) return;
  db.sim.reserve_rows(n);
  std::vector<int> sire(n + 1, 0), dam(n + 1, 0);
  for (int k = 1; k <= n; ++k) {
    const int s = db.dat.get(k, herd::kSire);
    const int d = db.dat.get(k, herd::kDam);
    if (s < 0 || s >= k || d < 0 || d >= k)
      common::stop("the animal table lists a parent of animal row " + std::to_string(k) +
                   " that does not lie in an earlier row");
    sire[k] = s;
    dam[k] = d;
  }
  const RelationshipDiagonal a = relationship_diagonal(sire, dam);
  for (int k = 1; k <= n; ++k) {
    db.sim(k, herd::kMendelFactor) = a.factor[k];
    db.sim(k, herd::kDiagA) = a.diag[k];
  }
}

YoungStockRows append_young_stock(herd::Database& db, int nherds) {
  YoungStockRows rows{0, 0};
  for (int h = 1; h <= nherds; ++h) {
    rows.c1 += db.calf1.get(h, herd::kHerdCalves);
    rows.c2 += db.calf2.get(h, herd::kHerdCalves);
  }
  const int base = db.nanim;
  // Claim every working row first: beyond the table's capacity this stops before any row is
  // written.
  if (rows.c1 + rows.c2 > 0) db.dat.reserve_rows(base + rows.c1 + rows.c2);
  for (int k = 1; k <= rows.c1; ++k) {
    db.dat(base + k, herd::kSire) = db.calf1.get(nherds + k, herd::kCalfSire);
    db.dat(base + k, herd::kDam) = db.calf1.get(nherds + k, herd::kCalfDam);
  }
  for (int k = 1; k <= rows.c2; ++k) {
    db.dat(base + rows.c1 + k, herd::kSire) = db.calf2.get(nherds + k, herd::kCalfSire);
    db.dat(base + rows.c1 + k, herd::kDam) = db.calf2.get(nherds + k, herd::kCalfDam);
  }
  return rows;
}

}  // namespace genetics
