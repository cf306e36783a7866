// CALVES.SYS as the input: this run's yearlings, herd header lines first.
#include <cstddef>
#include <cstdint>

#include "tests/fuzz/harness.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::with_file("CALVES.SYS", fuzz::text_of(data, size), fuzz::read_later_run);
  return 0;
}
