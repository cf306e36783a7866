// One run of kalvo: the steps of a run in their fixed order, over the files of a working
// directory.
#pragma once

#include <filesystem>
#include <ostream>

namespace run {

// Performs one run in `dir`, writing the banner and the iteration counter to `console`.
// Every output is staged and put in place only when the whole run has succeeded; a failure is
// a common::Stop and leaves the directory unchanged. Once the files are in place, a short
// account of the run (files written, herd 1's animals, the dams that left) goes to `account`
// when one is given. `threads` is the genetic evaluation's (setup::Context::threads); it
// changes no output.
void run_kalvo(const std::filesystem::path& dir, std::ostream& console,
               std::ostream* account = nullptr, int threads = 0);

}  // namespace run
