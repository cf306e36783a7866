#include "simulator/run/run_sequence.h"

namespace run {

void run_kalvo(const std::filesystem::path&, std::ostream&) {}

}  // namespace run
