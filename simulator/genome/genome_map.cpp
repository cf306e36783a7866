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
    chromosomes_.push_back({lengths[k], first, loci[k], portable_exp(-lengths[k])});
    first += loci[k];
  }
  for (int l = 0; l < this->loci(); ++l) (is_qtl(l) ? qtl_ : snps_).push_back(l);
}

int Map::switch_place(int c, double x) const {
  const Chromosome& ch = chromosomes_[static_cast<std::size_t>(c)];
  const auto begin = position_.begin() + ch.first;
  return static_cast<int>(std::upper_bound(begin, begin + ch.loci, x) - begin);
}

void Map::draw_switches(int c, Stream& stream, std::vector<int>& places) const {
  const Chromosome& ch = chromosomes_[static_cast<std::size_t>(c)];
  places.clear();
  const int crossovers = stream.poisson(ch.no_crossover);
  for (int k = 0; k < crossovers; ++k)
    places.push_back(switch_place(c, stream.uniform() * ch.length));
  std::sort(places.begin(), places.end());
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
    for (int j = 0; j < s; ++j) here.emplace_back((j + 0.5) * (lengths[k] / s), 0);
    for (const double x : qtl_at[k]) here.emplace_back(x, 1);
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
