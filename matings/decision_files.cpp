// The lists the dialogue chooses from and the decision files it leaves, shared with the
// plan of matings. The lists are read by their one reader, to the end of their files.
#include "matings/decision_files.h"

#include <optional>
#include <string>

#include "common/errors.h"
#include "common/freeform.h"

namespace matings {
namespace {

namespace fs = std::filesystem;

}  // namespace

// Each of RUN.SYS, SIRES.SYS and DAMS.SYS is looked for first, so a missing file is a Stop naming
// that file rather than a read error further on.
std::int32_t read_next_run(const fs::path& dir) {
  for (const char* name : {common::kRunFile, common::kSiresFile, common::kDamsFile})
    if (!fs::exists(dir / name))
      common::stop_in_file(name, 0,
                           "the file does not exist; kalvo's first run writes it: run kalvo in "
                           "this class directory first");
  const std::int32_t next_run = common::read_next_run((dir / common::kRunFile).string());
  if (next_run < common::kFirstLaterRun || next_run > common::kLastRunNumber)
    common::stop_in_file(common::kRunFile, 1,
                         "the run number " + std::to_string(next_run) +
                             " is not that of a later run (" +
                             std::to_string(common::kFirstLaterRun) + " to " +
                             std::to_string(common::kLastRunNumber) + ")");
  return next_run;
}

std::vector<std::int32_t> ai_sire_ids(const fs::path& dir) {
  std::vector<std::int32_t> ids;
  for (const common::SireLine& s : common::read_ai_sires(dir)) ids.push_back(s.id());
  return ids;
}

bool is_own_yearling(const fs::path& dir, std::int32_t id) {
  bool found = false;
  // Every SIRES.SYS line is visited and the flag is only ever set; the `ai` test keeps AI sires
  // from matching even when they share herd 1 and the ID.
  common::read_sires(dir, std::nullopt, [&](const common::SireLine& s, bool ai, const auto&) {
    if (!ai && s.herd() == kHerd && s.id() == id) found = true;
  });
  return found;
}

std::vector<Dam> read_own_dams(const fs::path& dir) {
  std::vector<Dam> own;
  common::read_dams(dir, std::nullopt, [&](const common::DamLine& d, bool, const auto&) {
    // Each dam starts with sire 0, the not-mated mark that stage_decisions leaves out of
    // MATINGS.TXT.
    if (d.herd() == kHerd) own.push_back({d.id(), 0});
  });
  return own;
}

common::Promotion promotion_of(std::int32_t yearling, std::int32_t next_run) {
  // The new ID comes from the run number alone, so the same yearling promoted before another run
  // gets another ID.
  return {kHerd, yearling, common::promoted_sire_id(next_run)};
}

void stage_decisions(common::Staging& staging, const common::Promotion& promotion,
                     const std::vector<Dam>& dams) {
  common::write_yearlings(staging.create(common::kYearlingsFile), promotion);
  std::vector<common::Mating> matings;
  for (const Dam& dam : dams)
    if (dam.sire > 0) matings.push_back({kHerd, dam.sire, dam.cow});
  common::write_matings(staging.create(common::kMatingsFile), matings);
}

void write_decisions(const fs::path& dir, const common::Promotion& promotion,
                     const std::vector<Dam>& dams) {
  // The lock is taken before staging, so both files are staged and committed while it is held.
  common::DirectoryLock lock(dir);
  common::Staging staging(dir);
  stage_decisions(staging, promotion, dams);
  staging.commit();
}

}  // namespace matings
