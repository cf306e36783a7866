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
#include <memory>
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
// haplotypes each, the paternal (0) and the maternal (1), side by side in blocks of segments that
// are claimed as the genomes come and never moved, so that adding a genome never copies the
// others.
class Ancestry {
 public:
  Ancestry() = default;
  Ancestry(const Ancestry& other);
  Ancestry& operator=(const Ancestry& other);
  Ancestry(Ancestry&&) noexcept = default;
  Ancestry& operator=(Ancestry&&) noexcept = default;

  int count() const { return static_cast<int>(entries_.size()); }
  std::size_t segments() const { return segments_; }
  // Genome g's haplotype `which` (0 or 1).
  std::span<const Segment> haplotype(int g, int which) const {
    const Entry& e = entries_[static_cast<std::size_t>(g - 1)];
    const Segment* begin = blocks_[e.block].get() + e.offset;
    return which == 0 ? std::span<const Segment>(begin, e.paternal)
                      : std::span<const Segment>(begin + e.paternal, e.maternal);
  }
  // Adds a genome of the two haplotypes and returns its number.
  int add(std::span<const Segment> paternal, std::span<const Segment> maternal);
  // Room for `genomes` more genomes of `segments` segments in all, claimed at once.
  void reserve(std::size_t genomes, std::size_t segments);

 private:
  struct Entry {
    std::uint32_t block;
    std::uint32_t offset;
    std::uint32_t paternal;
    std::uint32_t maternal;
  };
  // A new block of at least `needed` segments (at least the last one's size, up to kBlockCap).
  void new_block(std::size_t needed);
  static constexpr std::size_t kFirstBlock = std::size_t{1} << 16;
  static constexpr std::size_t kBlockCap = std::size_t{1} << 22;
  std::vector<Entry> entries_;
  std::vector<std::unique_ptr<Segment[]>> blocks_;
  std::vector<std::size_t> block_size_;
  std::size_t used_ = 0;  // segments of the last block in use
  std::size_t segments_ = 0;
};

// The haplotype that is root haplotype `root` on every chromosome of `map`.
std::vector<Segment> root_haplotype(const Map& map, int root);

// A recombinant gamete of a parent with haplotypes h0 and h1, appended to `out`, with the
// crossovers Map::draw_crossovers draws into `crossovers`: the same draws as gamete() of
// history.h, which makes the same gamete of the alleles themselves.
void gamete(const Map& map, std::span<const Segment> h0, std::span<const Segment> h1,
            Stream& stream, std::vector<Segment>& out, Crossovers& crossovers);

// The copies of allele 1 (0, 1 or 2) that genome (h0, h1) carries at each of `loci` (ascending
// loci of `map`), written to `out` in that order: the alleles of the roots its segments point
// into.
void allele_counts(const Map& map, const Haplotypes& roots, std::span<const Segment> h0,
                   std::span<const Segment> h1, std::span<const int> loci,
                   std::vector<std::uint8_t>& out);

// A panel of loci read from many genomes (the QTL of every animal, a chip's SNPs): the roots'
// alleles at the panel's loci alone, so that they stay in the processor's cache, and for each
// locus of the map the number of panel loci before it, so that a segment finds the panel loci it
// holds without a search. counts() gives what allele_counts() gives at the panel's loci.
class Panel {
 public:
  Panel() = default;
  Panel(const Map& map, const Haplotypes& roots, const std::vector<int>& loci);
  int size() const { return alleles_.loci(); }
  void counts(std::span<const Segment> h0, std::span<const Segment> h1,
              std::vector<std::uint8_t>& out) const;

 private:
  std::vector<int> first_;   // each chromosome's first locus, and the end of the last
  std::vector<int> before_;  // panel loci before locus l, for l = 0 .. loci
  Haplotypes alleles_;       // root r's allele at panel locus k
};

}  // namespace genome
