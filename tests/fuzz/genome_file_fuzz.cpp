// GENOME.SYS as the input, without its last four bytes: the target appends the CRC-32 of the
// input, so that the fuzzer's changes reach the structure of the file behind its checksum. A later
// run reads it with the GENOME.TXT it was built from (written here from what the file says it
// was built from, and read as a run reads it) and the counts of RUN.SYS (here the file's own);
// then every animal's QTL value is taken and a calf of the first two animals drawn.
#include <zlib.h>

#include <charconv>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

#include "common/genome_file.h"
#include "simulator/herd/database.h"
#include "simulator/herd/state_files.h"
#include "simulator/setup/context.h"
#include "simulator/setup/genome_params.h"
#include "tests/fuzz/harness.h"
#include "tests/support/files.h"

namespace {

std::string number(double v) {
  char text[64];
  return std::string(text, std::to_chars(text, text + sizeof text, v).ptr);
}

// GENOME.TXT of the build `b`.
std::string genome_txt(const common::GenomeBuild& b) {
  std::string t = std::to_string(b.chip_snps) + "\r\n" + std::to_string(b.qtl) + " " +
                  number(b.share) + "\r\n" + std::to_string(b.ne) + " " +
                  std::to_string(b.generations) + "\r\n" + std::to_string(b.lengths.size()) +
                  "\r\n";
  for (const double l : b.lengths) t += number(l) + "\r\n";
  return t;
}

void read_genome() {
  const std::filesystem::path& dir = fuzz::scratch_class();
  common::GenomeHead head;
  {
    const common::GenomeFileReader peek(dir);
    head = peek.head();
  }
  const std::filesystem::path txt = dir / "GENOME.TXT";
  testing_support::write_file(txt, genome_txt(head.build));
  setup::Context ctx;
  ctx.par.nherds = 1;
  ctx.par.seed0 = 12345;
  ctx.iyear = 2;
  try {
    ctx.genome = setup::read_genome_params(txt.string());
  } catch (...) {
    std::filesystem::remove(txt);
    throw;
  }
  std::filesystem::remove(txt);
  herd::Database db;
  db.nanim = head.animals;
  db.nyoung = head.yearlings;
  db.nheif = head.heifers;
  db.ncalfl = head.calves + 1;
  herd::load_genome(dir, db, ctx);
  for (int a = 1; a <= head.animals; ++a) db.genome->qtl_value(db.genome->animal_genome(a));
  if (head.animals >= 2)
    db.genome->qtl_value(
        db.genome->offspring(db.genome->animal_genome(1), db.genome->animal_genome(2)));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string file(fuzz::text_of(data, size));
  const auto crc = static_cast<std::uint32_t>(crc32_z(0, data, size));
  for (int k = 0; k < 4; ++k) file += static_cast<char>((crc >> (8 * k)) & 0xffu);
  fuzz::with_added_file("GENOME.SYS", file, read_genome);
  return 0;
}
