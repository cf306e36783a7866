/*
 * Appends an animal row to one herd's column of the cow index, stopping the run instead when that
 * column is already full.
 */
#include "simulator/herd/database.h"

#include <string>

#include "common/errors.h"

namespace herd {

void HerdCows::list(Database& db, int h, int c) {
  const HerdColumn column = herd_column(h);
  const int n = db.cow.get(kCountRow, column);
  // The new cow goes to row n + 3, so at most kMaxCowsPerHerd cows fit; the last one lands in row
  // kMaxCowsPerHerd + 2, the table's final row.
  if (n >= kMaxCowsPerHerd)
    common::stop("herd " + std::to_string(h) + " has more than " + std::to_string(kMaxCowsPerHerd) +
                 " mated females; the cow list of a herd holds at most " +
                 std::to_string(kMaxCowsPerHerd) + " cows");
  db.cow(kCountRow, column) = n + 1;
  db.cow(kFirstRow + n, column) = c;
}

}  // namespace herd
