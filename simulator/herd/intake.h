// The decision intake of a later run: the user's choices of the decision program, read from
// YEARLINGS.TXT and MATINGS.TXT, become new AI sires, new animal rows for heifers bred for the
// first time, and the year's matings table.
#pragma once

#include <filesystem>
#include <vector>

#include "simulator/herd/database.h"
#include "simulator/setup/context.h"

namespace herd {

// Reads YEARLINGS.TXT of `dir`: each promoted yearling bull becomes a new animal row and a new
// AI-sire row of `bu` (taking the place of the first yearling row). Sets db.nanim0 (the animal
// rows before the intake) and db.nprom. No draw.
void apply_yearlings(Database& db, setup::Context& ctx, const std::filesystem::path& dir);

// Reads MATINGS.TXT of `dir` into `mat` rows 1..db.nmat as (herd, sire row, dam row), entering
// each mated heifer into the animal table (one surv1 draw each) and mating every cow of a herd
// without user matings to a random base AI sire (one uniform each), in the order the lines and
// herds are met.
void apply_matings(Database& db, setup::Context& ctx, const std::filesystem::path& dir);

// The animal row of the base AI sire of an automatic mating drawn with the uniform u:
// trunc((2 nsire0 / 3) u + 1 + nsire0 / 3) in real arithmetic, a row from floor(nsire0 / 3) + 1
// to nsire0.
int automatic_sire_row(int nsire0, double u);

// Once the year's matings are played out, the dam list and the matings table are used up, and of
// the sire list only the AI sires are read again (for the next sire list): their memory goes
// back before the evaluation claims its own.
void release_used_lists(Database& db);

// The dam-list rows (of co rows 1..db.ndam) whose cows the automatic matings of herd g take,
// in list order, for g = 1..nherds (index g; index 0 unused).
std::vector<std::vector<int>> automatic_dam_rows(const Database& db, int nherds);

}  // namespace herd
