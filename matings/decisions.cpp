// The lists the dialogue chooses from and the texts of the files it leaves, shared with the
// plan of matings. The lists are read only as far as the choices need them: herd and ID of each
// SIRES.SYS line, herd, row and ID of each DAMS.SYS line.
#include "matings/decisions.h"

#include <string>
#include <utility>

#include "common/errors.h"
#include "common/freeform.h"

namespace matings {
namespace {

namespace fs = std::filesystem;

// Opens a list that is read to the end of its file. Blank lines after its last line hold no
// entry: the end of the file ends the list there just as right after the last line.
common::Reader open_list(const fs::path& dir, const char* name) {
  common::Reader file = common::Reader::open((dir / name).string(), name);
  std::string text;
  while (!file.at_end()) {
    text += file.read_line();
    text += '\n';
  }
  text.erase(text.find_last_not_of(" ,\t\r\n") + 1);
  return common::Reader::from_text(std::move(text), name);
}

}  // namespace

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

std::vector<std::int32_t> read_ai_sires(const fs::path& dir) {
  common::Reader sires = open_list(dir, common::kSiresFile);
  std::vector<std::int32_t> ids;
  while (!sires.at_end()) {
    std::int32_t herd = 0, id = 0;
    sires.read(herd, id);
    if (!common::is_ai_sire_id(id)) break;
    ids.push_back(id);
  }
  return ids;
}

// The yearlings are listed herd by herd after the AI sires, so the first line of a later herd
// ends the search.
bool is_own_yearling(const fs::path& dir, std::int32_t id) {
  common::Reader sires = open_list(dir, common::kSiresFile);
  while (!sires.at_end()) {
    std::int32_t herd = 0, listed = 0;
    sires.read(herd, listed);
    if (herd > kHerd) return false;
    if (herd == kHerd && listed == id) return true;
  }
  return false;
}

std::vector<Dam> read_own_dams(const fs::path& dir) {
  common::Reader dams = open_list(dir, common::kDamsFile);
  std::vector<Dam> own;
  while (!dams.at_end()) {
    std::int32_t herd = 0, row = 0, id = 0;
    dams.read(herd, row, id);
    if (herd == kHerd) own.push_back({id, 0});
  }
  return own;
}

common::Promotion promotion_of(std::int32_t yearling, std::int32_t next_run) {
  return {kHerd, yearling, common::promoted_sire_id(next_run)};
}

std::string joker_text(const common::Promotion& promotion, const std::vector<Dam>& dams) {
  std::string text =
      common::FreeLine().add(promotion.new_id).add(promotion.yearling).str() + "\r\n";
  for (const Dam& dam : dams) text += common::FreeLine().add(dam.cow).add(dam.sire).str() + "\r\n";
  text += common::FreeLine().add(0).add(0).str() + "\r\n";
  return text;
}

std::string yearlings_text(const common::Promotion& p) {
  return p.herd == 0 ? common::no_promotion_line() + "\r\n"
                     : common::promotion_line(p) + "\r\n" + common::promotion_end_line() + "\r\n";
}

std::string matings_text(const std::vector<Dam>& dams) {
  std::string text = common::matings_header_line() + "\r\n";
  for (const Dam& dam : dams)
    if (dam.sire > 0) text += common::mating_line({kHerd, dam.sire, dam.cow}) + "\r\n";
  text += common::matings_end_line() + "\r\n";
  return text;
}

void stage_decisions(common::Staging& staging, const common::Promotion& promotion,
                     const std::vector<Dam>& dams) {
  staging.create(common::kYearlingsFile).raw(yearlings_text(promotion));
  staging.create(common::kMatingsFile).raw(matings_text(dams));
}

void write_decisions(const fs::path& dir, const common::Promotion& promotion,
                     const std::vector<Dam>& dams) {
  common::DirectoryLock lock(dir);
  common::Staging staging(dir);
  stage_decisions(staging, promotion, dams);
  staging.commit();
}

}  // namespace matings
