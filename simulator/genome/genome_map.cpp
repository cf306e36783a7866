/*
 * Lays out a class's loci and draws the crossovers of a meiosis on them. The constructor keeps
 * each chromosome's start on the genome and a table of equal stretches per chromosome, which lets
 * switch_place() turn a crossover position into a strand-switch place with a short scan;
 * draw_crossovers() draws coins, a Poisson count and sorted uniform positions and splits them by
 * chromosome.
 */
#include "simulator/genome/genome_map.h"

#include <algorithm>
#include <utility>

#include "simulator/genome/portable_math.h"

namespace genome {

Map::Map(std::vector<double> lengths, const std::vector<int>& loci, std::vector<double> position,
         std::vector<std::uint8_t> qtl_flag)
    : position_(std::move(position)), qtl_flag_(std::move(qtl_flag)) {
  int first = 0;
  for (std::size_t k = 0; k < lengths.size(); ++k) {
    // Running offset: loci {3, 5} give first loci 0 and 3.
    chromosomes_.push_back({lengths[k], first, loci[k], portable_exp(-lengths[k])});
    first += loci[k];
  }
  for (int l = 0; l < this->loci(); ++l) (is_qtl(l) ? qtl_ : snps_).push_back(l);
  double start = 0.0;
  for (const Chromosome& c : chromosomes_) {
    genome_start_.push_back(start);
    start += c.length;
  }
  // Lengths 1.0 and 1.5 give starts {0, 1.0, 2.5}; no_crossover_ is e^-2.5, the form
  // stream.poisson takes its mean in.
  genome_start_.push_back(start);
  no_crossover_ = portable_exp(-start);
  // Each chromosome cut into as many equal stretches as it has loci; for each stretch the first
  // of its loci whose stretch is that one or a later one.
  for (std::size_t c = 0; c < chromosomes_.size(); ++c) {
    const Chromosome& ch = chromosomes_[c];
    bucket_begin_.push_back(static_cast<int>(first_in_bucket_.size()));
    int i = 0;
    // Positions ascend, so i only moves forward. Four loci at 0.1, 0.2, 0.6, 0.9 on 1 Morgan fall
    // in stretches 0, 0, 2, 3 and give 0, 2, 2, 3, 4, the last an end mark.
    for (int b = 0; b <= ch.loci; ++b) {
      while (i < ch.loci && bucket(ch, position_[static_cast<std::size_t>(ch.first + i)]) < b) ++i;
      first_in_bucket_.push_back(i);
    }
  }
}

int Map::bucket(const Chromosome& ch, double x) {
  const double b = x * ch.loci / ch.length;
  // Clamped so a position at the very end, 1.0 on 1 Morgan, falls in the last stretch.
  return b >= ch.loci - 1 ? ch.loci - 1 : static_cast<int>(b);
}

int Map::switch_place(int c, double x) const {
  const Chromosome& ch = chromosomes_[static_cast<std::size_t>(c)];
  // A locus of an earlier stretch lies before x, one of a later stretch after it: only x's own
  // stretch is searched.
  const int b = bucket(ch, x);
  int i =
      first_in_bucket_[static_cast<std::size_t>(bucket_begin_[static_cast<std::size_t>(c)] + b)];
  while (i < ch.loci && position_[static_cast<std::size_t>(ch.first + i)] <= x) ++i;
  return i;
}

void Map::draw_crossovers(Stream& stream, Crossovers& out) const {
  const std::size_t n = chromosomes_.size();
  out.start.resize(n);
  std::uint64_t coins = 0;
  for (std::size_t c = 0; c < n; ++c) {
    if (c % 64 == 0) coins = stream.next();
    out.start[c] = static_cast<int>((coins >> (c % 64)) & 1u);
  }
  const double length = genome_start_.back();
  const int count = stream.poisson(no_crossover_);
  out.at.resize(static_cast<std::size_t>(count));
  for (double& x : out.at) x = stream.uniform() * length;
  std::sort(out.at.begin(), out.at.end());
  out.places.clear();
  out.end.assign(n, 0);
  std::size_t c = 0;
  for (const double x : out.at) {
    // Sorted crossovers close the chromosomes in turn. Starts {0, 1.0, 2.5} and crossovers 0.4,
    // 1.7, 2.1 give one place on chromosome 0, two on chromosome 1, and end {1, 3}.
    while (c + 1 < n && x >= genome_start_[c + 1])
      out.end[c++] = static_cast<int>(out.places.size());
    out.places.push_back(switch_place(static_cast<int>(c), x - genome_start_[c]));
  }
  for (; c < n; ++c) out.end[c] = static_cast<int>(out.places.size());
}

Map make_map(const std::vector<double>& lengths, const std::vector<int>& snps, int qtl,
             Stream& stream) {
  const std::size_t n = lengths.size();
  double total = 0.0;
  for (const double l : lengths) total += l;
  // Each QTL: a uniform point of the whole genome, laid out chromosome after chromosome.
  std::vector<std::vector<double>> qtl_at(n);
  for (int q = 0; q < qtl; ++q) {
    double x = stream.uniform() * total;
    std::size_t k = 0;
    // The last chromosome keeps any remainder, and min() holds x within its length.
    while (k + 1 < n && x >= lengths[k]) {
      x -= lengths[k];
      ++k;
    }
    qtl_at[k].push_back(std::min(x, lengths[k]));
  }
  std::vector<int> loci(n);
  std::vector<double> position;
  std::vector<std::uint8_t> flag;
  for (std::size_t k = 0; k < n; ++k) {
    std::vector<std::pair<double, std::uint8_t>> here;
    const int s = snps[k];
    // Four SNPs on 1 Morgan sit at 0.125, 0.375, 0.625 and 0.875.
    for (int j = 0; j < s; ++j) here.emplace_back((j + 0.5) * (lengths[k] / s), 0);
    for (const double x : qtl_at[k]) here.emplace_back(x, 1);
    // Pairs sort by position, then by flag, so a QTL at a SNP's position follows it.
    std::stable_sort(here.begin(), here.end());
    loci[k] = static_cast<int>(here.size());
    for (const auto& [x, f] : here) {
      position.push_back(x);
      flag.push_back(f);
    }
  }
  return Map(lengths, loci, std::move(position), std::move(flag));
}

}  // namespace genome
