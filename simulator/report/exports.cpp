// Export lines for the course's own records. The cows' summary, the yearlings summary and the
// sires report each add the lines of the animals they walk, so a herd's lines follow its cows'
// and yearlings' order and the sires come last; nothing in the system reads them back.
#include "simulator/report/exports.h"

#include "common/format.h"
#include "simulator/report/report_lines.h"
#include "simulator/setup/traits.h"

namespace report {

const common::StateLayout& census_layout(bool male) {
  using Reading = common::StateLayout::Reading;
  // A sire line's cohort is its ID / 1000 - 900: for an animal born in the herds, listed with
  // the sires from run 90 on, it does not fit its 3 columns, and the reader takes the asterisks
  // as no cohort.
  static const common::StateLayout kFemale =
      common::StateLayout("CENSUS.SYS", "(I3,I5,I8,3H F ,I8,I8,I8,3F10.2,4I3)", Reading::kColumns)
          .unchecked(1);
  static const common::StateLayout kMale =
      common::StateLayout("CENSUS.SYS", "(I3,I5,I8,3H M ,I8,I8,I8,3F10.2,4I3)", Reading::kColumns)
          .unchecked(1);
  return male ? kMale : kFemale;
}

namespace {
std::array<common::Value, 13> census_values(const CensusLine& c) {
  return {c.cohort, c.herd, c.number,     c.sire,       c.dam,        c.milk,      c.fat,
          c.prot,   c.sc,   c.alleles[0], c.alleles[1], c.alleles[2], c.alleles[3]};
}
}  // namespace

std::string census_text(const CensusLine& c) {
  return census_layout(c.male).format()(census_values(c));
}

void write_census_line(common::LineWriter& out, const CensusLine& c) {
  census_layout(c.male).write(out, census_values(c));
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
