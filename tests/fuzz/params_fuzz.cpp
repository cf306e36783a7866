// PARAM.TXT as the input, then the rest of a later run's reading: its values steer every reader
// after it (the number of herds, the run counter, the date, the covariance matrices the effects are
// drawn from).
#include <cstddef>
#include <cstdint>

#include "tests/fuzz/harness.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::with_file("PARAM.TXT", fuzz::text_of(data, size), fuzz::read_later_run);
  return 0;
}
