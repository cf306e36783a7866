// A small pedigree written by hand: the animal table's rows 1, 2, ... with the given parents.
#pragma once

#include <utility>
#include <vector>

#include "simulator/herd/database.h"

namespace fixture {

using Parents = std::vector<std::pair<int, int>>;  // (sire, dam) of rows 1, 2, ...

inline herd::Database animals_with_parents(const Parents& parents) {
  herd::Database db;
  for (std::size_t k = 0; k < parents.size(); ++k) {
    db.dat(static_cast<int>(k) + 1, herd::kSire) = parents[k].first;
    db.dat(static_cast<int>(k) + 1, herd::kDam) = parents[k].second;
  }
  db.nanim = static_cast<int>(parents.size());
  return db;
}

}  // namespace fixture
