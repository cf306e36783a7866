// The herd report's section of a genomic class on the year's genotype tests: herd 1's orders and
// what became of each, their number and cost at the class's price, and the tests the other herds
// and the AI sires had.
#pragma once

#include "common/files.h"
#include "simulator/herd/database.h"
#include "simulator/setup/context.h"

namespace report {

// The cost of herd 1's tests this run: the tests made, times the class's price.
double genotyping_cost(const herd::GenotypingYear& year, double price);

// Prints the section into herd 1's report; nothing in a classic class.
void genotyping_section(const herd::Database& db, const setup::Context& ctx,
                        common::LineWriter& report);

}  // namespace report
