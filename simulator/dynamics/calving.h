// A calving: one lactation record of the cow and one calf, filed by its age at the virtual date.
#pragma once

#include "simulator/herd/database.h"
#include "simulator/setup/context.h"

namespace dynamics {

// A lactation is complete when the cow calved more than this many days before the virtual date.
inline constexpr int kCompleteLactationDays = 299;

// The calving of female n of herd h on day dat(n, kLastEvent) (the gestation already added):
// her lactation record and her calf, by the service sire dat(n, kServiceSire).
// First run: the record goes to rec row ++nrec, the calf is appended to calf1 or calf2 (or not
// kept when it is too old to matter). Later runs: the record is appended to db.newrec, a young
// calf to calf2, an older one to db.calf1_pending[h] until finish_calf1_insertions.
void calve(herd::Database& db, setup::Context& ctx, int n, int h);

// Inserts every pending older calf of a later run at the end of its herd's block of calf1, in
// the order the calvings produced them, and adds them to the herds' counts.
void finish_calf1_insertions(herd::Database& db, int nherds);

// Puts the calves of every herd's block of calf1 and of calf2 in order of birth date; calves
// born on the same day keep their order.
void order_calves(herd::Database& db, int nherds);

}  // namespace dynamics
