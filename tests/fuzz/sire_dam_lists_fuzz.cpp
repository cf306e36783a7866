// The sire and dam lists, SIRES.SYS and DAMS.SYS: the input holds SIRES.SYS, a NUL byte, then
// DAMS.SYS. The decision intake that looks animals up in them follows.
#include <cstddef>
#include <cstdint>

#include "tests/fuzz/harness.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto [first, second] = fuzz::split_at_nul(fuzz::text_of(data, size));
  fuzz::with_files("SIRES.SYS", first, "DAMS.SYS", second, fuzz::read_later_run);
  return 0;
}
