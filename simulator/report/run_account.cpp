// The account of a run. A dam of herd 1 leaves the herd in one of two ways: a cow that reaches
// her drawn productive life is reported this year and then culled (she is not offered for
// mating again), and a cow or heifer that the manager offered no sire, in a herd that had
// matings chosen, is not carried into the next year at all.
#include "simulator/report/run_account.h"

#include <set>

#include "common/fields.h"
#include "common/file_names.h"
#include "simulator/report/genotyping_section.h"

namespace report {
namespace {

constexpr int kOwnHerd = 1;  // the student's herd
// IDs listed per reason; more are counted only.
constexpr std::size_t kListed = 20;

std::string ids_line(const std::vector<std::int32_t>& ids) {
  std::string text;
  for (std::size_t i = 0; i < ids.size() && i < kListed; ++i) text += " " + std::to_string(ids[i]);
  if (ids.size() > kListed) text += " ...";
  return text;
}

std::string plural(std::size_t n, const std::string& one, const std::string& many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

}  // namespace

void note_unmated_dams(herd::Database& db) {
  std::set<int> mated;
  for (int k = 1; k <= db.nmat; ++k)
    if (db.mat.get(k, herd::kMatHerd) == kOwnHerd) mated.insert(db.mat.get(k, herd::kMatDam));
  db.unmated_own_dams.clear();
  for (int i = 1; i <= db.ndam; ++i) {
    if (db.co.get(i, herd::kCoHerd) != kOwnHerd) continue;
    const int row = db.co.get(i, herd::kCoRow);
    const bool heifer = db.co.get(i, herd::kCoDam) != 0;
    // A heifer has an animal row only once she is mated and entered.
    const bool was_mated = mated.count(row) != 0 && (!heifer || row > db.nanim0);
    if (!was_mated) db.unmated_own_dams.push_back(db.co.get(i, herd::kCoId));
  }
}

void write_run_account(const herd::Database& db, const setup::Context& ctx,
                       const std::vector<std::string>& written, std::ostream& out) {
  const int nherds = ctx.par.nherds;
  std::string files;
  for (const std::string& name : written) files += (files.empty() ? "" : ", ") + name;
  out << "kalvo: run " << ctx.iyear << " wrote " << files;
  if (!ctx.first_run)
    out << "; " << common::kMatingsFile << " and " << common::kYearlingsFile << " are used up";
  out << '\n';
  if (ctx.genome && !db.genotyping.ordered.empty())
    out << "kalvo: herd 1: "
        << plural(db.genotyping.ordered.size(), "genotype test ordered", "genotype tests ordered")
        << ", cost "
        << common::value_text(genotyping_cost(db.genotyping, ctx.genome->genotyping.price)) << "; "
        << common::kGenotypingFile << " is used up\n";

  // This year's cows of herd 1: the cow index, those at the end of their productive life
  // included.
  std::vector<std::int32_t> culled;
  const herd::HerdCows own_cows(db, kOwnHerd);
  const int cows = own_cows.count();
  for (const int c : own_cows) {
    if (herd::has_left(db, c)) culled.push_back(db.dat.get(c, herd::kId));
  }
  // Young stock: herd 1's block of each calf table.
  auto count = [&](const herd::CalfTable& t, int sex, int alive) {
    const herd::CalfBlocks::Block block = herd::CalfBlocks(t, nherds).block(kOwnHerd);
    int n = 0;
    for (int r = block.first(); r <= block.last(); ++r)
      if ((sex == 0 || t.get(r, herd::kCalfSex) == sex) && t.get(r, herd::kCalfAlive) == alive) ++n;
    return n;
  };
  const int heifers = count(db.calf1, 2, 1);
  const int calves = count(db.calf2, 0, 1);
  const int died = count(db.calf2, 0, 0);
  out << "kalvo: herd 1: " << plural(static_cast<std::size_t>(cows), "cow", "cows")
      << " this year (" << cows - static_cast<int>(culled.size()) << " stay), "
      << plural(static_cast<std::size_t>(heifers), "heifer", "heifers") << " to breed next, "
      << plural(static_cast<std::size_t>(calves + died), "calf", "calves") << " born";
  if (died > 0) out << " (" << died << " died)";
  out << '\n';
  if (!culled.empty())
    out << "kalvo: herd 1: "
        << plural(culled.size(), "cow leaves the herd at the end of her productive life",
                  "cows leave the herd at the end of their productive life")
        << ":" << ids_line(culled) << '\n';

  // Dams offered after the last run that received no mating, neither chosen nor automatic.
  if (ctx.first_run) return;
  const std::vector<std::int32_t>& unmated = db.unmated_own_dams;
  if (!unmated.empty())
    out << "kalvo: herd 1: " << plural(unmated.size(), "dam", "dams")
        << " left the herd without a mating:" << ids_line(unmated) << '\n';
}

}  // namespace report
