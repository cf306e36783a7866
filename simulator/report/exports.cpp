// Export lines for the course's own records. The cows' summary, the yearlings summary and the
// sires report each add the lines of the animals they walk, so a herd's lines follow its cows'
// and yearlings' order and the sires come last. The lines' layouts and writers are the export
// files' own (common/exports.h), which the dashboard reads CENSUS.SYS back with.
#include "simulator/report/exports.h"

namespace report {

CensusLine own_census(const herd::Database& db, int a, std::int64_t cohort, bool male) {
  CensusLine line;
  line.number = db.dat.get(a, herd::kId);
  line.cohort = cohort;
  line.herd = db.dat.get(a, herd::kHerd);
  line.male = male;
  line.sire = db.dat.get(db.dat.get(a, herd::kSire), herd::kId);
  line.dam = db.dat.get(db.dat.get(a, herd::kDam), herd::kId);
  set_census_abilities(line, own_pta_milk(db, a), own_transmitting_ability(db, a));
  return line;
}

void set_census_abilities(CensusLine& line, std::int64_t milk, const TransmittingAbility& t) {
  line.milk = milk;
  line.fat = t.fat;
  line.prot = t.prot;
  line.sc = t.sc;
  line.alleles = {t.kcn.first, t.kcn.second, t.blg.first, t.blg.second};
}

}  // namespace report
