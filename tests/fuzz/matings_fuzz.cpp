// MATINGS.TXT as the input: the matings of the decision program or of a hand-edited file.
#include <cstddef>
#include <cstdint>

#include "tests/fuzz/harness.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::with_file("MATINGS.TXT", fuzz::text_of(data, size), fuzz::read_later_run);
  return 0;
}
