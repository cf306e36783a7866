#include "simulator/genome/history.h"

#include <utility>

namespace genome {

namespace {

// Bits [a, b) of `dst` become those of `src`.
void copy_bits(std::uint64_t* dst, const std::uint64_t* src, int a, int b) {
  while (a < b) {
    const int w = a >> 6;
    const int lo = a & 63;
    const int hi = (w + 1) * 64 <= b ? 64 : b - w * 64;  // bits lo .. hi - 1 of word w
    const std::uint64_t mask =
        (hi == 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << hi) - 1) & (~std::uint64_t{0} << lo);
    dst[w] = (dst[w] & ~mask) | (src[w] & mask);
    a = w * 64 + hi;
  }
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
            Stream& stream, std::vector<int>& places) {
  const auto& chromosomes = map.chromosomes();
  for (std::size_t c = 0; c < chromosomes.size(); ++c) {
    const Chromosome& ch = chromosomes[c];
    int strand = stream.coin();
    map.draw_switches(static_cast<int>(c), stream, places);
    int a = ch.first;
    for (const int place : places) {
      const int b = ch.first + place;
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
  for (int l = 0; l < loci; ++l) {
    const double p = kLowestStartFrequency + kStartFrequencyRange * stream.uniform();
    for (int h = 0; h < 2 * ne; ++h) now.set_allele(h, l, stream.uniform() < p);
  }
  Haplotypes next(2 * ne, loci);
  std::vector<int> places;
  for (int g = 0; g < generations; ++g) {
    for (int i = 0; i < ne; ++i)
      for (int k = 0; k < 2; ++k) {
        const int parent = static_cast<int>(stream.below(static_cast<std::uint32_t>(ne)));
        gamete(map, now.row(2 * parent), now.row(2 * parent + 1), next.row(2 * i + k), stream,
               places);
      }
    std::swap(now, next);
  }
  return now;
}

}  // namespace genome
