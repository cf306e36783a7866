#include "server/submission.h"

#include <optional>
#include <sstream>
#include <vector>

#include "advice/plan.h"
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

void submit_choices(const fs::path& dir, const MatingsView& view, const Choices& choices,
                    const SaveGuard& guard) {
  std::vector<common::PlanRow> rows;
  for (const common::PlanLine& l : plan_of(view, choices))
    rows.push_back({static_cast<long>(rows.size()) + 2, std::to_string(l.cow),
                    l.sire == 0 ? std::string() : std::to_string(l.sire)});
  std::optional<common::DirectoryLock> lock;
  lock_and_recover(lock, dir);
  check_year(dir, view.next_run);
  if (guard.check) guard.check();
  apply(dir, rows, choices.promote);
  if (guard.record) guard.record();
}

void submit_plan(const fs::path& dir, const std::string& plan, std::int32_t promote,
                 std::int32_t next_run, const SaveGuard& guard) {
  const std::vector<common::PlanRow> rows = common::plan_rows(plan, common::kPlanFile);
  std::optional<common::DirectoryLock> lock;
  lock_and_recover(lock, dir);
  check_year(dir, next_run);
  if (guard.check) guard.check();
  apply(dir, rows, promote);
  if (guard.record) guard.record();
}

void write_no_matings(const fs::path& dir, std::int32_t next_run) {
  check_year(dir, next_run);
  apply(dir, {}, 0);
}

void write_fallback(const fs::path& dir, Fallback fallback, std::int32_t next_run) {
  if (fallback == Fallback::kKalvo) return write_no_matings(dir, next_run);
  check_year(dir, next_run);
  const advice::ClassData data = advice::load_class(dir);
  const advice::Offers offers = advice::offers(data, std::nullopt);
  if (offers.sires.empty()) common::stop("no AI sire is on offer for the course's default");
  // Every dam to the sire of the advice's plan, or to the sire of the highest merit (PTA milk;
  // the first listed of equal ones).
  std::vector<std::size_t> sire(data.dams.size(), 0);
  if (fallback == Fallback::kAdvice) {
    sire = advice::optimal_plan(data, offers, advice::PlanOptions{}).sire;
  } else {
    std::size_t best = 0;
    for (std::size_t j = 1; j < offers.sires.size(); ++j)
      if (offers.sires[j].merit > offers.sires[best].merit) best = j;
    sire.assign(data.dams.size(), best);
  }
  std::vector<common::PlanRow> rows;
  for (std::size_t i = 0; i < data.dams.size() && i < sire.size(); ++i)
    rows.push_back({static_cast<long>(i) + 2, std::to_string(data.dams[i].id),
                    std::to_string(offers.sires[sire[i]].id)});
  apply(dir, rows, 0);
}

}  // namespace server
