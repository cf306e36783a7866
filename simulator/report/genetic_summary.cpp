// Genetic summary of a herd's cows. A cow's predicted transmitting ability (PTA) is half her
// estimated breeding value; its reliability approximates how much information lies behind the
// evaluation. Her relatives in the animal table (her own progeny, her sire's and her dam's other
// progeny, full sibs counting on both sides) show how much of her family the herd and the
// class hold; her inbreeding coefficient comes from the relationship diagonal, 1 + F.
#include "simulator/report/genetic_summary.h"

#include "common/format.h"
#include "simulator/report/cows_summary.h"
#include "simulator/setup/traits.h"

namespace report {

using herd::Database;

ProgenyCounts::ProgenyCounts(const Database& db)
    : sire_(static_cast<std::size_t>(db.nanim) + 1, 0),
      dam_(static_cast<std::size_t>(db.nanim) + 1, 0) {
  for (int j = 1; j <= db.nanim; ++j) {
    const int s = db.dat.get(j, herd::kSire);
    const int d = db.dat.get(j, herd::kDam);
    if (s >= 0 && s <= db.nanim) ++sire_[static_cast<std::size_t>(s)];
    if (d >= 0 && d <= db.nanim) ++dam_[static_cast<std::size_t>(d)];
  }
}

std::int64_t ProgenyCounts::count(const std::vector<std::int64_t>& v, int row) {
  return row >= 0 && static_cast<std::size_t>(row) < v.size() ? v[static_cast<std::size_t>(row)]
                                                              : 0;
}

CowPedigree cow_pedigree(const Database& db, const ProgenyCounts& counts, int c,
                         std::int64_t calvings) {
  CowPedigree p;
  const int s = db.dat.get(c, herd::kSire);
  const int d = db.dat.get(c, herd::kDam);
  p.number = db.dat.get(c, herd::kId);
  p.sire = db.dat.get(s, herd::kId);
  p.dam = db.dat.get(d, herd::kId);
  p.grandparents = grandparents(db, s, d, GrandparentsShown::kOfRecordedParent);
  p.calvings = calvings;

  // Counted over the animal table; the cow herself is one of her sire's and her dam's progeny.
  const std::int64_t self = c >= 1 && c <= db.nanim ? 1 : 0;
  p.dm = counts.as_dam(c);
  if (s != 0) {
    p.ps = counts.as_sire(s) - self;
    p.ms = counts.as_dam(d) - self;
  }

  p.status = herd::has_left(db, c) ? kDied : kPresent;
  p.milk = own_pta_milk(db, c);
  p.transmitting = own_transmitting_ability(db, c);
  return p;
}

std::string cow_pedigree_row(const CowPedigree& p) {
  static const common::Format kRow{
      "(1X,I4,2X,I6,1X,I5,3X,I6,1X,I3,1X,I6,1X,I3,2X,I6,1X,I3,1X,I6,1X,I3,2X,I2,1X,I2,1X,I4,"
      "1X,I2,2X,A8,2X,I5,I3,1X,F6.3,1X,F6.3,1X,F6.3,2X,I1,1X,I1,2X,I1,1X,I1,2X,F4.1)"};
  const Grandparents& g = p.grandparents;
  const TransmittingAbility& t = p.transmitting;
  return kRow({p.number,     p.sire,       p.dam,      g.pgs.number, g.pgs.herd,   g.pgd.number,
               g.pgd.herd,   g.mgs.number, g.mgs.herd, g.mgd.number, g.mgd.herd,   p.calvings,
               p.dm,         p.ps,         p.ms,       p.status,     p.milk,       t.rel_pct,
               t.fat,        t.prot,       t.sc,       t.kcn.first,  t.kcn.second, t.blg.first,
               t.blg.second, t.inbr});
}

namespace {

const std::vector<std::string>& headings() {
  static const std::vector<std::string> kHeadings{
      "                      PATERNAL GRANDPARENTS  MATERNAL GRANDPARENTS    RELATIVES          "
      "                P T A               MARKER",
      "                      ---------------------  ---------------------  -------------        "
      "    -----------------------------  --------",
      "  NO    SIRE    DAM     PGS  HRD   PGD  HRD    MGS  HRD   MGD  HRD  OF DM  PS  MS   "
      "STATUS    MILK %R  %FAT   %PROT   SC    KCN  BLG  INBR",
      " ----  ------ ------  ---------- ----------  ---------- ----------  -- -- ---- --  "
      "--------  -------- ------ ------ ------  ---  ---  ----",
  };
  return kHeadings;
}

// Average PTAs of a group of the herd's cows (heifers, cows that have calved, all).
std::string average_row(const common::Format& f, const GroupSummary& g) {
  return f({trunc_i(g.cows), trunc_i(g.solutions[setup::kMilk] / 2), g.solutions[setup::kFat] / 2,
            g.solutions[setup::kProtein] / 2, g.solutions[setup::kScc] / 2});
}

}  // namespace

void genetic_summary(const Database& db, int h, const ProgenyCounts& counts,
                     const HerdSummary& summary, common::LineWriter& report) {
  static const common::Format kHeifers{"(2X,I3,1X,15HHEIFERS (2 YR) ,71X,I6,3X,3F7.3)"};
  static const common::Format kCows{"(2X,I3,1X,15HCOWS (>2 YR)   ,71X,I6,3X,3F7.3)"};
  static const common::Format kOverall{"(2X,I3,1X,15HOVERALL        ,71X,I6,3X,3F7.3)"};

  report.line(herd_rule());
  report.line(" GENETIC SUMMARY (COWS)");
  report.line(herd_rule());
  write_lines(report, headings());
  const herd::HerdCows cows(db, h);
  for (int k = 1; k <= cows.count(); ++k)
    report.line(cow_pedigree_row(
        cow_pedigree(db, counts, cows[k], summary.calvings[static_cast<std::size_t>(k - 1)])));
  report.line(herd_rule());
  report.line(average_row(kHeifers, summary.heifers));
  report.line(average_row(kCows, summary.cows));
  report.line(herd_rule());
  report.line(average_row(kOverall, summary.all));
  report.line(herd_rule());
  for (int i = 0; i < 3; ++i) report.line(kBlankLine);
  report.line(herd_rule());
}

}  // namespace report
