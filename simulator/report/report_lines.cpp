// Shared lines of the herd report and the sires report. Both files open with the same title
// block (course, campus, academic year, run and virtual date) and separate their sections with
// blank lines and rules of dashes.
#include "simulator/report/report_lines.h"

#include "common/format.h"
#include "simulator/random/random.h"
#include "simulator/setup/traits.h"

namespace report {

namespace {

// A 20-character text field as it is held: cut to 20 characters, blanks after it.
std::string stored20(std::string_view text) {
  // A shorter text is padded: a 14-character course name gets 6 blanks after it. A longer one
  // keeps only its first 20 characters, so the field is always 20 wide.
  std::string s(text.substr(0, 20));
  s.resize(20, ' ');
  return s;
}

}  // namespace

std::string herd_rule() {
  static const common::Format kRule{"(1X,137(1H-))"};
  // The format holds only literal items, so it is applied to an empty value list.
  return kRule({});
}

std::string sires_rule() {
  static const common::Format kRule{"(1X,127(1H-))"};
  return kRule({});
}

std::vector<std::string> title_block(const setup::Context& ctx, int herd) {
  static const common::Format kCourse{"(1X,15HCourse Number: ,A20)"};
  static const common::Format kCampus{"(1X,15HUniv.-Campus:  ,A20)"};
  static const common::Format kAcademicYear{"(1X,15HAcademic year: ,I4)"};
  static const common::Format kHerd{"(1X,5HHerd:,7X,I4,2X,A20)"};
  static const common::Format kYear{"(1X,5HYear:,7X,I4)"};
  static const common::Format kDate{"(1X,13HVirtual date:,1X,2I1,1H/,2I1,1H/,2I1)"};

  const setup::Params& p = ctx.par;
  const setup::DateDigits& d = ctx.digits;
  std::vector<std::string> lines;
  // The title starts with two one-blank lines and then one truly empty line.
  lines.emplace_back(kBlankLine);
  lines.emplace_back(kBlankLine);
  lines.emplace_back("");
  lines.push_back(kCourse({stored20(p.course)}));
  lines.push_back(kCampus({stored20(p.campus)}));
  lines.push_back(kAcademicYear({p.acyear}));
  lines.emplace_back(kBlankLine);
  if (herd > 0) {
    // hname is indexed by herd number. A herd at or past its size gets an empty name, which
    // stored20 prints as 20 blanks.
    const std::string name =
        static_cast<std::size_t>(herd) < p.hname.size() ? p.hname[herd] : std::string();
    lines.push_back(kHerd({herd, stored20(name)}));
  }
  lines.push_back(kYear({ctx.iyear}));
  // The six date digits fill three two-digit groups separated by slashes.
  lines.push_back(kDate({d[0], d[1], d[2], d[3], d[4], d[5]}));
  lines.emplace_back(kBlankLine);
  // The herd report gets a second blank line here.
  if (herd > 0) lines.emplace_back(kBlankLine);
  return lines;
}

void write_lines(common::LineWriter& out, const std::vector<std::string>& lines) {
  for (const std::string& line : lines) out.line(line);
}

Relative relative(const herd::Database& db, int row) {
  // Row 0 returns (0, 0) at once, without reading the animal table.
  if (row == 0) return {};
  return {db.dat.get(row, herd::kId), db.dat.get(row, herd::kHerd)};
}

Grandparents grandparents(const herd::Database& db, int sire, int dam, GrandparentsShown shown) {
  // In the second mode the test reads the parent's own sire column. A parent with a recorded dam
  // but sire 0 therefore shows no grandparents. Any pair not shown keeps the (0, 0) defaults of
  // Grandparents.
  const auto parent_shown = [&](int parent) {
    return shown == GrandparentsShown::kOfRecordedParent ? parent != 0
                                                         : db.dat.get(parent, herd::kSire) != 0;
  };
  Grandparents g;
  if (parent_shown(sire)) {
    g.pgs = relative(db, db.dat.get(sire, herd::kSire));
    g.pgd = relative(db, db.dat.get(sire, herd::kDam));
  }
  if (parent_shown(dam)) {
    g.mgs = relative(db, db.dat.get(dam, herd::kSire));
    g.mgd = relative(db, db.dat.get(dam, herd::kDam));
  }
  return g;
}

Alleles alleles(int code) {
  int a1 = 0;
  int a2 = 0;
  // marker2 fills a1 and a2 through references.
  rnd::marker2(code, a1, a2);
  return {a1, a2};
}

TransmittingAbility own_transmitting_ability(const herd::Database& db, int a) {
  TransmittingAbility t;
  // The stored reliability is a fraction: 0.857 becomes 85 after truncation.
  t.rel_pct = reliability_pct(db.rel.get(a, herd::kReliability));
  t.fat = setup::pta(db.sol.get(a, setup::kFat), setup::kFat);
  t.prot = setup::pta(db.sol.get(a, setup::kProtein), setup::kProtein);
  t.sc = setup::pta(db.sol.get(a, setup::kScc), setup::kScc);
  t.kcn = alleles(db.dat.get(a, herd::kGene1));
  t.blg = alleles(db.dat.get(a, herd::kGene2));
  // A diagonal of 1.0625 gives an inbreeding of 6.25 percent.
  t.inbr = inbreeding_pct(db.sim.get(a, herd::kDiagA));
  return t;
}

std::int64_t own_pta_milk(const herd::Database& db, int a) {
  // Truncation is toward zero, so a PTA of -123.9 prints as -123.
  return trunc_i(setup::pta(db.sol.get(a, setup::kMilk), setup::kMilk));
}

}  // namespace report
