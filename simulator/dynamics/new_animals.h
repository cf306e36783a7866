// True genetic values of the animals that entered the animal table in this run's decision
// intake: promoted yearling bulls and heifers bred for the first time.
#pragma once

#include "simulator/herd/database.h"
#include "simulator/setup/context.h"

namespace dynamics {

// For animal rows db.nanim0 + 1 .. db.nanim in row order: breeding values = parent average plus
// a Mendelian-sampling deviate from vg x 0.5 x (1 - F) (eight uniforms); permanent environment
// 0 for the db.nprom promoted bulls, drawn from vpc for the heifers after them (eight more).
// Needs sim column 10 (1 + F) from the relationship pass.
void draw_new_animal_values(herd::Database& db, setup::Context& ctx);

}  // namespace dynamics
