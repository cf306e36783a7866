// The outcomes of a later run's matings: calvings, breedings and disposals up to the virtual
// date, and the herds' cow lists rebuilt in mating order.
#pragma once

#include "simulator/herd/database.h"
#include "simulator/setup/context.h"

namespace dynamics {

// Plays out mat rows 1..db.nmat in order (calf1 must hold the calves of CALVES.SYS, db.ncalfl
// rows). Empties the calf2 headers and the cow index first, lists each mated female in her
// herd's cow index, and inserts the run's older calves into calf1 at the end.
// A herd with more mated females than the cow index holds is a Stop.
void process_matings(herd::Database& db, setup::Context& ctx);

}  // namespace dynamics
