// Marker genotypes of offspring and the alleles of a genotype code.
#include <gtest/gtest.h>

#include <cstdint>

#include "simulator/random/random.h"
#include "tests/simulator/random/stream_states.h"

namespace {

using rnd_test::kTwo31;

constexpr std::uint64_t kQuarter = kTwo31 / 4;  // uniform exactly 0.25
constexpr std::uint64_t kHalf = kTwo31 / 2;
constexpr std::uint64_t kThreeQuarters = 3 * kTwo31 / 4;

TEST(Marker, SegregationTable) {
  struct Case {
    int gs, gd;
    std::uint64_t t;  // the uniform, t / 2^31, when one is drawn
    int g;
    bool draws;
  };
  const Case cases[] = {
      // Two homozygotes: no draw.
      {1, 1, kHalf, 1, false},
      {3, 3, kHalf, 3, false},
      {1, 3, kHalf, 2, false},
      {3, 1, kHalf, 2, false},
      // One heterozygote: the homozygote's code, or 2 above one half.
      {1, 2, kHalf, 1, true},
      {1, 2, kHalf + 1, 2, true},
      {2, 1, kHalf, 1, true},
      {2, 1, kHalf + 1, 2, true},
      {2, 3, kHalf, 3, true},
      {2, 3, kHalf + 1, 2, true},
      {3, 2, kHalf, 3, true},
      {3, 2, kHalf + 1, 2, true},
      // Two heterozygotes: 1 up to 0.25, 2 up to 0.75, else 3.
      {2, 2, 1, 1, true},
      {2, 2, kQuarter, 1, true},
      {2, 2, kQuarter + 1, 2, true},
      {2, 2, kThreeQuarters, 2, true},
      {2, 2, kThreeQuarters + 1, 3, true},
      {2, 2, kTwo31 - 1, 3, true},
      // A code other than 1 or 3 counts as a heterozygote.
      {0, 0, kQuarter, 1, true},
      {0, 3, kHalf + 1, 2, true},
      {1, 7, kHalf, 1, true},
  };
  for (const Case& c : cases) {
    const double start = rnd_test::state_giving(c.t);
    double seed = start;
    EXPECT_EQ(rnd::marker(c.gs, c.gd, seed), c.g) << c.gs << "x" << c.gd << " t=" << c.t;
    EXPECT_EQ(seed, c.draws ? static_cast<double>(c.t) : start) << c.gs << "x" << c.gd;
  }
}

TEST(Marker2, Alleles) {
  struct Case {
    int g, a1, a2;
  };
  const Case cases[] = {{1, 1, 1}, {2, 1, 2}, {3, 2, 2}, {0, 2, 2}, {4, 2, 2}};
  for (const Case& c : cases) {
    int a1 = -1, a2 = -1;
    rnd::marker2(c.g, a1, a2);
    EXPECT_EQ(a1, c.a1) << c.g;
    EXPECT_EQ(a2, c.a2) << c.g;
  }
}

}  // namespace
