// GENOME.SYS: what is written reads back exactly; a file cut at any byte, or with any byte
// changed, is refused with a message naming it.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "common/errors.h"
#include "common/file_names.h"
#include "common/files.h"
#include "common/genome_file.h"
#include "tests/support/files.h"
#include "tests/support/stop.h"

namespace {

using common::GenomeHead;
using testing_support::TempDir;

// Two chromosomes of 3 and 2 loci (the second locus a QTL), four roots; two animals, a yearling,
// no heifer and two calves, the second of which died.
GenomeHead small_head() {
  GenomeHead h;
  h.build = {4, 1, 0.75, 2, 10, {1.0, 0.5}};
  h.loci = {3, 2};
  h.positions = {0.1, 0.5, 0.9, 0.125, 0.375};
  h.qtl_flags = {0, 1, 0, 0, 0};
  h.roots = 4;
  h.root_bits = {0x1f, 0x0a, 0x15, 0x00};
  h.effects = {10.0, -2.5, 0.25, 3.0};
  h.centers = {1.0, 2.0, 3.0, 4.0};
  h.animals = 2;
  h.yearlings = 1;
  h.heifers = 0;
  h.calves = 2;
  return h;
}

using Haplotype = std::vector<std::uint32_t>;
struct Genome {
  Haplotype paternal, maternal;
};
// Segments: the first locus on its chromosome x 65536 + the root.
const std::vector<Genome> kGenomes = {
    {{0, 1 << 16 | 2, 0}, {1, 3}},
    {{3, 2 << 16 | 1, 0 | 1}, {2, 2}},
    {{0, 1}, {1, 1 << 16 | 0, 2}},
    {{2, 3}, {3, 0}},
    {{}, {}},
};
const std::vector<double> kPolygenic = {1.5, -2.0, 0.125, 7.0, -0.5, 0.0, 3.25, 1e-300};

std::string write_small(const TempDir& dir) {
  GenomeHead head = small_head();
  for (const Genome& g : kGenomes) head.segments += g.paternal.size() + g.maternal.size();
  common::Staging staging(dir.path());
  common::GenomeFileWriter out(staging, head);
  for (const Genome& g : kGenomes) out.genome(g.paternal, g.maternal);
  out.finish(kPolygenic);
  staging.commit();
  return testing_support::read_file(dir.path() / common::kGenomeFile);
}

// Reads the whole file; the genomes and polygenic values it holds.
std::vector<Genome> read_all(const TempDir& dir, std::vector<double>& polygenic, GenomeHead& head) {
  common::GenomeFileReader in(dir.path());
  head = in.head();
  std::vector<Genome> genomes;
  for (std::int64_t k = 0; k < head.genomes(); ++k) {
    Genome g;
    in.genome(g.paternal, g.maternal, k >= head.animals + head.yearlings + head.heifers);
    genomes.push_back(g);
  }
  polygenic = in.finish();
  return genomes;
}

TEST(GenomeFile, ReadsBackWhatWasWritten) {
  TempDir dir;
  const std::string bytes = write_small(dir);
  EXPECT_EQ(bytes.substr(0, 8), "KALVOGEN");
  GenomeHead head;
  std::vector<double> polygenic;
  const std::vector<Genome> genomes = read_all(dir, polygenic, head);
  const GenomeHead want = small_head();
  EXPECT_EQ(head.build.share, want.build.share);
  EXPECT_EQ(head.build.lengths, want.build.lengths);
  EXPECT_EQ(head.loci, want.loci);
  EXPECT_EQ(head.positions, want.positions);
  EXPECT_EQ(head.qtl_flags, want.qtl_flags);
  EXPECT_EQ(head.root_bits, want.root_bits);
  EXPECT_EQ(head.effects, want.effects);
  EXPECT_EQ(head.centers, want.centers);
  EXPECT_EQ(head.segments, 19u);
  ASSERT_EQ(genomes.size(), kGenomes.size());
  for (std::size_t k = 0; k < genomes.size(); ++k) {
    EXPECT_EQ(genomes[k].paternal, kGenomes[k].paternal) << k;
    EXPECT_EQ(genomes[k].maternal, kGenomes[k].maternal) << k;
  }
  EXPECT_EQ(polygenic, kPolygenic);
}

// Cut after every byte, or with any one byte changed: refused, naming GENOME.SYS.
TEST(GenomeFile, EveryCutAndEveryChangedByteIsRefused) {
  TempDir dir;
  const std::string bytes = write_small(dir);
  const auto path = dir.path() / common::kGenomeFile;
  GenomeHead head;
  std::vector<double> polygenic;
  for (std::size_t n = 0; n < bytes.size(); ++n) {
    for (const bool cut : {true, false}) {
      std::string changed = bytes;
      if (cut) {
        changed.resize(n);
      } else {
        changed[n] = static_cast<char>(changed[n] ^ 0x10);
      }
      // A new file each time: ext4 writes a truncated file's blocks out at its close.
      std::filesystem::remove(path);
      testing_support::write_file(path, changed);
      const std::string message =
          testing_support::stop_message([&] { read_all(dir, polygenic, head); });
      EXPECT_EQ(message.rfind("GENOME.SYS: ", 0), 0u)
          << (cut ? "cut at " : "changed at ") << n << ": " << message;
    }
  }
  testing_support::write_file(path, bytes + "x");
  EXPECT_EQ(testing_support::stop_message([&] { read_all(dir, polygenic, head); }),
            "GENOME.SYS: the file holds more than its layout: it was changed or damaged");
}

// Written by another version: refused before anything else is read.
TEST(GenomeFile, AnotherVersionIsRefused) {
  TempDir dir;
  std::string bytes = write_small(dir);
  bytes[8] = 2;
  testing_support::write_file(dir.path() / common::kGenomeFile, bytes);
  EXPECT_EQ(testing_support::stop_message([&] { common::GenomeFileReader in(dir.path()); }),
            "GENOME.SYS: the file is of version 2; this kalvo reads version 1");
}

// A haplotype whose segments do not start each chromosome at its locus 0, or name a root that
// does not exist, is refused even with a right checksum.
TEST(GenomeFile, SegmentsOutOfOrderAreRefused) {
  for (const Haplotype& bad : {Haplotype{1 << 16 | 1, 0}, Haplotype{0, 1 << 16 | 9, 0},
                               Haplotype{0}, Haplotype{0, 0, 0}, Haplotype{0, 3 << 16 | 1, 0}}) {
    TempDir dir;
    GenomeHead head = small_head();
    head.animals = 1;
    head.yearlings = 0;
    head.calves = 0;
    head.segments = bad.size() + 2;
    {
      common::Staging staging(dir.path());
      common::GenomeFileWriter out(staging, head);
      const Haplotype good = {0, 0};
      out.genome(bad, good);
      out.finish(std::vector<double>(4, 0.0));
      staging.commit();
    }
    std::vector<double> polygenic;
    const std::string message =
        testing_support::stop_message([&] { read_all(dir, polygenic, head); });
    EXPECT_EQ(message.rfind("GENOME.SYS: a haplotype", 0), 0u) << message;
  }
}

}  // namespace
