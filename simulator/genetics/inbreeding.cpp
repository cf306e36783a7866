// Inbreeding by the column-wise factorisation of the numerator relationship matrix: the
// factorisation A = L L' of Henderson, C. R. (1976). A simple method for computing the inverse of
// a numerator relationship matrix used in prediction of breeding values. Biometrics 32: 69-83,
// computed column by column as in Quaas, R. L. (1976). Computing the diagonal elements and inverse
// of a large numerator relationship matrix. Biometrics 32: 949-953; each column is carried only
// down the descendants of its animal (below), an adaptation of Quaas's column pass.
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

RelationshipDiagonal relationship_diagonal(const Pedigree& pedigree) {
  const int n = pedigree.size();
  RelationshipDiagonal out;
  if (n <= 0) return out;
  const std::vector<int>& sire = pedigree.sires();
  const std::vector<int>& dam = pedigree.dams();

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

    for (const int kid : pedigree.progeny(i)) {
      seen[kid] = i;
      heap.push_back(kid);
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
      for (const int kid : pedigree.progeny(k)) {
        if (seen[kid] == i) continue;
        seen[kid] = i;
        heap.push_back(kid);
        std::push_heap(heap.begin(), heap.end(), later);
      }
    }
  }

  // A row's own column is the last to write its factor entry, so factor[k] is L(k,k).
  out.factor = std::move(factor);
  out.diag = std::move(diag);
  return out;
}

void relationship_pass(herd::Database& db, const Pedigree& pedigree) {
  const int n = pedigree.size();
  const int animals = std::min(n, static_cast<int>(db.nanim));
  db.young_diag.clear();
  if (n <= 0) return;
  db.sim.reserve_rows(animals);
  const RelationshipDiagonal a = relationship_diagonal(pedigree);
  for (int k = 1; k <= animals; ++k) {
    db.sim(k, herd::kMendelFactor) = a.factor[k];
    db.sim(k, herd::kDiagA) = a.diag[k];
  }
  db.young_diag.assign(a.diag.begin() + animals + 1, a.diag.end());
}

void relationship_pass(herd::Database& db, int n) {
  relationship_pass(db, read_pedigree(db, n));
}

YoungStockRows append_young_stock(Pedigree& pedigree, const herd::Database& db, int nherds) {
  const herd::CalfBlocks yearlings(db.calf1, nherds), calves(db.calf2, nherds);
  const YoungStockRows rows{yearlings.total(), calves.total()};
  if (rows.c1 + rows.c2 == 0) return rows;
  db.dat.check_room(db.nanim + rows.c1 + rows.c2);
  std::vector<int> sire, dam;
  sire.reserve(static_cast<std::size_t>(rows.c1 + rows.c2));
  dam.reserve(static_cast<std::size_t>(rows.c1 + rows.c2));
  for (int k = 1; k <= rows.c1; ++k) {
    sire.push_back(db.calf1.get(yearlings.row(k), herd::kCalfSire));
    dam.push_back(db.calf1.get(yearlings.row(k), herd::kCalfDam));
  }
  for (int k = 1; k <= rows.c2; ++k) {
    sire.push_back(db.calf2.get(calves.row(k), herd::kCalfSire));
    dam.push_back(db.calf2.get(calves.row(k), herd::kCalfDam));
  }
  pedigree.add_rows(sire, dam);
  return rows;
}

}  // namespace genetics
