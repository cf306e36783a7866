// GENOME.SYS as the input, without its last four bytes: the target appends the CRC-32 of the
// input, so that the fuzzer's changes reach the structure of the file behind its checksum. The
// file is read whole, the genome made of it as a later run makes it, and every animal's QTL
// value and a calf of the first two animals drawn from it.
#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "common/genome_file.h"
#include "simulator/genome/class_genome.h"
#include "simulator/setup/genome_params.h"
#include "tests/fuzz/harness.h"

namespace {

void read_genome() {
  common::GenomeFileReader reader(fuzz::scratch_class());
  const common::GenomeHead& h = reader.head();
  const setup::GenomeParams params{h.build.chip_snps, h.build.qtl,         h.build.share,
                                   h.build.ne,        h.build.generations, h.build.lengths};
  genome::ClassGenome g = genome::ClassGenome::read(reader, params, 12345.0, 2);
  for (int a = 1; a <= h.animals; ++a) g.qtl_value(g.animal_genome(a));
  if (h.animals >= 2) g.qtl_value(g.offspring(g.animal_genome(1), g.animal_genome(2)));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string file(fuzz::text_of(data, size));
  const auto crc = static_cast<std::uint32_t>(crc32_z(0, data, size));
  for (int k = 0; k < 4; ++k) file += static_cast<char>((crc >> (8 * k)) & 0xffu);
  fuzz::with_added_file("GENOME.SYS", file, read_genome);
  return 0;
}
