// The dense genomic blocks of a single-step evaluation: the genomic relationship matrix G of the
// genotyped animals from their allele counts, its scaling to and blending with the pedigree
// relationships A22 of the same animals, and the block G_w^-1 - A22^-1 that the inverse
// relationship matrix H^-1 gains over A^-1 for the genotyped animals.
//
// The matrices are dense, symmetric, held whole in row order (n x n doubles), and every sum adds
// its terms in a fixed order with no fused multiply-adds and no threads, so the results are the
// same bits on every machine.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace genetics {

// The most genotyped animals the dense blocks take: G, A22, their factors and inverses are held
// whole (about 8 n^2 bytes each, 200 MB each at this size) and factored in about n^3 / 3
// operations. A class with more genotyped animals is refused; the algorithm for proven and young
// animals (APY, Misztal et al. 2014) that would take it further is not done.
inline constexpr int kMaxDenseGenotyped = 5000;

// A dense symmetric matrix, whole, in row order.
struct Dense {
  int n = 0;
  std::vector<double> a;  // a[i * n + j]
  double& at(int i, int j) { return a[static_cast<std::size_t>(i) * n + j]; }
  double at(int i, int j) const { return a[static_cast<std::size_t>(i) * n + j]; }
};
Dense dense(int n);

// G after VanRaden, P. M. (2008). Efficient methods to compute genomic predictions. J. Dairy
// Sci. 91: 4414-4423 (his first method): G = Z Z' / (2 sum p_j (1 - p_j)), Z = M - 2p, where M
// holds the n animals' allele counts (0, 1, 2) at the m loci, row by row (counts[i * m + j]),
// and p the base population's allele frequencies at those loci (the founders', known exactly in
// a simulated class). Loci fixed in the base (p 0 or 1) add nothing. All loci fixed, or a count
// above 2, is an internal error.
Dense genomic_relationship(const std::vector<std::uint8_t>& counts, int n, int m,
                           const std::vector<double>& p);

// The scaling G* = a + b G that gives G* the mean diagonal and the mean of all elements of A22,
// after Christensen, O. F., Madsen, P., Nielsen, B., Ostersen, T. and Su, G. (2012). Single-step
// methods for genomic evaluation in pigs. Animal 6: 1565-1571 (and Vitezica, Z. G., Aguilar, I.,
// Misztal, I. and Legarra, A. (2011). Bias in genomic predictions for populations under
// selection. Genet. Res. 93: 357-366, who shift G by the mean difference).
struct Scaling {
  double a = 0.0;
  double b = 1.0;
};
Scaling scaling_to(const Dense& g, const Dense& a22);

// G_w = w (a + b G) + (1 - w) A22, w the weight of the genomic relationships (0.95).
inline constexpr double kGenomicWeight = 0.95;
Dense blended(const Dense& g, const Dense& a22, Scaling s, double w);

// The LDL' factors of a symmetric positive definite matrix (L unit lower triangular in the lower
// triangle, D on the diagonal), by columns in index order; none if a pivot is not positive (the
// matrix is singular or not positive definite).
std::optional<Dense> ldlt(const Dense& m);
// The inverse of the matrix whose LDL' factors are `f`, column by column.
Dense inverse_from_ldlt(const Dense& f);
// The inverse of a symmetric positive definite matrix; none if it is not one.
std::optional<Dense> inverse_spd(const Dense& m);

// H^-1's genomic block: G_w^-1 - A22^-1; none if either is not positive definite.
std::optional<Dense> genomic_block(const Dense& gw, const Dense& a22);

}  // namespace genetics
