// YEARLINGS.TXT as the input: the promotions of yearling bulls, then the matings, which may name a
// promoted bull.
#include <cstddef>
#include <cstdint>

#include "tests/fuzz/harness.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::with_file("YEARLINGS.TXT", fuzz::text_of(data, size), fuzz::read_later_run);
  return 0;
}
