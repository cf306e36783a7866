// RECORDS.SYS as the input: the saved lactation records, read while they are merged with the year's
// new ones.
#include <cstddef>
#include <cstdint>

#include "tests/fuzz/harness.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::with_file("RECORDS.SYS", fuzz::text_of(data, size), fuzz::read_later_run);
  return 0;
}
