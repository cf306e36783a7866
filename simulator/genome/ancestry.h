// The genomes of the animals of a genomic class, stored as their ancestry, the way tree-sequence
// libraries store it (Kelleher, Etheridge and McVean 2016; Kelleher et al. 2018): each haplotype
// is a short list of segments, each a stretch of loci copied from one root haplotype of the
// historical population (history.h). A meiosis cuts and joins the parent's segments at its
// crossovers, so memory grows with the recombinations an animal's ancestry has seen, not with
// the loci times the animals; the alleles themselves are read from the roots only when a genotype
// is needed.
//
// A segment is one 32-bit word: its first locus counted on its chromosome (16 bits) and its root
// haplotype (16 bits). A haplotype's segments run chromosome after chromosome; each chromosome
// starts with a segment at its locus 0, and a segment reaches to the next one's first locus or
// to the end of its chromosome. Two neighbouring segments of one chromosome never share a root.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "simulator/genome/genome_map.h"
#include "simulator/genome/history.h"
#include "simulator/genome/stream.h"

namespace genome {

using Segment = std::uint32_t;

constexpr Segment segment(int first_locus, int root) {
  return (static_cast<std::uint32_t>(first_locus) << 16) | static_cast<std::uint32_t>(root);
}
constexpr int segment_start(Segment s) {
  return static_cast<int>(s >> 16);
}
constexpr int segment_root(Segment s) {
  return static_cast<int>(s & 0xffffu);
}

// Every genome of a class, numbered from 1 in the order added (0 means no genome): two
// haplotypes each, the paternal (0) and the maternal (1), in one arena.
class Ancestry {
 public:
  int count() const { return static_cast<int>(offsets_.size() / 2); }
  std::size_t segments() const { return segments_.size(); }
  // Genome g's haplotype `which` (0 or 1).
  std::span<const Segment> haplotype(int g, int which) const {
    const std::size_t k = 2 * static_cast<std::size_t>(g - 1) + static_cast<std::size_t>(which);
    const std::uint64_t begin = k == 0 ? 0 : offsets_[k - 1];
    return {segments_.data() + begin, static_cast<std::size_t>(offsets_[k] - begin)};
  }
  // Adds a genome of the two haplotypes and returns its number.
  int add(std::span<const Segment> paternal, std::span<const Segment> maternal);
  void reserve(std::size_t genomes, std::size_t segments);

 private:
  std::vector<std::uint64_t> offsets_;  // haplotype k ends at offsets_[k]
  std::vector<Segment> segments_;
};

// The haplotype that is root haplotype `root` on every chromosome of `map`.
std::vector<Segment> root_haplotype(const Map& map, int root);

// A recombinant gamete of a parent with haplotypes h0 and h1, appended to `out`: for each
// chromosome in turn, a coin for the strand it starts on, then its switches
// (Map::draw_switches) - the same draws, in the same order, as gamete() of history.h.
// `places` is working memory.
void gamete(const Map& map, std::span<const Segment> h0, std::span<const Segment> h1,
            Stream& stream, std::vector<Segment>& out, std::vector<int>& places);

// The copies of allele 1 (0, 1 or 2) that genome (h0, h1) carries at each of `loci` (ascending
// loci of `map`), written to `out` in that order: the alleles of the roots its segments point
// into.
void allele_counts(const Map& map, const Haplotypes& roots, std::span<const Segment> h0,
                   std::span<const Segment> h1, std::span<const int> loci,
                   std::vector<std::uint8_t>& out);

}  // namespace genome
