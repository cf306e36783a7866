// The year's matings of herd 1 from a plan instead of the dialogue: a CSV file with a header
// whose `cow` and `sire` columns give each dam's AI sire (PLAN.CSV of kalvo-advice, edited).
#pragma once

#include <cstdint>
#include <filesystem>
#include <iostream>
#include <optional>

namespace matings {

// Reads RUN.SYS, SIRES.SYS and DAMS.SYS of `dir` and the plan at `plan`, and writes the
// YEARLINGS.TXT, MATINGS.TXT and JOKER.TXT that the dialogue writes for the same choices:
// `promote` as the answer to the bull question, each planned mating as if typed in plan order.
// A dam left out or with a blank sire is not mated. A line naming a dam that is not herd 1's,
// a sire that is not on offer, or a dam already planned is a common::Stop naming the plan's
// file and line, and nothing is written. Once the files are written, the dams left without a
// sire are counted and named on `err`, followed by the other warnings of the plan's check
// (calves above the inbreeding limit, sires over their share). Returns the exit status 0.
int run_plan(const std::filesystem::path& dir, const std::filesystem::path& plan,
             std::optional<std::int32_t> promote, std::ostream& err = std::cerr);

}  // namespace matings
