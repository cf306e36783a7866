// The numerator relationship matrix written out in full by the tabular method: row by row in
// pedigree order, a(j,j) = 1 + a(s,d) / 2 and a(i,j) = (a(i,s) + a(i,d)) / 2 for every earlier
// row i, an unknown parent contributing 0. Quadratic in memory; for small pedigrees only.
#pragma once

#include <vector>

namespace reference {

class TabularRelationships {
 public:
  // Parent rows of rows 1..n, index 0 unused, 0 = unknown, parents before progeny.
  TabularRelationships(const std::vector<int>& sire, const std::vector<int>& dam)
      : n_(static_cast<int>(sire.size()) - 1), a_(static_cast<std::size_t>(n_ + 1) * (n_ + 1)) {
    for (int j = 1; j <= n_; ++j) {
      const int s = sire[j], d = dam[j];
      for (int i = 1; i < j; ++i) {
        const double v = 0.5 * (at(i, s) + at(i, d));
        set(i, j, v);
        set(j, i, v);
      }
      set(j, j, 1.0 + 0.5 * at(s, d));
    }
  }
  // a(i,j); row 0 (unknown) is unrelated to everything.
  double at(int i, int j) const {
    return i == 0 || j == 0 ? 0.0 : a_[static_cast<std::size_t>(i) * (n_ + 1) + j];
  }

 private:
  void set(int i, int j, double v) { a_[static_cast<std::size_t>(i) * (n_ + 1) + j] = v; }
  int n_;
  std::vector<double> a_;
};

}  // namespace reference
