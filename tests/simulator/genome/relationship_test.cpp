// Genomic relationships against pedigree relationships on large cohorts. The genomic
// relationship matrix is VanRaden's (2008) first: G = Z Z' / (2 sum p (1 - p)), Z the copies of
// allele 1 at the chip's SNPs less 2p, p the founders' allele frequencies; computed here from the
// genotypes alone. With the founders as the pedigree's base, its average over pairs of a kind is
// their additive relationship: 0.25 for half sibs, 0.5 for full sibs and for a parent and its
// offspring, 1 + F for an animal with itself.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

#include "tests/simulator/genome/genome_fixture.h"

namespace {

using genome::ClassGenome;

class Relationships {
 public:
  // The founders 1..founders of `g` give the allele frequencies.
  Relationships(const ClassGenome& g, int founders) : g_(g), p_(g.map().snps().size(), 0.0) {
    for (int f = 1; f <= founders; ++f) {
      const std::vector<std::uint8_t>& x = genotype(f);
      for (std::size_t k = 0; k < x.size(); ++k) p_[k] += x[k] / (2.0 * founders);
    }
    for (const double p : p_) scale_ += 2.0 * p * (1.0 - p);
  }
  double operator()(int a, int b) {
    const std::vector<std::uint8_t> xa = genotype(a);
    const std::vector<std::uint8_t>& xb = genotype(b);
    double s = 0.0;
    for (std::size_t k = 0; k < p_.size(); ++k) s += (xa[k] - 2 * p_[k]) * (xb[k] - 2 * p_[k]);
    return s / scale_;
  }

 private:
  const std::vector<std::uint8_t>& genotype(int a) {
    g_.allele_counts(a, g_.map().snps(), x_);
    return x_;
  }
  const ClassGenome& g_;
  std::vector<double> p_;
  double scale_ = 0.0;
  std::vector<std::uint8_t> x_;
};

// The mean of `values` and its standard error.
std::pair<double, double> mean_se(const std::vector<double>& values) {
  double m = 0.0;
  for (const double v : values) m += v;
  m /= static_cast<double>(values.size());
  double s = 0.0;
  for (const double v : values) s += (v - m) * (v - m);
  return {m, std::sqrt(s / static_cast<double>(values.size() - 1) /
                       static_cast<double>(values.size()))};
}

// 400 families of founders: a sire with two dams, two full sibs of the first dam and a half sib
// of the second; then a calf of each pair of full sibs (F = 0.25). Each kind's mean genomic
// relationship within five standard errors and 0.02 of its pedigree relationship: the founders
// come from a historical population of 200, so their own genomic relationships to each other
// scatter about 0, as a pedigree base's do. Half sibs taken for full sibs, or a factor of two in
// G, miss by far more.
TEST(GenomicRelationships, AgreeWithThePedigreeOnAverage) {
  constexpr int kFamilies = 400;
  constexpr int kFounders = 3 * kFamilies;
  ClassGenome g = genome_test::small_genome(kFounders, 1.0, 31);
  struct Kind {
    const char* name;
    double pedigree;
    std::vector<double> genomic;
  };
  Kind self{"an animal with itself", 1.0, {}}, parent{"a parent and its offspring", 0.5, {}},
      full{"full sibs", 0.5, {}}, half{"half sibs", 0.25, {}}, inbred{"an inbred animal", 1.25, {}};
  Relationships rel(g, kFounders);
  for (int f = 0; f < kFamilies; ++f) {
    const int sire = 3 * f + 1, dam1 = 3 * f + 2, dam2 = 3 * f + 3;
    const int a = g.offspring(sire, dam1), b = g.offspring(sire, dam1), c = g.offspring(sire, dam2);
    self.genomic.push_back(rel(a, a));
    parent.genomic.push_back(rel(sire, a));
    parent.genomic.push_back(rel(dam1, b));
    full.genomic.push_back(rel(a, b));
    half.genomic.push_back(rel(a, c));
    const int calf = g.offspring(a, b);
    inbred.genomic.push_back(rel(calf, calf));
  }
  for (const Kind* k : {&self, &parent, &full, &half, &inbred}) {
    const auto [m, se] = mean_se(k->genomic);
    EXPECT_NEAR(m, k->pedigree, 5 * se + 0.02) << k->name;
  }
}

}  // namespace
