// Yearlings and calves summaries. A young animal has no evaluation of its own worth showing:
// its predicted transmitting ability is the parent average, a quarter of the sum of its parents'
// breeding values (half of each parent's PTA), and its reliability the parent-average
// reliability, a quarter of the sum of its parents' reliabilities. Animals are numbered by their
// position in their herd's block of the calf table, both sexes in one sequence: this run's year
// for the yearlings, the next run's for the calves, which will carry that number as yearlings.
#include "simulator/report/young_stock.h"

#include "common/format.h"
#include "common/layouts.h"
#include "simulator/setup/traits.h"

namespace report {

using herd::Database;

namespace {

// The transmitting ability of a young animal of parent rows s and d: the parent-average PTAs and
// reliability (a quarter of the sum of the parents' reliabilities), the alleles of its own marker
// genotypes and the inbreeding of its relationship diagonal `diag`.
TransmittingAbility parent_average_ability(const Database& db, int s, int d, int gene1, int gene2,
                                           double diag) {
  auto parent_average = [&](setup::Trait t) {
    return setup::parent_average_pta(db.sol.get(s, t), db.sol.get(d, t), t);
  };
  TransmittingAbility t;
  const double reliability =
      (db.rel.get(s, herd::kReliability) + db.rel.get(d, herd::kReliability)) * 0.25;
  t.rel_pct = reliability_pct(reliability);
  t.fat = parent_average(setup::kFat);
  t.prot = parent_average(setup::kProtein);
  t.sc = parent_average(setup::kScc);
  t.kcn = alleles(gene1);
  t.blg = alleles(gene2);
  t.inbr = inbreeding_pct(diag);
  return t;
}

struct Section {
  const herd::CalfTable* table;
  std::string_view title;
  std::string_view male_label;
  std::string_view female_label;
};

Section section(const Database& db, YoungStock kind) {
  if (kind == YoungStock::kYearlings)
    return {&db.calf1, " YEARLINGS SUMMARY", " BULLS (BETWEEN 8 AND 20 MONTHS)",
            " HEIFERS (BETWEEN 2 AND 14 MONTHS)"};
  return {&db.calf2, " CALVES SUMMARY", " MALES (LESS THAN 8 MONTHS)",
          " FEMALES (LESS THAN 2 MONTHS)"};
}

void write_headings(common::LineWriter& out) {
  static const common::Format kGroups{
      "(22X,21HPATERNAL GRANDPARENTS,2X,21HMATERNAL GRANDPARENTS,39X,5HP T A,15X,6HMARKER)"};
  static const common::Format kGroupRule{
      "(22X,21(1H-),2X,21(1H-),3X,5HBIRTH,19X,29(1H-),2X,8(1H-))"};
  static const common::Format kTitles{
      "(2X,2HNO,4X,4HSIRE,4X,3HDAM,5X,3HPGS,2X,3HHRD,3X,3HPGD,2X,3HHRD,4X,3HMGS,2X,3HHRD,3X,"
      "3HMGD,2X,3HHRD,4X,4HDATE,8X,6HSTATUS,6X,4HMILK,1X,2H%R,2X,4H%FAT,3X,5H%PROT,3X,2HSC,4X,"
      "3HKCN,2X,3HBLG,2X,4HINBR)"};
  static const common::Format kTitleRule{
      "(1X,4(1H-),2X,6(1H-),1X,6(1H-),2X,10(1H-),1X,10(1H-),2X,10(1H-),1X,10(1H-),2X,8(1H-),"
      "2X,13(1H-),2X,8(1H-),1X,6(1H-),1X,6(1H-),1X,6(1H-),2X,3(1H-),2X,3(1H-),2X,4(1H-))"};
  out.line(kGroups({}));
  out.line(kGroupRule({}));
  out.line(kTitles({}));
  out.line(kTitleRule({}));
}

}  // namespace

YoungAnimal young_animal(const Database& db, const herd::CalfTable& table, int r,
                         std::int64_t number, int young_row) {
  YoungAnimal a;
  const int s = table.get(r, herd::kCalfSire);
  const int d = table.get(r, herd::kCalfDam);
  a.number = number;
  a.sire = db.dat.get(s, herd::kId);
  a.dam = db.dat.get(d, herd::kId);
  a.grandparents = grandparents(db, s, d, GrandparentsShown::kOfParentWithRecordedSire);
  a.birth = setup::agefor(table.get(r, herd::kCalfBirth));
  a.male = table.get(r, herd::kCalfSex) == 1;
  a.alive = table.get(r, herd::kCalfAlive) == 1;
  a.status = a.alive ? kPresent : kDied;
  a.milk = setup::parent_average_pta(db.sol.get(s, setup::kMilk), db.sol.get(d, setup::kMilk),
                                     setup::kMilk);
  // Its 1 + F from the relationship pass, 0 for a row the pass did not reach.
  const bool passed = young_row >= 1 && young_row <= static_cast<int>(db.young_diag.size());
  const double diag = passed ? db.young_diag[static_cast<std::size_t>(young_row) - 1] : 0.0;
  a.transmitting = parent_average_ability(db, s, d, table.get(r, herd::kCalfGene1),
                                          table.get(r, herd::kCalfGene2), diag);
  return a;
}

std::string young_animal_row(const YoungAnimal& a) {
  static const common::Format kRow{
      "(1X,I4,2X,I6,2X,I4,3X,I6,1X,I3,1X,I6,1X,I3,2X,I6,1X,I3,1X,I6,1X,I3,2X,"
      "2I1,1H/,2I1,1H/,2I1,5X,A8,4X,I5,I3,3(1X,F6.3),2X,I1,1X,I1,2X,I1,1X,I1,1X,F5.1)"};
  const setup::DateDigits& b = a.birth;
  const Grandparents& g = a.grandparents;
  const TransmittingAbility& t = a.transmitting;
  return kRow({a.number,
               a.sire,
               a.dam,
               g.pgs.number,
               g.pgs.herd,
               g.pgd.number,
               g.pgd.herd,
               g.mgs.number,
               g.mgs.herd,
               g.mgd.number,
               g.mgd.herd,
               b[0],
               b[1],
               b[2],
               b[3],
               b[4],
               b[5],
               a.status,
               trunc_i(a.milk),
               t.rel_pct,
               t.fat,
               t.prot,
               t.sc,
               t.kcn.first,
               t.kcn.second,
               t.blg.first,
               t.blg.second,
               t.inbr});
}

CensusLine yearling_census(const YoungAnimal& a, int iyear, int h) {
  CensusLine line;
  line.cohort = iyear;
  line.herd = h;
  line.number = a.number;
  line.male = a.male;
  line.sire = a.sire;
  line.dam = a.dam;
  set_census_abilities(line, trunc_i(a.milk), a.transmitting);
  return line;
}

void young_stock_summary(const Database& db, const setup::Context& ctx, int h, YoungStock kind,
                         common::LineWriter* report, Exports& exports) {
  static const common::Format kYearlingsAverage{"(2X,I3,1X,17HYEARLINGS AVERAGE,70X,I5,3X,3F7.3)"};
  static const common::Format kCalvesAverage{"(2X,I3,1X,14HCALVES AVERAGE,73X,I5,3X,3F7.3)"};

  const int nherds = ctx.par.nherds;
  const Section sec = section(db, kind);
  const herd::CalfTable& table = *sec.table;
  const bool yearlings = kind == YoungStock::kYearlings;

  // The herd's block of the table, and (for the calves) the yearlings' rows of the young stock
  // before it.
  const herd::CalfBlocks blocks(table, nherds);
  const herd::CalfBlocks::Block block = blocks.block(h);
  const int yearling_rows = yearlings ? 0 : herd::CalfBlocks(db.calf1, nherds).total();
  const int number_year = yearlings ? ctx.iyear : ctx.iyear + 1;

  if (report) {
    if (!yearlings) {
      for (int i = 0; i < 3; ++i) report->line(kBlankLine);
      report->line(herd_rule());
    }
    report->line(sec.title);
    report->line(herd_rule());
    write_headings(*report);
    report->line(sec.male_label);
  }

  double sum_milk = 0;
  double sum_fat = 0;
  double sum_prot = 0;
  double sum_sc = 0;
  std::int64_t n = 0;
  for (int sex = 1; sex <= 2; ++sex) {
    if (sex == 2 && report) {
      report->line("  ");
      report->line(sec.female_label);
    }
    for (int r = block.first(); r <= block.last(); ++r) {
      if (table.get(r, herd::kCalfSex) != sex) continue;
      const int young_row = yearling_rows + blocks.number(r);
      const YoungAnimal a = young_animal(
          db, table, r, common::born_animal_id(number_year, block.place(r)), young_row);
      if (report) report->line(young_animal_row(a));
      sum_milk += a.milk;
      sum_fat += a.transmitting.fat;
      sum_prot += a.transmitting.prot;
      sum_sc += a.transmitting.sc;
      ++n;
      if (yearlings && a.alive) {
        exports.census_line(yearling_census(a, ctx.iyear, h));
        if (!a.male) exports.cows_line(h, a.number, ctx.iyear + 1);
      }
    }
  }

  if (report) {
    const double dn = static_cast<double>(n);
    const double milk = n > 0 ? sum_milk / dn : 0;
    const double fat = n > 0 ? sum_fat / dn : 0;
    const double prot = n > 0 ? sum_prot / dn : 0;
    const double sc = n > 0 ? sum_sc / dn : 0;
    const common::Format& average = yearlings ? kYearlingsAverage : kCalvesAverage;
    report->line(herd_rule());
    report->line(average({n, trunc_i(milk), fat, prot, sc}));
    report->line(herd_rule());
  }
}

}  // namespace report
