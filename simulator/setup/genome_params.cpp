// GENOME.TXT, the genome of a genomic class. The file is free-form like PARAM.TXT, but each of
// its lines must hold exactly the values it is for: a short line would let the read run on into
// the next line and shift every value after it, and a value left over is most often a decimal
// written with a comma. Every value is checked here, once, against what a run can work with;
// the genome is built from it at the class's first run and the file stays with the class, which
// every later run checks against what the genome was built from.
#include "simulator/setup/genome_params.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "common/errors.h"
#include "common/fields.h"
#include "common/file_names.h"
#include "common/freeform.h"

namespace setup {

namespace {

[[noreturn]] void stop_line(long line, const std::string& what) {
  common::stop_in_file(common::kGenomeParamFile, line, what);
}

std::string text(double v) {
  return common::value_text(v);
}

// The read of one line: its values in one statement, which must neither run on into the next
// line nor leave a value unused.
template <class... T>
void read_line(common::Reader& r, long line, const std::string& meaning, T&... values) {
  r.read(values...);
  const std::string count = std::to_string(sizeof...(T));
  if (r.line_number() != line)
    stop_line(line, meaning + ": the line holds fewer than the " + count +
                        (sizeof...(T) == 1 ? " value" : " values") + " it is for");
  const std::string_view rest = r.unread_text();
  if (rest.find_first_not_of(" \t,") != std::string_view::npos)
    stop_line(line, meaning + ": the line holds more than the " + count +
                        (sizeof...(T) == 1 ? " value" : " values") +
                        " it is for; decimals are written with a point, since a comma separates "
                        "two values");
}

// A value of line `line` outside its range: "the number of QTL 2 must be from 4 to 100000".
void check(long line, bool ok, const std::string& name, double v, const std::string& must,
           const std::string& why = "") {
  if (!ok) stop_line(line, name + " " + text(v) + " must " + must + why);
}

std::string from_to(double low, double high) {
  return "be from " + text(low) + " to " + text(high);
}

void read_chip_and_qtl(common::Reader& r, GenomeParams& g) {
  read_line(r, kChipLine, "the SNPs of the chip", g.chip_snps);
  check(kChipLine, g.chip_snps >= 1 && g.chip_snps <= kMaxChipSnps, "the number of SNPs",
        g.chip_snps, from_to(1, kMaxChipSnps));
  read_line(r, kQtlLine, "the QTL and the share of the additive genetic variance they explain",
            g.qtl, g.share);
  check(kQtlLine, g.qtl >= kMinQtl && g.qtl <= kMaxQtl, "the number of QTL", g.qtl,
        from_to(kMinQtl, kMaxQtl),
        ", so that the QTL values of the four traits can vary independently");
  check(kQtlLine, g.share >= 0.0 && g.share <= 1.0,
        "the share of the additive genetic variance the QTL explain", g.share, from_to(0, 1));
}

void read_history(common::Reader& r, GenomeParams& g) {
  read_line(r, kHistoryLine, "the effective size and the generations of the historical population",
            g.ne, g.generations);
  check(kHistoryLine, g.ne >= kMinHistoricalSize && g.ne <= kMaxHistoricalSize,
        "the effective size of the historical population", g.ne,
        from_to(kMinHistoricalSize, kMaxHistoricalSize));
  check(kHistoryLine, g.generations >= 0 && g.generations <= kMaxHistoricalGenerations,
        "the number of historical generations", g.generations,
        from_to(0, kMaxHistoricalGenerations));
}

void read_chromosomes(common::Reader& r, GenomeParams& g) {
  int n = 0;
  read_line(r, kChromosomesLine, "the number of chromosomes", n);
  check(kChromosomesLine, n >= 1 && n <= kMaxChromosomes, "the number of chromosomes", n,
        from_to(1, kMaxChromosomes));
  for (int k = 1; k <= n; ++k) {
    const long line = kFirstLengthLine + k - 1;
    double length = 0.0;
    read_line(r, line, "the length of chromosome " + std::to_string(k), length);
    check(line, length > 0.0 && length <= kMaxChromosomeMorgans,
          "the length of chromosome " + std::to_string(k) + " in Morgans", length,
          "be above 0 and at most " + text(kMaxChromosomeMorgans));
    g.lengths.push_back(length);
  }
}

// The words of a genotyping line, split at blanks, tabs and commas.
std::vector<std::string> words_of(std::string_view text) {
  std::vector<std::string> words;
  std::string word;
  for (const char c : text) {
    if (c == ' ' || c == '\t' || c == ',') {
      if (!word.empty()) words.push_back(word);
      word.clear();
    } else {
      word += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    }
  }
  if (!word.empty()) words.push_back(word);
  return words;
}

// The optional line after the chromosomes: the price of a genotype test, then the rule of the
// herds after herd 1: "none", "heifers" or "best N". Nothing but blank lines may follow it.
void read_genotyping(common::Reader& r, GenomeParams& g) {
  const std::string more_lines = "the file holds more lines than its " +
                                 std::to_string(g.chromosomes()) + " chromosomes (line " +
                                 std::to_string(kChromosomesLine) + ")";
  if (r.at_end()) return;
  const std::string text = r.read_line();
  const long line = r.line_number();
  const std::vector<std::string> words = words_of(text);
  if (words.empty()) {  // blank lines end the file
    r.expect_end(more_lines);
    return;
  }
  const std::string usage =
      ", or a genotyping line: the price of a test, then the other herds' rule, none, heifers or "
      "best N";
  if (words.size() < 2 || words.size() > 3) stop_line(line, more_lines + usage);
  char* end = nullptr;
  const double price = std::strtod(words[0].c_str(), &end);
  if (end == words[0].c_str() || *end != '\0')
    stop_line(line,
              "the price of a genotype test '" + common::printable(words[0]) + "' is not a number");
  check(line, price >= 0.0 && price <= kMaxTestPrice, "the price of a genotype test", price,
        from_to(0, kMaxTestPrice));
  g.genotyping.price = price;
  const std::string& rule = words[1];
  if (rule == "none" && words.size() == 2) {
    g.genotyping.other_herds = OtherHerds::kNone;
  } else if (rule == "heifers" && words.size() == 2) {
    g.genotyping.other_herds = OtherHerds::kHeifers;
  } else if (rule == "best" && words.size() == 3) {
    g.genotyping.other_herds = OtherHerds::kBest;
    const std::string& n = words[2];
    const bool whole =
        !n.empty() && n.size() <= 9 && n.find_first_not_of("0123456789") == std::string::npos;
    const int best = whole ? std::stoi(n) : -1;
    if (best < 1 || best > kMaxBestHeifers)
      stop_line(line, "the heifers per herd of the rule best, '" + common::printable(n) +
                          "', must be a whole number from 1 to " + std::to_string(kMaxBestHeifers));
    g.genotyping.best = best;
  } else {
    stop_line(line, "the other herds' rule '" + common::printable(text) +
                        "' must be none, heifers or best N (N heifers per herd)");
  }
  r.expect_end("the file holds more lines than its " + std::to_string(g.chromosomes()) +
               " chromosomes and the genotyping line");
}

// What the values make together: a SNP on every chromosome, the loci of a chromosome within what
// a segment can name, and a historical population that can be simulated in reasonable time.
void check_together(const GenomeParams& g) {
  const int n = g.chromosomes();
  if (g.chip_snps < n)
    stop_line(kChipLine, "the number of SNPs " + std::to_string(g.chip_snps) +
                             " must be at least the number of chromosomes, " + std::to_string(n) +
                             " (line " + std::to_string(kChromosomesLine) +
                             "): every chromosome carries SNPs");
  const std::vector<int> snps = snps_per_chromosome(g.lengths, g.chip_snps);
  for (int k = 0; k < n; ++k)
    if (static_cast<std::int64_t>(snps[static_cast<std::size_t>(k)]) + g.qtl >
        kMaxLociPerChromosome)
      stop_line(kChipLine, "chromosome " + std::to_string(k + 1) + " would carry " +
                               std::to_string(snps[static_cast<std::size_t>(k)]) +
                               " SNPs and up to " + std::to_string(g.qtl) + " QTL (line " +
                               std::to_string(kQtlLine) + "), more than the " +
                               std::to_string(kMaxLociPerChromosome) +
                               " loci a chromosome can hold");
  const double loci = static_cast<double>(g.chip_snps) + g.qtl;
  if (2.0 * g.ne * loci > kMaxRootLoci)
    stop_line(kHistoryLine, "a historical population of " + std::to_string(g.ne) + " with " +
                                text(loci) + " SNPs and QTL would need more than " +
                                text(kMaxRootLoci / 8e6) +
                                " MB for its haplotypes; a smaller effective size or chip");
  if (static_cast<double>(g.ne) * g.generations * loci > kMaxHistoryWork)
    stop_line(kHistoryLine, "a historical population of " + std::to_string(g.ne) + " over " +
                                std::to_string(g.generations) + " generations with " + text(loci) +
                                " SNPs and QTL would take hours to simulate; its effective size "
                                "times its generations times the loci must be at most " +
                                text(kMaxHistoryWork));
}

}  // namespace

GenomeParams read_genome_params(const std::string& path) {
  common::Reader r = common::Reader::open(path, common::kGenomeParamFile);
  GenomeParams g;
  read_chip_and_qtl(r, g);
  read_history(r, g);
  read_chromosomes(r, g);
  read_genotyping(r, g);
  check_together(g);
  return g;
}

std::vector<int> snps_per_chromosome(const std::vector<double>& lengths, int chip_snps) {
  const std::size_t n = lengths.size();
  std::vector<int> snps(n, 1);
  double total = 0.0;
  for (const double l : lengths) total += l;
  const int rest = chip_snps - static_cast<int>(n);
  std::vector<double> remainder(n, 0.0);
  int given = 0;
  for (std::size_t k = 0; k < n; ++k) {
    const double quota = rest * (lengths[k] / total);
    const int whole = static_cast<int>(quota);
    snps[k] += whole;
    given += whole;
    remainder[k] = quota - whole;
  }
  // The SNPs the whole parts leave, one each to the largest remainders.
  std::vector<std::size_t> order(n);
  for (std::size_t k = 0; k < n; ++k) order[k] = k;
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t a, std::size_t b) { return remainder[a] > remainder[b]; });
  for (int k = 0; given < rest; ++k, ++given) ++snps[order[static_cast<std::size_t>(k) % n]];
  return snps;
}

void check_genome_unchanged(const GenomeParams& now, const GenomeParams& built) {
  auto refuse = [](long line, const std::string& what, double is, double was) {
    stop_line(line, what + " is " + text(is) + ", but the class's genome was built with " +
                        text(was) + " at its first run (" + common::kGenomeFile +
                        "); the genome cannot change once the class has started");
  };
  if (now.chip_snps != built.chip_snps)
    refuse(kChipLine, "the number of SNPs", now.chip_snps, built.chip_snps);
  if (now.qtl != built.qtl) refuse(kQtlLine, "the number of QTL", now.qtl, built.qtl);
  if (now.share != built.share)
    refuse(kQtlLine, "the share of the additive genetic variance the QTL explain", now.share,
           built.share);
  if (now.ne != built.ne)
    refuse(kHistoryLine, "the effective size of the historical population", now.ne, built.ne);
  if (now.generations != built.generations)
    refuse(kHistoryLine, "the number of historical generations", now.generations,
           built.generations);
  if (now.chromosomes() != built.chromosomes())
    refuse(kChromosomesLine, "the number of chromosomes", now.chromosomes(), built.chromosomes());
  for (int k = 0; k < now.chromosomes(); ++k) {
    const double is = now.lengths[static_cast<std::size_t>(k)];
    const double was = built.lengths[static_cast<std::size_t>(k)];
    if (is != was)
      refuse(kFirstLengthLine + k, "the length of chromosome " + std::to_string(k + 1), is, was);
  }
}

}  // namespace setup
