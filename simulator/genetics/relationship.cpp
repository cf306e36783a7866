// Relationships between chosen animals of a large pedigree, by the method of Colleau (2002):
// with A = T D T', where T traces each animal to its ancestors (half per generation) and D holds
// the Mendelian sampling fractions D(j) = 1 - (a(s,s) + a(d,d)) / 4, the column of A for a dam d
// is A e_d = T (D (T' e_d)). T' e_d is non-zero only on the ancestors of d, and a sire's entry
// of T v needs v only on the sire's own ancestors, so one dam costs her ancestors plus the
// ancestors of the sires, never the whole pedigree.
//
// Everything is done on the pedigree cut down to the ancestors of the dams and sires (the cut
// is closed under taking parents, so its relationships are those of the whole pedigree); the
// diagonal a(j,j) that D needs comes from the relationship-diagonal pass over that cut.
#include "simulator/genetics/relationship.h"

#include <algorithm>
#include <cstddef>
#include <functional>

#include "simulator/genetics/inbreeding.h"

namespace genetics {
namespace {

// Marks `row` and all its ancestors in `in_cut`; `stack` is scratch.
void mark_ancestors(int row, const std::vector<int>& sire_of, const std::vector<int>& dam_of,
                    std::vector<char>& in_cut, std::vector<int>& stack) {
  stack.push_back(row);
  while (!stack.empty()) {
    const int k = stack.back();
    stack.pop_back();
    if (k == 0 || in_cut[k]) continue;
    in_cut[k] = 1;
    stack.push_back(sire_of[k]);
    stack.push_back(dam_of[k]);
  }
}

}  // namespace

std::vector<double> dam_sire_relationships(const std::vector<int>& sire_of,
                                           const std::vector<int>& dam_of,
                                           const std::vector<int>& dams,
                                           const std::vector<int>& sires) {
  const int n = static_cast<int>(sire_of.size()) - 1;
  std::vector<double> result(dams.size() * sires.size(), 0.0);
  if (result.empty()) return result;

  // The cut: the ancestors of every dam and sire, renumbered 1..m in row order, so that parents
  // still come before their progeny.
  std::vector<char> in_cut(static_cast<std::size_t>(n) + 1, 0);
  std::vector<int> stack;
  for (int d : dams) mark_ancestors(d, sire_of, dam_of, in_cut, stack);
  std::vector<char> sire_side(static_cast<std::size_t>(n) + 1, 0);
  for (int s : sires) mark_ancestors(s, sire_of, dam_of, sire_side, stack);
  std::vector<int> index(static_cast<std::size_t>(n) + 1, 0);
  std::vector<int> s_cut{0}, d_cut{0};
  std::vector<int> sire_side_rows;  // the sires' ancestors, in cut numbers, increasing
  for (int k = 1; k <= n; ++k) {
    if (!in_cut[k] && !sire_side[k]) continue;
    index[k] = static_cast<int>(s_cut.size());
    s_cut.push_back(index[sire_of[k]]);
    d_cut.push_back(index[dam_of[k]]);
    if (sire_side[k]) sire_side_rows.push_back(index[k]);
  }
  const int m = static_cast<int>(s_cut.size()) - 1;

  // D(j), the share of an animal's genetic variance from Mendelian sampling; a(0,0) reads 0.
  const std::vector<double> diag = relationship_diagonal(Pedigree(s_cut, d_cut)).diag;
  std::vector<double> mendel(static_cast<std::size_t>(m) + 1, 0.0);
  for (int j = 1; j <= m; ++j)
    mendel[j] =
        (s_cut[j] == 0 && d_cut[j] == 0) ? 1.0 : 1.0 - 0.25 * (diag[s_cut[j]] + diag[d_cut[j]]);

  std::vector<double> up(static_cast<std::size_t>(m) + 1, 0.0);    // T' e_d, then D T' e_d
  std::vector<double> down(static_cast<std::size_t>(m) + 1, 0.0);  // T D T' e_d on the sires' side
  std::vector<char> seen(static_cast<std::size_t>(m) + 1, 0);
  std::vector<int> line;  // the dam's ancestors, in cut numbers
  for (std::size_t i = 0; i < dams.size(); ++i) {
    line.clear();
    stack.push_back(index[dams[i]]);
    while (!stack.empty()) {
      const int k = stack.back();
      stack.pop_back();
      if (k == 0 || seen[k]) continue;
      seen[k] = 1;
      line.push_back(k);
      stack.push_back(s_cut[k]);
      stack.push_back(d_cut[k]);
    }
    // Up the pedigree, youngest first: each animal passes half its weight to each parent.
    std::sort(line.begin(), line.end(), std::greater<int>());
    up[index[dams[i]]] = 1.0;
    for (int k : line) {
      up[s_cut[k]] += 0.5 * up[k];
      up[d_cut[k]] += 0.5 * up[k];
    }
    for (int k : line) up[k] *= mendel[k];
    // Down the sires' ancestors, oldest first: a(k, d) = D-weighted part of k itself plus half
    // of each parent's relationship with d.
    for (int k : sire_side_rows) down[k] = up[k] + 0.5 * (down[s_cut[k]] + down[d_cut[k]]);
    for (std::size_t j = 0; j < sires.size(); ++j)
      result[i * sires.size() + j] = down[index[sires[j]]];
    for (int k : line) {
      up[k] = 0.0;
      seen[k] = 0;
    }
    up[0] = 0.0;
  }
  return result;
}

}  // namespace genetics
