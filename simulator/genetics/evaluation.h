// simulator/genetics holds the genetics of the class: the pedigree (read once a run and shared),
// relationships and inbreeding, the genetic evaluation and the reliabilities. It may use
// simulator/herd, setup, random and common/; it sits beside simulator/dynamics and uses nothing
// of it.
//
// The genetic evaluation of every animal: BLUP under a repeatability animal model, solved by
// Gauss-Seidel iteration.
#pragma once

#include <ostream>

#include "simulator/genetics/pedigree.h"
#include "simulator/herd/database.h"
#include "simulator/setup/context.h"

namespace genetics {

// Evaluates all animals from the complete lactation records of `rec` and the pedigree, four
// traits at once: fills `sol` (animals in rows 1..nanim, then herds, herd-years, the three fixed
// covariate rows and the cows' permanent environments) and gives each cow with complete records
// her permanent-environment level in `dat` column 10. Writes the iteration counter to `console`,
// one line per iteration, and returns the number of iterations. Needs `sim` columns 9 and 10
// from the relationship pass over `pedigree`, which covers rows 1..nanim, and gives the
// pedigree's memory back once its lists are built (the caller moves it in to let it go for the
// rounds). A solution table beyond its capacity is a Stop. A pedigree that does not cover rows
// 1..nanim, or a record whose cow, herd or year lies outside the tables (the loader of
// RECORDS.SYS and the calvings keep them in), is an internal error.
int evaluate(herd::Database& db, const setup::Context& ctx, Pedigree pedigree,
             std::ostream& console);
// The same with the pedigree of the animal table's rows 1..nanim read (and checked) for it.
int evaluate(herd::Database& db, const setup::Context& ctx, std::ostream& console);

}  // namespace genetics
