// simulator/dynamics holds the herd's life: the base herd, breeding, calvings, lactation records
// and the outcomes of the matings. It may use simulator/herd, setup, random and common/; it sits
// beside simulator/genetics and uses nothing of it.
//
// The base population of the first run: herd effects, AI sires and every herd's females with
// their complete reproductive past.
#pragma once

#include "simulator/herd/database.h"
#include "simulator/setup/context.h"

namespace dynamics {

// Hardy-Weinberg genotype code for allele frequency f (one uniform): 1 with probability f^2,
// 2 with 2f(1 - f), else 3.
int hardy_weinberg(double f, double& seed);

// Generates the whole base population into an empty database: sist rows 1..3 x nherds, the
// nsire0 AI sires (animal rows and bu), then each herd's ncowh females with their records,
// calves and cow index. Sets nsire, nanim, nanim0 and nrec.
void generate_base_population(herd::Database& db, setup::Context& ctx);

}  // namespace dynamics
