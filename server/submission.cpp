#include "server/submission.h"

#include <optional>
#include <sstream>
#include <vector>

#include "common/errors.h"
#include "common/file_names.h"
#include "common/files.h"
#include "common/plan_file.h"
#include "matings/plan_intake.h"
#include "server/class_dir.h"

namespace server {
namespace fs = std::filesystem;

namespace {

// The plan's lines of `choices` over the dams of `view`: one per dam, in the dialogue's order.
std::vector<common::PlanLine> plan_of(const MatingsView& view, const Choices& choices) {
  std::vector<common::PlanLine> lines;
  for (const DamRow& d : view.dams) {
    const auto s = choices.sire_of.find(d.id);
    lines.push_back({d.id, s == choices.sire_of.end() ? 0 : s->second, {}});
  }
  return lines;
}

// Stops when the year of `dir` has been advanced since the page for run `next_run` was made.
void check_year(const fs::path& dir, std::int32_t next_run) {
  if (runs_done(dir) + 1 != next_run)
    common::stop("the year has been advanced since the page was made; nothing was written");
}

// The plan `rows` taken into `dir` by the matings program's own plan code, under the name the
// student knows the plan by. The caller holds the directory's lock.
void apply(const fs::path& dir, const std::vector<common::PlanRow>& rows, std::int32_t promote) {
  matings::apply_plan(dir, common::kPlanFile, rows,
                      promote == 0 ? std::nullopt : std::optional<std::int32_t>(promote));
}

// The directory's lock, waited for, with an interrupted commit finished.
void lock_and_recover(std::optional<common::DirectoryLock>& lock, const fs::path& dir) {
  wait_for_moment_lock(lock, dir);
  std::ostringstream ignored;
  common::recover_class_directory(dir, ignored);
}

}  // namespace

std::string plan_csv(const MatingsView& view, const Choices& choices) {
  return common::plan_text(plan_of(view, choices));
}

void submit_choices(const fs::path& dir, const MatingsView& view, const Choices& choices) {
  std::vector<common::PlanRow> rows;
  for (const common::PlanLine& l : plan_of(view, choices))
    rows.push_back({static_cast<long>(rows.size()) + 2, std::to_string(l.cow),
                    l.sire == 0 ? std::string() : std::to_string(l.sire)});
  std::optional<common::DirectoryLock> lock;
  lock_and_recover(lock, dir);
  check_year(dir, view.next_run);
  apply(dir, rows, choices.promote);
}

void submit_plan(const fs::path& dir, const std::string& plan, std::int32_t promote,
                 std::int32_t next_run) {
  std::optional<common::DirectoryLock> lock;
  lock_and_recover(lock, dir);
  check_year(dir, next_run);
  apply(dir, common::plan_rows(plan, common::kPlanFile), promote);
}

void write_no_matings(const fs::path& dir, std::int32_t next_run) {
  check_year(dir, next_run);
  apply(dir, {}, 0);
}

}  // namespace server
