#include "simulator/genome/history.h"

#include <cmath>
#include <utility>

namespace genome {

namespace {

// Bits [a, b) of `dst` become those of `src`: the words between the ends whole, the two ends
// through a mask.
void copy_bits(std::uint64_t* dst, const std::uint64_t* src, int a, int b) {
  if (a >= b) return;
  const int first = a >> 6, last = (b - 1) >> 6;
  const std::uint64_t low = ~std::uint64_t{0} << (a & 63);
  const std::uint64_t high = ~std::uint64_t{0} >> (63 - ((b - 1) & 63));
  if (first == last) {
    const std::uint64_t mask = low & high;
    dst[first] = (dst[first] & ~mask) | (src[first] & mask);
    return;
  }
  dst[first] = (dst[first] & ~low) | (src[first] & low);
  for (int w = first + 1; w < last; ++w) dst[w] = src[w];
  dst[last] = (dst[last] & ~high) | (src[last] & high);
}

// Allele frequencies at the start lie from 0.05 to 0.95.
constexpr double kLowestStartFrequency = 0.05;
constexpr double kStartFrequencyRange = 0.90;

}  // namespace

Haplotypes::Haplotypes(int count, int loci)
    : count_(count),
      loci_(loci),
      words_((loci + 63) / 64),
      bits_(static_cast<std::size_t>(count) * static_cast<std::size_t>((loci + 63) / 64), 0) {}

Haplotypes::Haplotypes(int count, int loci, std::vector<std::uint64_t> bits)
    : count_(count), loci_(loci), words_((loci + 63) / 64), bits_(std::move(bits)) {}

void Haplotypes::set_allele(int h, int locus, bool one) {
  std::uint64_t& w = row(h)[locus >> 6];
  const std::uint64_t bit = std::uint64_t{1} << (locus & 63);
  w = one ? (w | bit) : (w & ~bit);
}

void gamete(const Map& map, const std::uint64_t* h0, const std::uint64_t* h1, std::uint64_t* out,
            Stream& stream, Crossovers& crossovers) {
  map.draw_crossovers(stream, crossovers);
  const auto& chromosomes = map.chromosomes();
  int k = 0;  // the next switch place
  for (std::size_t c = 0; c < chromosomes.size(); ++c) {
    const Chromosome& ch = chromosomes[c];
    int strand = crossovers.start[c];
    int a = ch.first;
    for (; k < crossovers.end[c]; ++k) {
      const int b = ch.first + crossovers.places[static_cast<std::size_t>(k)];
      copy_bits(out, strand == 0 ? h0 : h1, a, b);
      a = b;
      strand ^= 1;
    }
    copy_bits(out, strand == 0 ? h0 : h1, a, ch.first + ch.loci);
  }
}

Haplotypes simulate_history(const Map& map, int ne, int generations, Stream& stream) {
  const int loci = map.loci();
  Haplotypes now(2 * ne, loci);
  // Allele 1 where a uniform falls below the locus's frequency p: where the uniform's 53 bits,
  // as a whole number, fall below p x 2^53 rounded up (the same test, without a division).
  std::vector<std::uint64_t> below(static_cast<std::size_t>(loci));
  for (std::uint64_t& b : below)
    b = static_cast<std::uint64_t>(
        std::ceil((kLowestStartFrequency + kStartFrequencyRange * stream.uniform()) * 0x1.0p53));
  for (int h = 0; h < 2 * ne; ++h) {
    std::uint64_t* row = now.row(h);
    for (int l = 0; l < loci; ++l)
      if ((stream.next() >> 11) < below[static_cast<std::size_t>(l)])
        row[l >> 6] |= std::uint64_t{1} << (l & 63);
  }
  Haplotypes next(2 * ne, loci);
  Crossovers crossovers;
  for (int g = 0; g < generations; ++g) {
    for (int i = 0; i < ne; ++i)
      for (int k = 0; k < 2; ++k) {
        const int parent = static_cast<int>(stream.below(static_cast<std::uint32_t>(ne)));
        gamete(map, now.row(2 * parent), now.row(2 * parent + 1), next.row(2 * i + k), stream,
               crossovers);
      }
    std::swap(now, next);
  }
  return now;
}

}  // namespace genome
