// Export lines for the course's own records. The cows' summary, the yearlings summary and the
// sires report each add the lines of the animals they walk, so a herd's lines follow its cows'
// and yearlings' order and the sires come last; nothing in the system reads them back.
#include "simulator/report/exports.h"

#include "common/format.h"
#include "simulator/report/report_lines.h"
#include "simulator/setup/traits.h"

namespace report {

std::string census_text(const CensusLine& c) {
  static const common::Format kFemale{"(I3,I5,I8,3H F ,I8,I8,I8,3F10.2,4I3)"};
  static const common::Format kMale{"(I3,I5,I8,3H M ,I8,I8,I8,3F10.2,4I3)"};
  const common::Format& f = c.male ? kMale : kFemale;
  return f({c.cohort, c.herd, c.number, c.sire, c.dam, c.milk, c.fat, c.prot, c.sc, c.alleles[0],
            c.alleles[1], c.alleles[2], c.alleles[3]});
}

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

std::string cows_csv_text(std::int64_t herd, std::int64_t number, std::int64_t next_year) {
  static const common::Format kCowsCsv{"(I3,1H,,I4,1H,,I3)"};
  return kCowsCsv({herd, number, next_year});
}

}  // namespace report
