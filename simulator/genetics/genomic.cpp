// The dense genomic blocks of a single-step evaluation (see genomic.h for the methods).
//
// Single-step evaluation after Aguilar, I., Misztal, I., Johnson, D. L., Legarra, A., Tsuruta,
// S. and Lawlor, T. J. (2010). Hot topic: A unified approach to utilize phenotypic, full
// pedigree, and genomic information for genetic evaluation of Holstein final score. J. Dairy
// Sci. 93: 743-752, and Christensen, O. F. and Lund, M. S. (2010). Genomic prediction when some
// animals are not genotyped. Genet. Sel. Evol. 42: 2: H^-1 = A^-1 + [0 0; 0 G_w^-1 - A22^-1].
#include "simulator/genetics/genomic.h"

#include <cstddef>

#include "common/errors.h"

namespace genetics {

Dense dense(int n) {
  Dense d;
  d.n = n;
  d.a.assign(static_cast<std::size_t>(n) * static_cast<std::size_t>(n), 0.0);
  return d;
}

Dense genomic_relationship(const std::vector<std::uint8_t>& counts, int n, int m,
                           const std::vector<double>& p) {
  if (static_cast<std::size_t>(n) * static_cast<std::size_t>(m) != counts.size() ||
      static_cast<int>(p.size()) != m)
    common::internal_error("genomic relationships: counts and frequencies disagree");
  double scale = 0.0;
  for (int j = 0; j < m; ++j) scale += 2.0 * p[j] * (1.0 - p[j]);
  if (!(scale > 0.0)) common::internal_error("genomic relationships: every locus fixed");
  // Z, centred counts, row by row.
  std::vector<double> z(counts.size());
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < m; ++j) {
      std::uint8_t c = counts[static_cast<std::size_t>(i) * m + j];
      if (c > 2) common::internal_error("genomic relationships: an allele count above 2");
      z[static_cast<std::size_t>(i) * m + j] = static_cast<double>(c) - 2.0 * p[j];
    }
  Dense g = dense(n);
  for (int i = 0; i < n; ++i)
    for (int k = 0; k <= i; ++k) {
      const double* zi = &z[static_cast<std::size_t>(i) * m];
      const double* zk = &z[static_cast<std::size_t>(k) * m];
      double s = 0.0;
      for (int j = 0; j < m; ++j) s += zi[j] * zk[j];
      g.at(i, k) = g.at(k, i) = s / scale;
    }
  return g;
}

namespace {
// The mean of the diagonal and the mean of all elements.
void means(const Dense& d, double& diagonal, double& all) {
  diagonal = 0.0;
  all = 0.0;
  for (int i = 0; i < d.n; ++i) {
    diagonal += d.at(i, i);
    for (int j = 0; j < d.n; ++j) all += d.at(i, j);
  }
  diagonal /= d.n;
  all /= static_cast<double>(d.n) * d.n;
}
}  // namespace

Scaling scaling_to(const Dense& g, const Dense& a22) {
  // a + b mean_diag(G) = mean_diag(A22) and a + b mean(G) = mean(A22).
  double gd, ga, ad, aa;
  means(g, gd, ga);
  means(a22, ad, aa);
  Scaling s;
  if (g.n < 2 || gd == ga) return s;
  s.b = (ad - aa) / (gd - ga);
  s.a = ad - s.b * gd;
  return s;
}

Dense blended(const Dense& g, const Dense& a22, Scaling s, double w) {
  Dense out = dense(g.n);
  for (std::size_t k = 0; k < out.a.size(); ++k)
    out.a[k] = w * (s.a + s.b * g.a[k]) + (1.0 - w) * a22.a[k];
  return out;
}

std::optional<Dense> ldlt(const Dense& m) {
  Dense f = m;
  int n = m.n;
  std::vector<double> ld(static_cast<std::size_t>(n));  // L(j, k) d(k) of the column's row
  for (int j = 0; j < n; ++j) {
    for (int k = 0; k < j; ++k) ld[k] = f.at(j, k) * f.at(k, k);
    double d = m.at(j, j);
    for (int k = 0; k < j; ++k) d -= f.at(j, k) * ld[k];
    if (!(d > 0.0)) return std::nullopt;
    f.at(j, j) = d;
    for (int i = j + 1; i < n; ++i) {
      double s = m.at(i, j);
      for (int k = 0; k < j; ++k) s -= f.at(i, k) * ld[k];
      f.at(i, j) = s / d;
    }
  }
  for (int i = 0; i < n; ++i)
    for (int j = i + 1; j < n; ++j) f.at(i, j) = 0.0;
  return f;
}

Dense inverse_from_ldlt(const Dense& f) {
  int n = f.n;
  Dense inv = dense(n);
  std::vector<double> x(static_cast<std::size_t>(n));
  for (int c = 0; c < n; ++c) {
    // L y = e_c, then D z = y, then L' x = z.
    for (int i = 0; i < n; ++i) {
      double s = i == c ? 1.0 : 0.0;
      for (int k = c; k < i; ++k) s -= f.at(i, k) * x[k];
      x[i] = i < c ? 0.0 : s;
    }
    for (int i = 0; i < n; ++i) x[i] /= f.at(i, i);
    for (int i = n - 1; i >= 0; --i) {
      double s = x[i];
      for (int k = i + 1; k < n; ++k) s -= f.at(k, i) * x[k];
      x[i] = s;
    }
    for (int i = 0; i < n; ++i) inv.at(i, c) = x[i];
  }
  // Both triangles from the lower one, so the inverse is exactly symmetric.
  for (int i = 0; i < n; ++i)
    for (int j = i + 1; j < n; ++j) inv.at(i, j) = inv.at(j, i);
  return inv;
}

std::optional<Dense> inverse_spd(const Dense& m) {
  std::optional<Dense> f = ldlt(m);
  if (!f) return std::nullopt;
  return inverse_from_ldlt(*f);
}

std::optional<Dense> genomic_block(const Dense& gw, const Dense& a22) {
  if (gw.n > kMaxDenseGenotyped)
    common::internal_error("genomic block: more genotyped animals than the dense limit");
  std::optional<Dense> gi = inverse_spd(gw);
  std::optional<Dense> ai = inverse_spd(a22);
  if (!gi || !ai) return std::nullopt;
  for (std::size_t k = 0; k < gi->a.size(); ++k) gi->a[k] -= ai->a[k];
  return gi;
}

}  // namespace genetics
