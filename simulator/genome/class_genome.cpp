/*
 * Builds, keeps and saves a genomic class's genomes. build() draws the map, root haplotypes, QTL
 * effects and founder genomes from the run-1 stream in a fixed order and scales the effects on the
 * founders; read() rebuilds that state from GENOME.SYS without drawing, on the stream of the
 * current run. Between the two, offspring() adds genomes by meiosis to the shared Ancestry, animal
 * rows map to genome numbers and polygenic values, and write() saves rows 1..nanim and then the
 * young stock in the order read() takes them back.
 */
#include "simulator/genome/class_genome.h"

#include <cmath>
#include <string>
#include <utility>

#include "common/errors.h"
#include "common/file_names.h"

namespace genome {

namespace {

// Traits are indexed 1..4 in Mat4 and Vec4; element 0 stays zero, as read() shows when it rebuilds
// each effect with a leading 0.0.
constexpr int kTraits = 4;

// build() scales vg by share for the QTL target and polygenic_matrix() by 1 - share, so the two
// parts add up to vg.
rnd::Mat4 scaled(const rnd::Mat4& m, double factor) {
  rnd::Mat4 s{};
  for (int i = 1; i <= kTraits; ++i)
    for (int j = 1; j <= kTraits; ++j) s[i][j] = factor * m[i][j];
  return s;
}

// The copies of allele 1 at the QTL of genomes 1..n, genome after genome.
std::vector<std::uint8_t> qtl_counts(const Ancestry& ancestry, const Panel& qtl, int n) {
  // Genome-major: genome f's count at QTL k lands at (f - 1) x qtl.size() + k, the layout
  // segregating() strides through.
  std::vector<std::uint8_t> all, one;
  all.reserve(static_cast<std::size_t>(n) * static_cast<std::size_t>(qtl.size()));
  for (int f = 1; f <= n; ++f) {
    qtl.counts(ancestry.haplotype(f, 0), ancestry.haplotype(f, 1), one);
    all.insert(all.end(), one.begin(), one.end());
  }
  return all;
}

// The QTL that are not fixed among the genomes whose counts are `counts`.
int segregating(const std::vector<std::uint8_t>& counts, std::size_t qtl) {
  int n = 0;
  for (std::size_t k = 0; k < qtl; ++k) {
    bool some = false, all = true;
    // Steps genome after genome at QTL k. A QTL counts when some genome carries allele 1 and not
    // every genome carries two: counts 0,0 are fixed at allele 0, 2,2 at allele 1, while 1,2
    // segregate.
    for (std::size_t f = k; f < counts.size(); f += qtl) {
      some = some || counts[f] > 0;
      all = all && counts[f] == 2;
    }
    n += some && !all ? 1 : 0;
  }
  return n;
}

// A polygenic value as GENOME.SYS keeps it: rounded to five decimals, as SIMVAL.SYS keeps a true
// value. The polygenic part is drawn from the run's stream, whose normal deviates come from the C
// library's logarithm and cosine; their last bit may differ on another processor, and the
// rounding keeps it out of the file.
double saved_value(double x) {
  // For example 0.1234567 is saved as 0.12346.
  return std::round(x * 1e5) / 1e5;
}

}  // namespace

ClassGenome ClassGenome::build(const setup::GenomeParams& params, const rnd::Mat4& vg, int founders,
                               double seed0) {
  ClassGenome g;
  g.params_ = params;
  // Every draw below comes from this stream in a fixed order, so the same seed gives the same
  // class.
  g.stream_ = Stream::for_run(seed0, 1);
  g.map_ = make_map(params.lengths, setup::snps_per_chromosome(params.lengths, params.chip_snps),
                    params.qtl, g.stream_);
  g.roots_ = simulate_history(g.map_, params.ne, params.generations, g.stream_);
  g.qtl_panel_ = Panel(g.map_, g.roots_, g.map_.qtl());
  const std::vector<rnd::Vec4> drawn = draw_effects(vg, params.qtl, g.stream_);

  // Room for two segments per chromosome on each of a founder's two haplotypes, claimed once
  // before the founders are added.
  g.ancestry_.reserve(static_cast<std::size_t>(founders),
                      static_cast<std::size_t>(founders) * 4 * g.map_.chromosomes().size());
  for (int f = 0; f < founders; ++f) {
    // gametes[0] becomes the paternal haplotype and gametes[1] the maternal; each picks its own
    // parent uniformly among the ne individuals, whose root haplotypes are 2 x parent and 2 x
    // parent + 1, drawing the parent before the gamete's crossovers.
    std::vector<Segment> gametes[2];
    for (std::vector<Segment>& gam : gametes) {
      const int parent = static_cast<int>(g.stream_.below(static_cast<std::uint32_t>(params.ne)));
      gamete(g.map_, root_haplotype(g.map_, 2 * parent), root_haplotype(g.map_, 2 * parent + 1),
             g.stream_, gam, g.crossovers_);
    }
    g.ancestry_.add(gametes[0], gametes[1]);
  }
  // The ancestry started empty, so the founders are genomes 1..founders, which take_founder()
  // hands out in order.
  g.founders_ = founders;

  // With share 0 or less no scaling is done and every QTL effect, so every QTL value, stays zero.
  g.qtl_.effect.assign(drawn.size(), rnd::Vec4{});
  if (params.share > 0.0) {
    const std::vector<std::uint8_t> counts = qtl_counts(g.ancestry_, g.qtl_panel_, founders);
    // The founders' QTL counts are scaled to give share x vg; when scale_effects returns nothing,
    // the stop reports how many QTL segregate among the founders.
    std::optional<QtlEffects> effects = scale_effects(drawn, counts, scaled(vg, params.share));
    if (!effects)
      common::stop_in_file(
          common::kGenomeParamFile, setup::kQtlLine,
          "the QTL values of the " + std::to_string(founders) +
              " founders of the class do not vary independently in the four traits: " +
              std::to_string(segregating(counts, drawn.size())) + " of the " +
              std::to_string(params.qtl) +
              " QTL segregate among them; more QTL, or a historical population that fixes fewer "
              "of them (line " +
              std::to_string(setup::kHistoryLine) + ")");
    g.qtl_ = std::move(*effects);
  }
  return g;
}

rnd::Mat4 ClassGenome::polygenic_matrix(const rnd::Mat4& vg) const {
  return scaled(vg, 1.0 - params_.share);
}

int ClassGenome::take_founder() {
  if (next_founder_ > founders_)
    common::internal_error("the base population asked for more than the " +
                           std::to_string(founders_) + " founders' genomes");
  return next_founder_++;
}

int ClassGenome::offspring(int sire_genome, int dam_genome) {
  // gamete() appends and these buffers serve every call, so they are emptied first; the sire's
  // gamete is drawn before the dam's on the stream.
  paternal_.clear();
  maternal_.clear();
  gamete(map_, ancestry_.haplotype(sire_genome, 0), ancestry_.haplotype(sire_genome, 1), stream_,
         paternal_, crossovers_);
  gamete(map_, ancestry_.haplotype(dam_genome, 0), ancestry_.haplotype(dam_genome, 1), stream_,
         maternal_, crossovers_);
  return ancestry_.add(paternal_, maternal_);
}

rnd::Vec4 ClassGenome::qtl_value(int g) const {
  qtl_panel_.counts(ancestry_.haplotype(g, 0), ancestry_.haplotype(g, 1), counts_);
  return qtl_.value(counts_);
}

void ClassGenome::allele_counts(int g, const std::vector<int>& loci,
                                std::vector<std::uint8_t>& out) const {
  genome::allele_counts(map_, roots_, ancestry_.haplotype(g, 0), ancestry_.haplotype(g, 1), loci,
                        out);
}

void ClassGenome::snp_counts(int g, std::vector<std::uint8_t>& out) const {
  // Built at the first call and kept for the rest of the run.
  if (!chip_panel_) chip_panel_.emplace(map_, roots_, map_.snps());
  chip_panel_->counts(ancestry_.haplotype(g, 0), ancestry_.haplotype(g, 1), out);
}

void ClassGenome::set_genotyped(int g, int run) {
  if (g < 1 || g > ancestry_.count())
    common::internal_error("genome " + std::to_string(g) + " to be genotyped is not one of the " +
                           std::to_string(ancestry_.count()) + " genomes of the class");
  // Grows to cover every genome that exists now, not just g, with 0 for not genotyped, so later
  // calls for those genomes do not resize again.
  if (genotyped_.size() <= static_cast<std::size_t>(g))
    genotyped_.resize(static_cast<std::size_t>(ancestry_.count()) + 1, 0);
  genotyped_[static_cast<std::size_t>(g)] = run;
}

int ClassGenome::animal_genome(int a) const {
  return static_cast<std::size_t>(a) < animal_genome_.size()
             ? animal_genome_[static_cast<std::size_t>(a)]
             : 0;
}

const rnd::Vec4& ClassGenome::polygenic(int a) const {
  static const rnd::Vec4 kNone{};
  return static_cast<std::size_t>(a) < polygenic_.size() ? polygenic_[static_cast<std::size_t>(a)]
                                                         : kNone;
}

void ClassGenome::set_animal(int a, int genome, const rnd::Vec4& polygenic) {
  const auto row = static_cast<std::size_t>(a);
  // Both vectors grow together so a row is valid in each; rows skipped over get genome 0 and zero
  // values.
  if (animal_genome_.size() <= row) {
    animal_genome_.resize(row + 1, 0);
    polygenic_.resize(row + 1, rnd::Vec4{});
  }
  animal_genome_[row] = genome;
  polygenic_[row] = polygenic;
}

void ClassGenome::exchange_animals(int a, int b) {
  // Row a's values are copied out before row a is overwritten with b's.
  const int ga = animal_genome(a);
  const rnd::Vec4 pa = polygenic(a);
  set_animal(a, animal_genome(b), polygenic(b));
  set_animal(b, ga, pa);
}

// ---- GENOME.SYS --------------------------------------------------------------------------------

void ClassGenome::write(common::Staging& staging, int nanim, const YoungGenomes& young) const {
  common::GenomeHead head;
  head.build = {params_.chip_snps, params_.qtl,         params_.share,
                params_.ne,        params_.generations, params_.lengths};
  for (const Chromosome& c : map_.chromosomes()) head.loci.push_back(c.loci);
  head.positions = map_.positions();
  head.qtl_flags = map_.qtl_flags();
  head.roots = roots_.count();
  head.root_bits = roots_.bits();
  for (const rnd::Vec4& e : qtl_.effect)
    for (int t = 1; t <= kTraits; ++t) head.effects.push_back(e[t]);
  for (int t = 1; t <= kTraits; ++t) head.centers[static_cast<std::size_t>(t - 1)] = qtl_.center[t];
  head.animals = nanim;
  head.yearlings = static_cast<std::int32_t>(young.yearlings.size());
  head.heifers = static_cast<std::int32_t>(young.heifers.size());
  head.calves = static_cast<std::int32_t>(young.calves.size());
  // Counted before writing because the head carries the total; genome 0, a dead calf, counts none.
  // read() reserves exactly this many.
  auto segments = [&](int g) {
    return g == 0 ? std::size_t{0}
                  : ancestry_.haplotype(g, 0).size() + ancestry_.haplotype(g, 1).size();
  };
  for (int a = 1; a <= nanim; ++a) head.segments += segments(animal_genome(a));
  for (const std::vector<int>* list : {&young.yearlings, &young.heifers, &young.calves})
    for (const int g : *list) head.segments += segments(g);

  common::GenomeFileWriter out(staging, head);
  auto put = [&](int g) {
    // Genome 0 is written as two empty haplotypes; read() turns an empty paternal haplotype back
    // into 0.
    if (g == 0) {
      out.genome({}, {});
    } else {
      out.genome(ancestry_.haplotype(g, 0), ancestry_.haplotype(g, 1));
    }
  };
  std::vector<double> polygenic;
  polygenic.reserve(4 * static_cast<std::size_t>(nanim));
  for (int a = 1; a <= nanim; ++a) {
    if (animal_genome(a) == 0)
      common::internal_error("animal row " + std::to_string(a) + " has no genome to save");
    put(animal_genome(a));
    for (int t = 1; t <= kTraits; ++t) polygenic.push_back(saved_value(this->polygenic(a)[t]));
  }
  // Young stock after the animal rows, yearlings then heifers then calves, the order read() takes
  // them back.
  for (const std::vector<int>* list : {&young.yearlings, &young.heifers, &young.calves})
    for (const int g : *list) put(g);
  out.finish(polygenic);
}

ClassGenome ClassGenome::read(common::GenomeFileReader& reader, const setup::GenomeParams& params,
                              double seed0, int iyear) {
  const common::GenomeHead& head = reader.head();
  ClassGenome g;
  g.params_ = params;
  // The stream of run iyear, not run 1, so each run's meioses draw from their own run's stream.
  g.stream_ = Stream::for_run(seed0, iyear);
  g.map_ = Map(head.build.lengths, std::vector<int>(head.loci.begin(), head.loci.end()),
               head.positions, head.qtl_flags);
  g.roots_ = Haplotypes(head.roots, static_cast<int>(head.total_loci()), head.root_bits);
  g.qtl_panel_ = Panel(g.map_, g.roots_, g.map_.qtl());
  // Four effects per QTL with element 0 set to 0.0; a trailing group of fewer than four values is
  // ignored.
  for (std::size_t k = 0; k + 3 < head.effects.size(); k += 4)
    g.qtl_.effect.push_back(
        {0.0, head.effects[k], head.effects[k + 1], head.effects[k + 2], head.effects[k + 3]});
  for (int t = 1; t <= kTraits; ++t)
    g.qtl_.center[t] = head.centers[static_cast<std::size_t>(t - 1)];

  g.ancestry_.reserve(static_cast<std::size_t>(head.genomes()), head.segments);
  std::vector<std::uint32_t> paternal, maternal;
  // Rows 1..animals take their genomes in file order, so genome numbers are given afresh by add().
  for (int a = 1; a <= head.animals; ++a) {
    reader.genome(paternal, maternal, false);
    g.animal_genome_.resize(static_cast<std::size_t>(a) + 1, 0);
    g.animal_genome_[static_cast<std::size_t>(a)] = g.ancestry_.add(paternal, maternal);
  }
  auto young = [&](std::int32_t n, std::vector<int>& list, bool calves) {
    for (std::int32_t k = 0; k < n; ++k) {
      reader.genome(paternal, maternal, calves);
      list.push_back(paternal.empty() ? 0 : g.ancestry_.add(paternal, maternal));
    }
  };
  young(head.yearlings, g.saved_young_.yearlings, false);
  young(head.heifers, g.saved_young_.heifers, false);
  young(head.calves, g.saved_young_.calves, true);
  const std::vector<double> polygenic = reader.finish();
  g.polygenic_.assign(static_cast<std::size_t>(head.animals) + 1, rnd::Vec4{});
  for (std::size_t a = 1; a <= static_cast<std::size_t>(head.animals); ++a)
    for (int t = 1; t <= kTraits; ++t)
      g.polygenic_[a][t] = polygenic[4 * (a - 1) + static_cast<std::size_t>(t - 1)];
  return g;
}

}  // namespace genome
