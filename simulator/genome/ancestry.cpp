/*
 * Stores genomes as haplotypes of segments, each naming a start place within its chromosome and
 * the root it descends from. A segment with start 0 opens the next chromosome; the functions here
 * rely on that layout, and gamete keeps it. Ancestry packs each genome's two haplotypes into
 * growing blocks. gamete builds a recombined haplotype from two parental ones. allele_counts and
 * Panel turn segments back into allele counts through the roots' alleles.
 */
#include "simulator/genome/ancestry.h"

#include <algorithm>

namespace genome {

namespace {

// Where the segments of the next chromosome start in a haplotype whose current chromosome
// starts at `begin`.
std::size_t chromosome_end(std::span<const Segment> h, std::size_t begin) {
  // Starts one past begin, so the chromosome's own first segment, whose start is 0, does not end
  // it.
  std::size_t end = begin + 1;
  while (end < h.size() && segment_start(h[end]) != 0) ++end;
  return end;
}

// Appends a segment, joined to the one before when it is of the same chromosome and root.
void append(std::vector<Segment>& out, std::size_t chromosome_begin, int start, int root) {
  // A segment with the previous one's root extends that one instead. The first segment of a
  // chromosome is always pushed, so each chromosome opens with its own entry.
  if (out.size() > chromosome_begin && segment_root(out.back()) == root) return;
  out.push_back(segment(start, root));
}

}  // namespace

Ancestry::Ancestry(const Ancestry& other) {
  *this = other;
}

Ancestry& Ancestry::operator=(const Ancestry& other) {
  // Without this check, resetting *this below would empty other before it is read.
  if (this == &other) return *this;
  *this = Ancestry();
  // One block large enough for all of other's segments, so the adds below never start another.
  reserve(other.entries_.size(), other.segments_);
  for (int g = 1; g <= other.count(); ++g) add(other.haplotype(g, 0), other.haplotype(g, 1));
  return *this;
}

void Ancestry::new_block(std::size_t needed) {
  // Block sizes double from kFirstBlock up to kBlockCap, but a block is never smaller than the
  // request. Earlier blocks stay allocated and unmoved, so stored segments keep their addresses.
  std::size_t size =
      block_size_.empty() ? kFirstBlock : std::min(2 * block_size_.back(), kBlockCap);
  size = std::max(size, needed);
  blocks_.push_back(std::make_unique_for_overwrite<Segment[]>(size));
  block_size_.push_back(size);
  used_ = 0;
}

int Ancestry::add(std::span<const Segment> paternal, std::span<const Segment> maternal) {
  const std::size_t n = paternal.size() + maternal.size();
  // If the genome does not fit in what is left of the current block, that remainder stays unused
  // and both haplotypes go into a new block, so a genome never spans two blocks.
  if (blocks_.empty() || used_ + n > block_size_.back()) new_block(n);
  Segment* to = blocks_.back().get() + used_;
  std::copy(paternal.begin(), paternal.end(), to);
  std::copy(maternal.begin(), maternal.end(), to + paternal.size());
  entries_.push_back(
      {static_cast<std::uint32_t>(blocks_.size() - 1), static_cast<std::uint32_t>(used_),
       static_cast<std::uint32_t>(paternal.size()), static_cast<std::uint32_t>(maternal.size())});
  used_ += n;
  segments_ += n;
  // count() after the push is the new genome's number; operator= reads genomes back as 1 ..
  // count().
  return count();
}

void Ancestry::reserve(std::size_t genomes, std::size_t segments) {
  entries_.reserve(entries_.size() + genomes);
  // A new block is started only when the reserved segments would not fit in the current one.
  if (segments > 0 && (blocks_.empty() || used_ + segments > block_size_.back()))
    new_block(segments);
}

std::vector<Segment> root_haplotype(const Map& map, int root) {
  // One segment per chromosome, each starting at place 0, all from the same root.
  return std::vector<Segment>(map.chromosomes().size(), segment(0, root));
}

void gamete(const Map& map, std::span<const Segment> h0, std::span<const Segment> h1,
            Stream& stream, std::vector<Segment>& out, Crossovers& crossovers) {
  map.draw_crossovers(stream, crossovers);
  const std::span<const Segment> strands[2] = {h0, h1};
  std::size_t begin[2] = {0, 0};
  const auto& chromosomes = map.chromosomes();
  // Chromosome c's switch places run from the previous chromosome's crossovers.end up to
  // crossovers.end[c] - 1.
  int next = 0;  // the first switch place of the chromosome
  for (std::size_t c = 0; c < chromosomes.size(); ++c) {
    const std::size_t end[2] = {chromosome_end(h0, begin[0]), chromosome_end(h1, begin[1])};
    std::size_t at[2] = {begin[0], begin[1]};  // each strand's segment at the current locus
    int strand = crossovers.start[c];
    const std::size_t chromosome_begin = out.size();
    int a = 0;
    // The last pass, at k == end[c], takes the rest up to the chromosome's locus count. With 100
    // loci, one place 40 and start strand 0, loci 0..39 come from h0 and 40..99 from h1.
    for (int k = next; k <= crossovers.end[c]; ++k) {
      const int b = k < crossovers.end[c] ? crossovers.places[static_cast<std::size_t>(k)]
                                          : chromosomes[c].loci;
      // A place equal to the previous one copies nothing but still flips the strand, so two
      // switches at one place cancel.
      if (b > a) {
        // Loci a .. b - 1 from `strand`: the segment holding locus a, then those starting
        // before b.
        const std::span<const Segment> h = strands[strand];
        // at[] is kept between intervals, so each strand is scanned forward once per chromosome.
        std::size_t& k = at[strand];
        while (k + 1 < end[strand] && segment_start(h[k + 1]) <= a) ++k;
        append(out, chromosome_begin, a, segment_root(h[k]));
        while (k + 1 < end[strand] && segment_start(h[k + 1]) < b) {
          ++k;
          append(out, chromosome_begin, segment_start(h[k]), segment_root(h[k]));
        }
        a = b;
      }
      strand ^= 1;
    }
    next = crossovers.end[c];
    begin[0] = end[0];
    begin[1] = end[1];
  }
}

void allele_counts(const Map& map, const Haplotypes& roots, std::span<const Segment> h0,
                   std::span<const Segment> h1, std::span<const int> loci,
                   std::vector<std::uint8_t>& out) {
  // out[i] ends as 0, 1 or 2: the number of haplotypes whose root carries the allele at loci[i].
  // The chromosome and segment cursors only move forward, so loci must be in increasing order.
  out.assign(loci.size(), 0);
  const auto& chromosomes = map.chromosomes();
  for (const std::span<const Segment> h : {h0, h1}) {
    std::size_t c = 0;      // chromosome of the current locus
    std::size_t begin = 0;  // its first segment
    std::size_t k = 0;      // the segment holding the current locus
    for (std::size_t i = 0; i < loci.size(); ++i) {
      const int locus = loci[i];
      // A locus past the current chromosome moves the cursor to the next chromosome's first
      // segment.
      while (locus >= chromosomes[c].first + chromosomes[c].loci) {
        begin = chromosome_end(h, begin);
        k = begin;
        ++c;
      }
      const int place = locus - chromosomes[c].first;
      // Scanning stops at a start of 0, which opens the next chromosome.
      while (k + 1 < h.size() && segment_start(h[k + 1]) != 0 && segment_start(h[k + 1]) <= place)
        ++k;
      if (roots.allele(segment_root(h[k]), locus)) ++out[i];
    }
  }
}

Panel::Panel(const Map& map, const Haplotypes& roots, const std::vector<int>& loci)
    : alleles_(roots.count(), static_cast<int>(loci.size())) {
  // The sentinel, the total number of loci, lets first_[c + 1] end the last chromosome too.
  for (const Chromosome& c : map.chromosomes()) first_.push_back(c.first);
  first_.push_back(map.loci());
  before_.assign(static_cast<std::size_t>(map.loci()) + 1, 0);
  std::size_t k = 0;
  // before_[l] counts the panel loci below l. With loci {2, 5} on 7 map loci it is
  // [0,0,0,1,1,1,2,2], which needs the panel loci sorted.
  for (int l = 0; l <= map.loci(); ++l) {
    before_[static_cast<std::size_t>(l)] = static_cast<int>(k);
    if (k < loci.size() && loci[k] == l) ++k;
  }
  // The roots' alleles at the panel loci are copied once, so counts reads them by panel index.
  for (int r = 0; r < roots.count(); ++r)
    for (std::size_t j = 0; j < loci.size(); ++j)
      alleles_.set_allele(r, static_cast<int>(j), roots.allele(r, loci[j]));
}

void Panel::counts(std::span<const Segment> h0, std::span<const Segment> h1,
                   std::vector<std::uint8_t>& out) const {
  out.assign(static_cast<std::size_t>(size()), 0);
  for (const std::span<const Segment> h : {h0, h1}) {
    std::size_t c = 0;
    // Works segment by segment: a segment covering global loci [first + start, end) holds panel
    // indices before_[first + start] .. before_[end] - 1, all from one root.
    for (std::size_t k = 0; k < h.size(); ++k) {
      // A segment starting at 0, other than the haplotype's first, opens the next chromosome.
      if (k > 0 && segment_start(h[k]) == 0) ++c;
      const int first = first_[c];
      const int end = k + 1 < h.size() && segment_start(h[k + 1]) != 0
                          ? first + segment_start(h[k + 1])
                          : first_[c + 1];
      const int root = segment_root(h[k]);
      const int stop = before_[static_cast<std::size_t>(end)];
      for (int j = before_[static_cast<std::size_t>(first + segment_start(h[k]))]; j < stop; ++j)
        out[static_cast<std::size_t>(j)] += alleles_.allele(root, j) ? 1 : 0;
    }
  }
}

}  // namespace genome
