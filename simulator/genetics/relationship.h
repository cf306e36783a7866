// Additive relationships between the dams and the sires of planned matings: a calf's inbreeding
// coefficient is half the relationship of its parents, F(calf) = a(sire, dam) / 2.
#pragma once

#include <vector>

namespace genetics {

// The additive relationship a(dams[i], sires[j]) of every dam with every sire, in the row-major
// order i * sires.size() + j. The pedigree is given as parent rows sire_of[k] and dam_of[k] for
// rows 1..n (index 0 unused, 0 = unknown); parents lie in lower rows than their progeny, which
// the caller has checked, and every row named in `dams` and `sires` lies in 1..n.
std::vector<double> dam_sire_relationships(const std::vector<int>& sire_of,
                                           const std::vector<int>& dam_of,
                                           const std::vector<int>& dams,
                                           const std::vector<int>& sires);

}  // namespace genetics
