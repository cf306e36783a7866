// matings/ holds the decision program: the dialogue, a plan from a CSV file, and the lists and
// decision files both share. It uses only common/; it shares nothing with the simulator but the
// files of the class directory.
//
// The console dialogue of `matings`, in which the manager of herd 1 makes the year's breeding
// decisions between two runs of `kalvo`: whether one of the herd's yearling bulls is promoted
// to AI sire, and which AI sire each cow and heifer is mated to.
#pragma once

#include <filesystem>
#include <istream>
#include <ostream>

namespace matings {

// Holds the whole dialogue on `in` and `out` over the files of `dir` (RUN.SYS, SIRES.SYS and
// DAMS.SYS in; JOKER.TXT, YEARLINGS.TXT and MATINGS.TXT out) and returns the exit status 0.
// A missing file, the end of `in` or a reply that is not a whole number where an ID is asked
// throws common::Stop; the matings entered until then stay in JOKER.TXT, and YEARLINGS.TXT and
// MATINGS.TXT, written together when the dialogue ends, are left as they were (a resumed
// dialogue writes them from what it uploaded).
// When the dialogue ends with dams of herd 1 left without a sire, one line on `err` (standard
// error) says how many and what becomes of them.
int run_matings(const std::filesystem::path& dir, std::istream& in, std::ostream& out,
                std::ostream& err);
int run_matings(const std::filesystem::path& dir, std::istream& in, std::ostream& out);

}  // namespace matings
