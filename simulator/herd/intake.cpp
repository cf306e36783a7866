// The decision intake. Between two runs the user decides, with the decision program, whether a
// yearling bull of the herd becomes an AI sire and which AI sire each cow or heifer is mated to.
// A promoted yearling enters the animal table and the AI-sire list; a heifer mated for the first
// time enters the animal table with the productive life she will have in the herd; every mating
// becomes a row (herd, sire row, dam row) of the matings table, which the mating outcomes then
// play out. A herd for which the file holds no matings is managed automatically: each of its
// cows (never a heifer) is mated to a base AI sire drawn from the last two thirds of the base
// sires' rows.
//
// The files are checked as they are read: a line that names a herd, a yearling, a cow or a bull
// the lists do not hold stops the run before anything is written, so that a hand-edited file can
// never mate the wrong animal.
#include "simulator/herd/intake.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "common/checks.h"
#include "common/errors.h"
#include "common/file_names.h"
#include "common/freeform.h"
#include "common/layouts.h"
#include "simulator/random/random.h"

namespace herd {

namespace {

std::string str(long v) {
  return std::to_string(v);
}

// Opens a decision file; a missing one means the decision program was not run since the last
// run of kalvo.
common::Reader open_decision_file(const std::filesystem::path& dir, const char* name) {
  const std::filesystem::path path = dir / name;
  if (!std::filesystem::exists(path))
    common::stop_in_file(name, 0,
                         "the file does not exist; it is written by the matings program, which "
                         "must be run between two runs of kalvo");
  return common::Reader::open(path.string(), name);
}

void check_herd(const char* file, long line, int h, int nherds) {
  if (h < 1 || h > nherds)
    common::stop_in_file(
        file, line,
        "herd " + str(h) + " is not a herd of this class (herds 1 to " + str(nherds) + ")");
}

// Enters the heifer of dam-list row i into the animal table at her first mating, with the age
// class -1 (raised to 0 when the mating is played out) and her productive life drawn from the
// survival curve from class 0. Returns her new animal row.
int enter_heifer(Database& db, setup::Context& ctx, int i) {
  const int n = ++db.nanim;
  for (int col = 1; col <= db.dat.columns; ++col) db.dat(n, db.dat.column(col)) = 0;
  int exit_class = 0;
  rnd::surv1(ctx.par.wrho, ctx.par.wlam, 0, exit_class, ctx.seed);
  db.dat(n, kHerd) = db.co(i, kCoHerd);
  db.dat(n, kId) = db.co(i, kCoId);
  db.dat(n, kIdCopy) = db.co(i, kCoId);
  db.dat(n, kParity) = -1;
  db.dat(n, kExitParity) = exit_class;
  db.dat(n, kSire) = db.co(i, kCoSire);
  db.dat(n, kDam) = db.co(i, kCoDam);
  db.dat(n, kGene1) = db.co(i, kCoGene1);
  db.dat(n, kGene2) = db.co(i, kCoGene2);
  db.dat(n, kBirth) = db.co(i, kCoBirth);
  db.co(i, kCoRow) = n;
  // Her genome is that of her heifer line; her polygenic values are drawn with her true values.
  if (db.genome)
    db.genome->set_animal(
        n, db.genome->saved_young().heifers[static_cast<std::size_t>(i - db.ncow - 1)], {});
  return n;
}

// Key of an animal of a list: its herd and its ID.
std::int64_t herd_id_key(std::int32_t herd, std::int32_t id) {
  return (static_cast<std::int64_t>(herd) << 32) | static_cast<std::uint32_t>(id);
}

}  // namespace

// The cow lines of DAMS.SYS that the automatic matings of each herd take, in file order.
// A herd's automatic matings read DAMS.SYS from its first line and stop after the first line
// of a later herd, taking the cow lines (field 4 = 0) of the herd met on the way. The lines are
// taken here from the dam list as loaded (its cow lines are never changed by the intake), in one
// pass for all herds: line i is reached by herd g's reading exactly when no line before it
// belongs to a herd after g, so a line of herd h is taken when the herds before it are all <= h.
std::vector<std::vector<int>> automatic_dam_rows(const Database& db, int nherds) {
  std::vector<std::vector<int>> rows(static_cast<std::size_t>(nherds) + 1);
  int highest_herd_so_far = INT_MIN;
  for (int i = 1; i <= db.ndam; ++i) {
    const int h = db.co.get(i, kCoHerd);
    if (h >= 1 && h <= nherds && db.co.get(i, kCoSire) == 0 && highest_herd_so_far <= h)
      rows[static_cast<std::size_t>(h)].push_back(i);
    highest_herd_so_far = std::max(highest_herd_so_far, h);
  }
  return rows;
}

// The base AI sire of an automatic mating is a row from floor(nsire0 / 3) + 1 to nsire0: the
// first third of the base sires' rows is never drawn. The divisions are real ones; only so is
// every row of that range reachable.
int automatic_sire_row(int nsire0, double u) {
  const double n = nsire0;
  return static_cast<int>((2.0 * n / 3.0) * u + 1.0 + n / 3.0);
}

void release_used_lists(Database& db) {
  db.co.clear();
  db.mat.clear();
  db.bu.keep_rows(db.nsire);
}

void apply_yearlings(Database& db, setup::Context& ctx, const std::filesystem::path& dir) {
  common::Reader in = open_decision_file(dir, common::kYearlingsFile);
  db.nanim0 = db.nanim;
  db.nprom = 0;
  // The yearling rows as loaded; each promotion's AI-sire row takes the place of the first of
  // them, so the search starts after the AI sires as they stand.
  const int last_yearling_row = db.nsire + db.nyoung;
  // The lines of the promotions so far, to refuse a yearling promoted twice.
  std::vector<std::pair<std::int64_t, long>> promoted;
  for (;;) {
    const common::Promotion promotion = common::read_promotion(in);
    const std::int32_t h = promotion.herd, yearling = promotion.yearling;
    const std::int32_t new_id = promotion.new_id;
    if (h == 0) break;
    const long line = in.line_number();
    check_herd(common::kYearlingsFile, line, h, ctx.par.nherds);
    for (const auto& [key, first_line] : promoted)
      if (key == herd_id_key(h, yearling))
        common::stop(std::string(common::kYearlingsFile) + ", lines " + str(first_line) + " and " +
                     str(line) + ": yearling bull " + str(yearling) + " of herd " + str(h) +
                     " is promoted on both lines; a bull is promoted once");
    promoted.emplace_back(herd_id_key(h, yearling), line);

    int j = 0;
    for (int r = db.nsire + 1; r <= last_yearling_row && j == 0; ++r)
      if (db.bu.get(r, kBuHerd) == h && db.bu.get(r, kBuId) == yearling) j = r;
    if (j == 0)
      common::stop_in_file(common::kYearlingsFile, line,
                           "yearling bull " + str(yearling) + " of herd " + str(h) +
                               " is not among the yearling bulls of " +
                               std::string(common::kSiresFile));
    // The new ID marks an AI sire, fits SIRES.SYS, and is no other AI sire's.
    const common::LineCheck f(in);
    f.range(3, "the new AI-sire ID", new_id, common::kAiSireIdBase + 1, common::kLargestSireId,
            "an AI sire's ID; the matings program gives " +
                str(common::promoted_sire_id(ctx.iyear)) + " in this run");
    for (int r = 1; r <= db.nsire; ++r)
      if (db.bu.get(r, kBuId) == new_id)
        common::stop_in_file(
            common::kYearlingsFile, line,
            "the new AI-sire ID " + str(new_id) + " is already the ID of an AI sire");
    const std::int32_t sire = db.bu(j, kBuRow), dam = db.bu(j, kBuDam);
    const std::int32_t gene1 = db.bu(j, kBuGene1), gene2 = db.bu(j, kBuGene2);
    // His genome is that of his yearling line (the k-th after the AI sires as loaded).
    const int genome =
        db.genome
            ? db.genome->saved_young()
                  .yearlings[static_cast<std::size_t>(j - (last_yearling_row - db.nyoung) - 1)]
            : 0;

    const int n = ++db.nanim;
    for (int col = 1; col <= db.dat.columns; ++col) db.dat(n, db.dat.column(col)) = 0;
    db.dat(n, kHerd) = h;
    db.dat(n, kId) = new_id;
    db.dat(n, kIdCopy) = new_id;
    db.dat(n, kSire) = sire;
    db.dat(n, kDam) = dam;
    db.dat(n, kGene1) = gene1;
    db.dat(n, kGene2) = gene2;
    if (db.genome) db.genome->set_animal(n, genome, {});

    const int s = ++db.nsire;
    db.bu(s, kBuHerd) = 0;
    db.bu(s, kBuId) = new_id;
    db.bu(s, kBuRow) = n;
    db.bu(s, kBuDam) = 0;
    db.bu(s, kBuGene1) = gene1;
    db.bu(s, kBuGene2) = gene2;
    ++db.nprom;
  }
}

void apply_matings(Database& db, setup::Context& ctx, const std::filesystem::path& dir) {
  const int nherds = ctx.par.nherds;
  common::Reader in = open_decision_file(dir, common::kMatingsFile);
  common::skip_matings_header(in);

  // The first dam-list row of each (herd, ID) and the first AI-sire row of each ID: the rows a
  // mating line names, found without scanning the lists for every line.
  std::unordered_map<std::int64_t, int> first_dam;
  for (int r = db.ndam; r >= 1; --r)
    first_dam[herd_id_key(db.co.get(r, kCoHerd), db.co.get(r, kCoId))] = r;
  std::unordered_map<std::int32_t, int> first_sire;
  for (int r = db.nsire; r >= 1; --r) first_sire[db.bu.get(r, kBuId)] = r;
  // The line that mated each dam-list row, to refuse a female mated twice.
  std::vector<long> mated_on(static_cast<std::size_t>(db.ndam) + 1, 0);

  std::vector<std::vector<int>> automatic_dams;
  int k = 1;             // next row of mat
  int current_herd = 0;  // herd of the last mating line
  int herd_lines = 0;    // its lines so far
  for (;;) {
    const common::Mating mating = common::read_mating(in);
    const std::int32_t h = mating.herd, bull = mating.bull, cow_id = mating.cow;
    const long line = in.line_number();
    if (h != 0) {
      check_herd(common::kMatingsFile, line, h, nherds);
      if (h < current_herd)
        common::stop_in_file(common::kMatingsFile, line,
                             "herd " + str(h) + " comes after herd " + str(current_herd) +
                                 "; the matings of each herd must form one block, herds in "
                                 "increasing order");
    }

    // Herds skipped by the file so far (all remaining herds at its end) are mated automatically.
    const int last_skipped = h == 0 ? nherds : h - 1;
    if (current_herd + 1 <= last_skipped && automatic_dams.empty())
      automatic_dams = automatic_dam_rows(db, nherds);
    for (int g = current_herd + 1; g <= last_skipped; ++g) {
      for (int i : automatic_dams[static_cast<std::size_t>(g)]) {
        const double u = rnd::unif(ctx.seed);
        db.mat(k, kMatHerd) = g;
        db.mat(k, kMatSire) = automatic_sire_row(ctx.par.nsire0, u);
        db.mat(k, kMatDam) = db.co(i, kCoRow);
        ++k;
      }
    }
    if (h == 0) break;

    if (h != current_herd) {
      current_herd = h;
      herd_lines = 1;
    } else {
      ++herd_lines;
    }
    if (herd_lines > common::kMaxFileMatingsPerHerd) continue;

    const auto dam = first_dam.find(herd_id_key(h, cow_id));
    const int i = dam == first_dam.end() ? 0 : dam->second;
    if (i == 0)
      common::stop_in_file(common::kMatingsFile, line,
                           "cow " + str(cow_id) + " is not in the dam list of herd " + str(h) +
                               " (" + std::string(common::kDamsFile) + ")");
    const auto sire = first_sire.find(bull);
    const int j = sire == first_sire.end() ? 0 : sire->second;
    if (j == 0)
      common::stop_in_file(
          common::kMatingsFile, line,
          "bull " + str(bull) + " is not an AI sire of " + std::string(common::kSiresFile));

    // A female is mated once a year: the decision program never writes her twice, and a second
    // line (a file edited by hand) would play out two matings of one animal.
    long& first_line = mated_on[static_cast<std::size_t>(i)];
    if (first_line != 0)
      common::stop(std::string(common::kMatingsFile) + ", lines " + str(first_line) + " and " +
                   str(line) + ": " + (db.co(i, kCoDam) != 0 ? "heifer " : "cow ") + str(cow_id) +
                   " of herd " + str(h) + " is mated on both lines; each female is mated once");
    first_line = line;

    // A heifer enters the animal table at her mating.
    int dam_row = db.co(i, kCoRow);
    if (db.co(i, kCoDam) != 0) dam_row = enter_heifer(db, ctx, i);
    db.mat(k, kMatHerd) = h;
    db.mat(k, kMatSire) = db.bu(j, kBuRow);
    db.mat(k, kMatDam) = dam_row;
    ++k;
  }
  db.nmat = k - 1;
}

}  // namespace herd
