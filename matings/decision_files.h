// What the matings dialogue and a plan of matings share: the lists they choose from (the AI
// sires and herd 1's dams, read from SIRES.SYS and DAMS.SYS the same way) and the files they
// leave (YEARLINGS.TXT and MATINGS.TXT, by their writers in the common layouts), so that the
// same choices give the same files whichever way they were made.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "common/files.h"
#include "common/layouts.h"

namespace matings {

// The user's own herd.
inline constexpr std::int32_t kHerd = 1;

// One dam of herd 1 and the AI sire chosen for her (0 while she is not mated).
using Dam = common::DamMating;

// The number of the next run, from the first line of RUN.SYS in `dir`, after RUN.SYS, SIRES.SYS
// and DAMS.SYS have been looked for (kalvo's first run writes them). A run number that no run
// writes, or one whose promoted bull's ID would not fit SIRES.SYS, is a Stop naming RUN.SYS.
std::int32_t read_next_run(const std::filesystem::path& dir);

// The IDs of the AI sires of SIRES.SYS in `dir`, which come before the first yearling bull.
std::vector<std::int32_t> ai_sire_ids(const std::filesystem::path& dir);

// Whether SIRES.SYS in `dir` lists `id` as a yearling bull of herd 1.
bool is_own_yearling(const std::filesystem::path& dir, std::int32_t id);

// Herd 1's dams in DAMS.SYS order: its cows, then (after the cows of any other herds) its
// heifers, none of them mated yet.
std::vector<Dam> read_own_dams(const std::filesystem::path& dir);

// The promotion of herd 1's yearling bull `yearling` before run `next_run`, under the AI-sire
// ID of that run's promotions.
common::Promotion promotion_of(std::int32_t yearling, std::int32_t next_run);

// Stages YEARLINGS.TXT and MATINGS.TXT in `staging` (MATINGS.TXT: a line per mated dam, in
// list order), through their writers in the common layouts: the two decision files always change
// together, in one commit, so that MATINGS.TXT never names a bull that YEARLINGS.TXT does not
// promote.
void stage_decisions(common::Staging& staging, const common::Promotion& promotion,
                     const std::vector<Dam>& dams);

// Replaces YEARLINGS.TXT and MATINGS.TXT of `dir` in one commit, under the directory's lock.
void write_decisions(const std::filesystem::path& dir, const common::Promotion& promotion,
                     const std::vector<Dam>& dams);

}  // namespace matings
