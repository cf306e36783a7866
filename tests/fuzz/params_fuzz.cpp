// PARAM.TXT as the input, read as a run reads it. Parameters the reader accepts are written back
// as the end of a run writes them (the next run's counter, this run's date; a later run's counter
// is the stock class's RUN.SYS) and must be accepted again: a class must never stop on the
// PARAM.TXT its own last run wrote.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <string>

#include "common/errors.h"
#include "common/layouts.h"
#include "simulator/setup/context.h"
#include "simulator/setup/params.h"
#include "tests/fuzz/harness.h"

namespace {

void read_and_write_back() {
  const std::string path = (fuzz::scratch_class() / "PARAM.TXT").string();
  const setup::Params p = setup::read_params(path);
  const int iyear =
      p.iyear == 1 ? 1 : common::read_run_state((fuzz::scratch_class() / "RUN.SYS").string()).iyear;
  const std::string written = setup::params_text(p, iyear + 1, setup::run_date(p, iyear).digits);
  fuzz::with_file("PARAM.TXT", written, [&path] { setup::read_params(path); });
  if (!fuzz::last_refusal().empty()) {
    std::cerr << "the PARAM.TXT written back is refused: " << fuzz::last_refusal() << '\n';
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::with_file("PARAM.TXT", fuzz::text_of(data, size), read_and_write_back);
  return 0;
}
