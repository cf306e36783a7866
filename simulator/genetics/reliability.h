// Approximate reliabilities of the genetic evaluation, from the amount of information behind each
// animal: its own completed lactations, its daughters' completed lactations and its parents'
// reliabilities.
#pragma once

#include <optional>

#include "simulator/herd/database.h"
#include "simulator/setup/params.h"

namespace genetics {

// The highest reliability stored: the formula itself can exceed 1 for AI sires with many
// recorded daughters.
inline constexpr double kMaxReliability = 0.99;

// Counts the complete records of every animal and of its progeny into `rr` (rows 1..nanim,
// cleared first) and fills `rel` (rel(a, kReliability)) for rows 1..nanim in row order, so that
// parents' reliabilities are this run's when their progeny's are computed. An AI sire with recorded
// daughters is credited with 10 records of his own. Each reliability is held at
// kMaxReliability at most.
void compute_reliabilities(herd::Database& db, const setup::Params& par);

// The reliability of one animal: `own` complete records of its own, `progeny` recorded progeny
// with `progeny_records` complete records in all, and its parents' reliabilities (empty when
// the parent is unknown; without a sire the parents add nothing). A parent's reliability is
// first cleared of the share this animal's own information contributed to it.
double reliability(int own, int progeny, int progeny_records, std::optional<double> rel_sire,
                   std::optional<double> rel_dam, double h2milk, double repmilk);

}  // namespace genetics
