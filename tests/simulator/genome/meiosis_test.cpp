// Meiosis: a gamete drawn on ancestry segments is the gamete drawn on the alleles themselves,
// draw for draw; crossovers follow Haldane's map; segments of one root are joined.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "simulator/genome/ancestry.h"
#include "simulator/genome/genome_map.h"
#include "simulator/genome/history.h"
#include "simulator/genome/stream.h"

namespace {

using namespace genome;

// The alleles of haplotype `h` at every locus, read from the roots its segments point into.
std::vector<int> alleles_of(const Map& map, const Haplotypes& roots,
                            const std::vector<Segment>& h) {
  std::vector<int> loci(static_cast<std::size_t>(map.loci()));
  for (int l = 0; l < map.loci(); ++l) loci[static_cast<std::size_t>(l)] = l;
  // The haplotype twice: its copies of allele 1 are then 0 or 2.
  std::vector<std::uint8_t> counts;
  allele_counts(map, roots, h, h, loci, counts);
  std::vector<int> a;
  for (const std::uint8_t c : counts) a.push_back(c / 2);
  return a;
}

// The same haplotype written out as bits, locus by locus.
std::vector<std::uint64_t> bits_of(const Map& map, const std::vector<int>& alleles) {
  Haplotypes h(1, map.loci());
  for (int l = 0; l < map.loci(); ++l)
    h.set_allele(0, l, alleles[static_cast<std::size_t>(l)] != 0);
  return h.bits();
}

// Parents whose haplotypes are mosaics of several roots (gametes of gametes), then a gamete of
// each drawn both ways from streams in the same state: the same alleles at every locus, and the
// streams left in the same state.
TEST(Meiosis, SegmentsAndBitsGiveTheSameGamete) {
  for (const std::uint64_t seed : {1u, 2u, 3u, 4u, 5u, 6u}) {
    Stream setup(seed);
    const Map map = make_map({0.7, 1.9, 0.05, 1.2}, {40, 90, 3, 60}, 25, setup);
    Haplotypes roots(8, map.loci());
    for (int r = 0; r < 8; ++r)
      for (int l = 0; l < map.loci(); ++l) roots.set_allele(r, l, setup.coin() != 0);
    Crossovers places;
    std::vector<Segment> h[2];
    for (std::vector<Segment>& x : h) {
      std::vector<Segment> a, b;
      gamete(map, root_haplotype(map, static_cast<int>(setup.below(8))),
             root_haplotype(map, static_cast<int>(setup.below(8))), setup, a, places);
      gamete(map, root_haplotype(map, static_cast<int>(setup.below(8))),
             root_haplotype(map, static_cast<int>(setup.below(8))), setup, b, places);
      gamete(map, a, b, setup, x, places);
    }
    Stream on_segments(seed * 100), on_bits(seed * 100);
    for (int k = 0; k < 20; ++k) {
      std::vector<Segment> g;
      gamete(map, h[0], h[1], on_segments, g, places);
      const std::vector<std::uint64_t> h0 = bits_of(map, alleles_of(map, roots, h[0]));
      const std::vector<std::uint64_t> h1 = bits_of(map, alleles_of(map, roots, h[1]));
      std::vector<std::uint64_t> out(h0.size(), 0);
      gamete(map, h0.data(), h1.data(), out.data(), on_bits, places);
      ASSERT_EQ(bits_of(map, alleles_of(map, roots, g)), out) << "seed " << seed << " gamete " << k;
      ASSERT_EQ(on_segments.next(), on_bits.next());
    }
  }
}

// Two loci d Morgans apart on one chromosome recombine with probability (1 - e^-2d) / 2
// (Haldane 1919), loci on two chromosomes with probability 1/2. A parent with one haplotype of
// root 0 and one of root 1 shows each gamete's strand at every locus. 20,000 gametes: each
// fraction within five binomial standard errors.
TEST(Meiosis, RecombinationFollowsHaldanesMap) {
  Stream s(99);
  const double d[] = {0.0, 0.02, 0.05, 0.1, 0.2, 0.5, 1.0, 1.5, 2.9};
  // Chromosome 1 (3 Morgans) with its loci at the distances above from the first; chromosome
  // 2 with one locus.
  std::vector<double> position(std::begin(d), std::end(d));
  position.push_back(0.4);
  const std::vector<int> loci = {static_cast<int>(std::size(d)), 1};
  const Map map({3.0, 1.0}, loci, position, std::vector<std::uint8_t>(position.size(), 0));
  constexpr int kGametes = 20'000;
  // Root 0 carries allele 0 everywhere and root 1 allele 1, so a gamete's alleles are its roots.
  Haplotypes roots(2, map.loci());
  for (int l = 0; l < map.loci(); ++l) roots.set_allele(1, l, true);
  std::vector<int> recombined(position.size(), 0);
  Crossovers places;
  const std::vector<Segment> h0 = root_haplotype(map, 0), h1 = root_haplotype(map, 1);
  for (int k = 0; k < kGametes; ++k) {
    std::vector<Segment> g;
    gamete(map, h0, h1, s, g, places);
    const std::vector<int> root = alleles_of(map, roots, g);
    for (std::size_t l = 1; l < position.size(); ++l) recombined[l] += root[l] != root[0];
  }
  for (std::size_t l = 1; l < position.size(); ++l) {
    const bool same_chromosome = l < std::size(d);
    const double expected = same_chromosome ? (1.0 - std::exp(-2.0 * d[l])) / 2.0 : 0.5;
    const double se = std::sqrt(expected * (1.0 - expected) / kGametes);
    EXPECT_NEAR(static_cast<double>(recombined[l]) / kGametes, expected, 5 * se + 1e-12)
        << "locus " << l;
  }
}

// A parent whose two haplotypes are one root gives a gamete of one segment per chromosome,
// whatever its crossovers: neighbouring pieces of one root are joined.
TEST(Meiosis, PiecesOfOneRootAreJoined) {
  Stream s(5);
  const Map map = make_map({2.0, 3.0, 1.0}, {50, 80, 20}, 10, s);
  Crossovers places;
  for (int k = 0; k < 50; ++k) {
    std::vector<Segment> g;
    gamete(map, root_haplotype(map, 3), root_haplotype(map, 3), s, g, places);
    EXPECT_EQ(g, root_haplotype(map, 3));
  }
}

// A crossover's place is the number of loci at or before it: the literal search over the
// positions, for positions drawn anywhere, on loci, and at the chromosomes' ends.
TEST(Meiosis, SwitchPlaceCountsTheLociBeforeTheCrossover) {
  Stream s(17);
  const Map map = make_map({0.3, 2.0, 1.0}, {7, 100, 1}, 40, s);
  for (int c = 0; c < 3; ++c) {
    const Chromosome& ch = map.chromosomes()[static_cast<std::size_t>(c)];
    std::vector<double> xs = {0.0, ch.length * 0.999999};
    for (int k = 0; k < 500; ++k) xs.push_back(s.uniform() * ch.length);
    for (int l = ch.first; l < ch.first + ch.loci; ++l) xs.push_back(map.position(l));
    for (const double x : xs) {
      int want = 0;
      for (int l = ch.first; l < ch.first + ch.loci; ++l) want += map.position(l) <= x ? 1 : 0;
      ASSERT_EQ(map.switch_place(c, x), want) << "chromosome " << c << " at " << x;
    }
  }
}

// A panel of loci reads from the segments what the locus-by-locus reading gives.
TEST(Meiosis, APanelReadsWhatTheLociHold) {
  Stream s(23);
  const Map map = make_map({0.7, 1.9, 0.05}, {40, 90, 3}, 30, s);
  Haplotypes roots(6, map.loci());
  for (int r = 0; r < 6; ++r)
    for (int l = 0; l < map.loci(); ++l) roots.set_allele(r, l, s.coin() != 0);
  const Panel qtl(map, roots, map.qtl()), snps(map, roots, map.snps());
  Crossovers places;
  for (int k = 0; k < 50; ++k) {
    std::vector<Segment> h[2];
    for (std::vector<Segment>& x : h)
      gamete(map, root_haplotype(map, static_cast<int>(s.below(6))),
             root_haplotype(map, static_cast<int>(s.below(6))), s, x, places);
    for (const auto& [panel, loci] : {std::pair{&qtl, &map.qtl()}, std::pair{&snps, &map.snps()}}) {
      std::vector<std::uint8_t> fast, literal;
      panel->counts(h[0], h[1], fast);
      allele_counts(map, roots, h[0], h[1], *loci, literal);
      ASSERT_EQ(fast, literal) << k;
    }
  }
}

}  // namespace
