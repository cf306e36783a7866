// The pedigree of the class: each animal's parents and its progeny. A run reads it from the
// animal table, checks it there, and shares it: the relationship pass and the evaluation walk the
// same progeny lists. The evaluation lets it go for its rounds; the inbreeding of the young
// stock reads it again and grows it by them.
#pragma once

#include <span>
#include <vector>

#include "simulator/herd/database.h"

namespace genetics {

class Pedigree {
 public:
  Pedigree() = default;
  // Rows 1..n from parent rows sire[k] and dam[k] (n + 1 entries each, index 0 unused, 0 =
  // unknown). Parents lie in earlier rows than their progeny; the caller has checked it.
  Pedigree(std::vector<int> sire, std::vector<int> dam);

  int size() const { return static_cast<int>(sire_.size()) - 1; }
  int sire(int k) const { return sire_[k]; }
  int dam(int k) const { return dam_[k]; }
  // The parent of progeny k other than its parent a (0 unknown; a itself for a selfed calf).
  int other_parent(int k, int a) const { return sire_[k] == a ? dam_[k] : sire_[k]; }
  const std::vector<int>& sires() const { return sire_; }
  const std::vector<int>& dams() const { return dam_; }
  // The progeny of animal a in increasing row order; a calf whose sire and dam are the same row
  // is listed once.
  std::span<const int> progeny(int a) const {
    return {kids_.data() + kid_start_[a], kids_.data() + kid_start_[a + 1]};
  }
  // Index of a's first progeny in the list of every animal's progeny, animal after animal; the
  // progeny of a take positions progeny_start(a) .. progeny_start(a + 1) - 1.
  int progeny_start(int a) const { return kid_start_[a]; }
  int progeny_count() const { return static_cast<int>(kids_.size()); }

  // Grows the pedigree by rows size() + 1 .. size() + sire.size() with these parents (0 unknown;
  // sire and dam of the same length). A parent that does not lie in an earlier row is an
  // internal error naming the row, before anything changes: the calf tables' parents are
  // animals of the table, as the loader of CALVES.SYS and the calvings make them.
  void add_rows(const std::vector<int>& sire, const std::vector<int>& dam);

 private:
  void list_progeny();

  std::vector<int> sire_{0}, dam_{0};
  std::vector<int> kid_start_{0, 0};
  std::vector<int> kids_;
};

// Rows 1..n of the animal table's sire and dam columns. A parent that does not lie in an
// earlier row is an internal error (the loader of PEDIGREE.SYS refuses one, and the run appends
// progeny after their parents): the parents' values must be final before any progeny reads
// them.
Pedigree read_pedigree(const herd::Database& db, int n);

}  // namespace genetics
