// A plan of matings. The dialogue's choices come from a spreadsheet instead of the keyboard:
// the same lists are offered (the AI sires, a promoted bull last; herd 1's dams in DAMS.SYS
// order) and the same files are left, so a plan and a dialogue with the same choices cannot be
// told apart by the next run. The whole plan is checked before anything is written, and the
// three files are then written together.
#include "matings/plan_intake.h"

#include <algorithm>
#include <iostream>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "advice/advice.h"
#include "common/errors.h"
#include "common/file_names.h"
#include "common/files.h"
#include "common/plan_file.h"

namespace matings {
namespace {

namespace fs = std::filesystem;

// The dams the plan leaves without a sire leave the herd at the next run (a plan that mates
// none leaves herd 1 to the automatic matings, which take its cows but no heifer): said on
// standard error, with their IDs.
void note_unmated(const std::vector<Dam>& dams, std::ostream& err) {
  std::vector<std::int32_t> unmated;
  for (const Dam& d : dams)
    if (d.sire <= 0 && std::find(unmated.begin(), unmated.end(), d.cow) == unmated.end())
      unmated.push_back(d.cow);
  std::set<std::int32_t> all;
  for (const Dam& d : dams) all.insert(d.cow);
  if (unmated.empty()) return;
  if (unmated.size() == all.size()) {
    err << "matings: the plan gives none of herd 1's " << all.size()
        << " cows and heifers a sire; at the next run its cows are mated to AI sires drawn at "
           "random and its heifers leave the herd\n";
    return;
  }
  err << "matings: the plan leaves " << unmated.size() << " of herd 1's " << all.size()
      << " cows and heifers without a sire; " << (unmated.size() == 1 ? "she leaves" : "they leave")
      << " the herd at the next run:";
  for (std::size_t i = 0; i < unmated.size(); ++i) err << (i == 0 ? " " : ", ") << unmated[i];
  err << "\n";
}

// The lists a plan chooses from: the AI sires (and the promoted bull, last) and herd 1's dams.
struct Offered {
  std::vector<std::int32_t> sires;
  common::Promotion promotion;
  std::vector<Dam> dams;
};

Offered offered(const fs::path& dir, std::optional<std::int32_t> promote) {
  Offered o;
  const std::int32_t next_run = read_next_run(dir);
  o.sires = ai_sire_ids(dir);
  if (promote) {
    if (!is_own_yearling(dir, *promote))
      common::stop("--promote " + std::to_string(*promote) + ": " +
                   std::string(common::kSiresFile) +
                   " lists no yearling bull of herd 1 with this ID");
    o.promotion = promotion_of(*promote, next_run);
    o.sires.push_back(o.promotion.new_id);
  }
  o.dams = read_own_dams(dir);
  return o;
}

// The plan's rows checked against the lists of `o` and applied to its dams; then the three
// files written in one commit.
std::vector<Dam> apply(Offered o, const fs::path& dir, const std::string& name,
                       const std::vector<common::PlanRow>& rows) {
  std::vector<Dam>& dams = o.dams;
  std::set<std::int32_t> planned;
  int matings = 0;
  for (const common::PlanRow& row : rows) {
    const std::int32_t cow = common::plan_id(name, row.line, "cow", row.cow);
    const std::int32_t sire = common::plan_id(name, row.line, "sire", row.sire);
    const auto dam =
        std::find_if(dams.begin(), dams.end(), [&](const Dam& d) { return d.cow == cow; });
    if (row.cow.empty() || dam == dams.end())
      common::stop_in_file(name, row.line,
                           "cow '" + row.cow + "' is not a cow or heifer of herd 1 in " +
                               std::string(common::kDamsFile));
    if (!planned.insert(cow).second)
      common::stop_in_file(name, row.line,
                           "cow " + row.cow + " is planned on an earlier line already");
    if (row.sire.empty()) continue;  // left unmated
    if (std::find(o.sires.begin(), o.sires.end(), sire) == o.sires.end())
      common::stop_in_file(name, row.line,
                           "sire " + row.sire + " is not an AI sire of " +
                               std::string(common::kSiresFile) +
                               (o.promotion.herd != 0
                                    ? " nor the promoted bull " + std::to_string(o.promotion.new_id)
                                    : std::string()));
    // Every entry of the dam's ID takes the sire, as in the dialogue.
    for (Dam& d : dams)
      if (d.cow == cow) d.sire = sire;
    ++matings;
  }

  // The dialogue writes JOKER.TXT after every mating entered (so not at all when none is) and
  // YEARLINGS.TXT with MATINGS.TXT at its end.
  common::Staging out(dir);
  if (matings > 0) out.create(common::kJokerFile).raw(common::joker_text(o.promotion, dams));
  stage_decisions(out, o.promotion, dams);
  out.commit();
  return dams;
}

}  // namespace

std::vector<Dam> apply_plan(const fs::path& dir, const std::string& name,
                            const std::vector<common::PlanRow>& rows,
                            std::optional<std::int32_t> promote) {
  return apply(offered(dir, promote), dir, name, rows);
}

int run_plan(const fs::path& dir, const fs::path& plan, std::optional<std::int32_t> promote,
             std::ostream& err) {
  const std::string name = plan.string();
  // The lists are read before the plan, so that their faults are named first.
  Offered lists = offered(dir, promote);
  const std::vector<common::PlanRow> rows = common::read_plan_rows(plan, name);
  const std::vector<Dam> dams = apply(std::move(lists), dir, name, rows);
  // The dams left without a sire are counted and named in one line, as the dialogue counts
  // them; the check adds what else the plan breaks.
  note_unmated(dams, err);
  std::vector<advice::PlannedMating> asked;
  for (const common::PlanRow& row : rows)
    asked.push_back({row.line, common::plan_id(name, row.line, "cow", row.cow),
                     common::plan_id(name, row.line, "sire", row.sire)});
  advice::print_plan_warnings(dir, plan.filename().string(), asked, promote, err,
                              advice::Unmated::kLeftOut);
  return 0;
}

}  // namespace matings
