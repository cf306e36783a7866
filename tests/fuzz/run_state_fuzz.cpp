// RUN.SYS as the input: its counts say how many lines every other state file is read by, so the
// whole of a later run's reading follows.
#include <cstddef>
#include <cstdint>

#include "tests/fuzz/harness.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::with_file("RUN.SYS", fuzz::text_of(data, size), fuzz::read_later_run);
  return 0;
}
