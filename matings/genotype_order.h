// matings --genotype: the genotype tests the manager of herd 1 orders for the next run, checked
// against the animals the last run listed and written to the class's order file.
#pragma once

#include <filesystem>
#include <ostream>
#include <string>

namespace matings {

// Orders a test of each of herd 1's animals in `ids` (IDs separated by commas, as the last run's
// herd report shows them) and writes the order, replacing an earlier one, through the commit of
// the class directory `dir` (whose lock the caller holds). An ID that is not a whole number, not
// one of herd 1's cows, heifers, yearling bulls or live calves in the last run's lists, genotyped
// already or given twice is a Stop, and nothing is written. Says on `out` what it ordered.
int order_genotypes(const std::filesystem::path& dir, const std::string& ids, std::ostream& out);

// Lists on `out` the animals of herd 1 that an order may name, as the last run listed them: what
// each is, its ID, its PTA milk and reliability, and the run of its genotype ("-" for none).
int list_candidates(const std::filesystem::path& dir, std::ostream& out);

}  // namespace matings
