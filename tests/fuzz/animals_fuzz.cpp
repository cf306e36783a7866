// PEDIGREE.SYS and SIMVAL.SYS, read in step as the animal table: the input holds PEDIGREE.SYS, a
// NUL byte, then SIMVAL.SYS.
#include <cstddef>
#include <cstdint>

#include "tests/fuzz/harness.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto [first, second] = fuzz::split_at_nul(fuzz::text_of(data, size));
  fuzz::with_files("PEDIGREE.SYS", first, "SIMVAL.SYS", second, fuzz::read_later_run);
  return 0;
}
