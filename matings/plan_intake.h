// The year's matings of herd 1 from a plan instead of the dialogue: a CSV file with a header
// whose `cow` and `sire` columns give each dam's AI sire (PLAN.CSV of kalvo-advice, edited), or
// the same rows handed over in memory (the course server).
#pragma once

#include <cstdint>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "common/plan_file.h"
#include "matings/decision_files.h"

namespace matings {

// Applies the plan `rows` (as common::read_plan_rows gives them; messages name the plan `name`)
// to the class directory `dir`: reads RUN.SYS, SIRES.SYS and DAMS.SYS and writes the
// YEARLINGS.TXT, MATINGS.TXT and JOKER.TXT that the dialogue writes for the same choices:
// `promote` as the answer to the bull question, each planned mating as if typed in plan order.
// A dam left out or with a blank sire is not mated. A row naming a dam that is not herd 1's, a
// sire that is not on offer, or a dam already planned is a common::Stop naming `name` and the
// line, and nothing is written. The caller holds the directory's lock and has recovered it.
// Returns herd 1's dams in list order, each with the sire the plan gave her.
std::vector<Dam> apply_plan(const std::filesystem::path& dir, const std::string& name,
                            const std::vector<common::PlanRow>& rows,
                            std::optional<std::int32_t> promote);

// matings --plan: reads the plan at `plan` and applies it (apply_plan, under the name the
// command line gives it); once the files are written, the dams left without a sire are counted
// and named on `err`, followed by the other warnings of the plan's check (calves above the
// inbreeding limit, sires over their share). Returns the exit status 0.
int run_plan(const std::filesystem::path& dir, const std::filesystem::path& plan,
             std::optional<std::int32_t> promote, std::ostream& err = std::cerr);

}  // namespace matings
