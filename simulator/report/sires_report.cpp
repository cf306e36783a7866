// Sires report. An AI sire's PTA is half its estimated breeding value, and its daughters with
// completed lactations are what make the evaluation reliable: a sire with more recorded
// daughters than the class's threshold is flagged as proven (" D "). A yearling bull promoted in
// this run has no evaluation of its own as a sire yet, so its row shows the parent average
// (a quarter of each parent's breeding value), while the census keeps its own evaluation.
#include "simulator/report/sires_report.h"

#include "common/format.h"
#include "common/layouts.h"
#include "simulator/setup/traits.h"

namespace report {

using herd::Database;

namespace {

void write_headings(common::LineWriter& out) {
  static const common::Format kGroups{
      "(27X,21HPATERNAL GRANDPARENTS,2X,21HMATERNAL GRANDPARENTS,2X,9HDAUGHTERS,14X,5HP T A,"
      "14X,7HMARKERS)"};
  static const common::Format kGroupRule{"(27X,21(1H-),2X,21(1H-),2X,9(1H-),2X,29(1H-),2X,7(1H-))"};
  static const common::Format kTitles{
      "(3X,2HNO,6X,4HSIRE,3X,3HDAM,2X,3HHRD,3X,3HPGS,2X,3HHRD,3X,3HPGD,2X,3HHRD,4X,3HMGS,2X,"
      "3HHRD,3X,3HMGD,2X,3HHRD,3X,2HNO,2X,4HR/DA,3X,7HMILK %R,3X,4H%FAT,2X,5H%PROT,4X,2HSC,3X,"
      "3HKCN,1X,3HBLG,2X,4HINBR)"};
  static const common::Format kTitleRule{
      "(1X,6(1H-),3X,6(1H-),1X,9(1H-),1X,10(1H-),1X,10(1H-),2X,10(1H-),1X,10(1H-),2X,4(1H-),"
      "1X,4(1H-),2X,8(1H-),1X,6(1H-),1X,6(1H-),1X,6(1H-),2X,3(1H-),1X,3(1H-),2X,4(1H-))"};
  out.line(kGroups({}));
  out.line(kGroupRule({}));
  out.line(kTitles({}));
  out.line(kTitleRule({}));
}

}  // namespace

SireSummary sire_summary(const Database& db, int ndpro, int a) {
  SireSummary b;
  const int s = db.dat.get(a, herd::kSire);
  const int d = db.dat.get(a, herd::kDam);
  b.number = db.dat.get(a, herd::kId);
  b.daughters = db.rr.get(a, herd::kRecordedProgeny);
  b.proven = b.daughters > ndpro;
  b.sire = db.dat.get(s, herd::kId);
  b.dam = s != 0 && d != 0 ? db.dat.get(d, herd::kId) : 0;
  b.herd = db.dat.get(a, herd::kHerd);
  b.grandparents = grandparents(db, s, d, GrandparentsShown::kOfRecordedParent);
  if (b.daughters > 0)
    b.records_per_daughter =
        static_cast<double>(db.rr.get(a, herd::kProgenyRecords)) / static_cast<double>(b.daughters);
  b.transmitting = own_transmitting_ability(db, a);
  if (a <= db.nanim0) {
    b.milk = own_pta_milk(db, a);
  } else {
    // A bull promoted this run: the mean of his parents' PTAs in place of his own.
    auto mean_pta = [&](setup::Trait t) {
      return setup::pta(db.sol.get(s, t), t) / 2 + setup::pta(db.sol.get(d, t), t) / 2;
    };
    b.milk = trunc_i(mean_pta(setup::kMilk));
    b.transmitting.fat = mean_pta(setup::kFat);
    b.transmitting.prot = mean_pta(setup::kProtein);
    b.transmitting.sc = mean_pta(setup::kScc);
  }
  return b;
}

std::string sire_row(const SireSummary& s) {
  static const common::Format kRow{
      "(1X,I6,A3,I6,1X,I4,1X,I4,1X,I6,I4,1X,I6,I4,2X,I6,I4,1X,I6,I4,2X,I4,1X,F4.1,2X,I5,I3,"
      "3F7.3,2X,I1,1X,I1,1X,I1,1X,I1,2X,F4.1)"};
  const std::string_view flag = s.proven ? " D " : "   ";
  const Grandparents& g = s.grandparents;
  const TransmittingAbility& t = s.transmitting;
  return kRow({s.number,     flag,         s.sire,       s.dam,        s.herd,
               g.pgs.number, g.pgs.herd,   g.pgd.number, g.pgd.herd,   g.mgs.number,
               g.mgs.herd,   g.mgd.number, g.mgd.herd,   s.daughters,  s.records_per_daughter,
               s.milk,       t.rel_pct,    t.fat,        t.prot,       t.sc,
               t.kcn.first,  t.kcn.second, t.blg.first,  t.blg.second, t.inbr});
}

CensusLine sire_census(const Database& db, int a) {
  return own_census(db, a, db.dat.get(a, herd::kId) / 1000 - 900, true);
}

void write_sires_and_trend(const Database& db, const setup::Context& ctx,
                           const std::vector<common::TrendLine>& this_year, common::Staging& out,
                           Exports& exports) {
  common::LineWriter& sires = out.create(common::sires_report_name(ctx.iyear));
  common::LineWriter& evol = out.create(common::kEvolFile);

  // Earlier years' trend lines, as they were read.
  for (const common::TrendLine& line : db.trend) common::write_trend_line(evol, line);

  write_lines(sires, title_block(ctx, 0));

  for (const common::TrendLine& line : this_year) common::write_trend_line(evol, line);

  sires.line(" SIRES SUMMARY");
  sires.line(sires_rule());
  write_headings(sires);
  for (int a = 1; a <= db.nanim; ++a) {
    if (!common::is_sires_report_id(db.dat.get(a, herd::kId))) continue;
    sires.line(sire_row(sire_summary(db, ctx.par.ndpro, a)));
    exports.census_line(sire_census(db, a));
  }
  sires.line(sires_rule());
  sires.close();
  evol.close();
}

}  // namespace report
