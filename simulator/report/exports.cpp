// Export lines for the course's own records. The cows' summary, the yearlings summary and the
// sires report each add the lines of the animals they walk, so a herd's lines follow its cows'
// and yearlings' order and the sires come last. The lines' layouts and writers are the export
// files' own (common/exports.h), which the dashboard reads CENSUS.SYS back with.
#include "simulator/report/exports.h"

#include "simulator/report/report_lines.h"
#include "simulator/setup/traits.h"

namespace report {

CensusLine own_census(const herd::Database& db, int a, std::int64_t cohort, bool male) {
  CensusLine line;
  line.number = db.dat.get(a, herd::kId);
  line.cohort = cohort;
  line.herd = db.dat.get(a, herd::kHerd);
  line.male = male;
  line.sire = db.dat.get(db.dat.get(a, herd::kSire), herd::kId);
  line.dam = db.dat.get(db.dat.get(a, herd::kDam), herd::kId);
  line.milk = trunc_i(setup::pta(db.sol.get(a, setup::kMilk), setup::kMilk));
  line.fat = setup::pta(db.sol.get(a, setup::kFat), setup::kFat);
  line.prot = setup::pta(db.sol.get(a, setup::kProtein), setup::kProtein);
  line.sc = setup::pta(db.sol.get(a, setup::kScc), setup::kScc);
  const Alleles kcn = alleles(db.dat.get(a, herd::kGene1));
  const Alleles blg = alleles(db.dat.get(a, herd::kGene2));
  line.alleles = {kcn.first, kcn.second, blg.first, blg.second};
  return line;
}

}  // namespace report
