// The relationship-diagonal pass: every animal's diagonal element of the numerator relationship
// matrix, a(i,i) = 1 + F(i), and the diagonal factor L(i,i) of A = L L', which is the square root
// of the share of the animal's genetic variance that comes from Mendelian sampling.
#pragma once

#include <vector>

#include "simulator/genetics/pedigree.h"
#include "simulator/herd/database.h"

namespace genetics {

// The diagonal of the relationship matrix of a pedigree, index 0 unused: diag[k] = a(k,k) =
// 1 + F(k) and factor[k] = L(k,k).
struct RelationshipDiagonal {
  std::vector<double> factor;
  std::vector<double> diag;
};

// The relationship-diagonal pass over the rows 1..n of a pedigree.
RelationshipDiagonal relationship_diagonal(const Pedigree& pedigree);

// Fills `sim` columns 9 (L(i,i)) and 10 (1 + F) of the pedigree's rows 1..n that are rows of the
// animal table (1..nanim), and `young_diag` with 1 + F of its rows after them, the young stock.
// A row with one parent known treats the unknown one as contributing a = 0.
void relationship_pass(herd::Database& db, const Pedigree& pedigree);
// The same over rows 1..n of the animal table's pedigree, read (and checked) for this pass.
void relationship_pass(herd::Database& db, int n);

// Where this year's young stock lies in the pedigree, after the animal table's rows: the
// yearlings of `calf1` in rows nanim + 1 .. nanim + c1, the calves of `calf2` in rows
// nanim + c1 + 1 .. nanim + c1 + c2.
struct YoungStockRows {
  int c1;
  int c2;
};

// Grows `pedigree`, which holds the animal table's rows 1..nanim, by the young stock of `calf1`
// then `calf2` with their sires and dams; relationship_pass over it then gives their inbreeding.
// More rows than the animal table could hold: a Stop, before the pedigree changes.
YoungStockRows append_young_stock(Pedigree& pedigree, const herd::Database& db, int nherds);

}  // namespace genetics
