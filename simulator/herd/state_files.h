// The saved state of a class between two runs: the run counters (RUN.SYS), the animal table
// (PEDIGREE.SYS, SIMVAL.SYS), the sire and dam lists the decisions are made from (SIRES.SYS,
// DAMS.SYS), the calf crop that becomes next year's yearlings (CALVES.SYS), every lactation
// record (RECORDS.SYS), the herd and herd-year effects drawn so far (EFFECTS.SYS) and the
// genetic trend of the earlier years (EVOL.SYS).
//
// Each file has its reader and its writer side by side. The files carry no counts of their own:
// a later run reads each by the number of lines that RUN.SYS announces. Readers stop the run
// with a message naming the file and the line when a line is missing or a field is not a
// number; writers only write into the run's Staging, so a run that fails changes no file.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>

#include "common/fields.h"
#include "common/files.h"
#include "common/freeform.h"
#include "simulator/herd/database.h"
#include "simulator/setup/context.h"

namespace herd {

// ---- The ranges of the values saved ------------------------------------------------------------

// A lactation record's traits (RECORDS.SYS fields 4 to 7): milk in kg, the others in hundredths.
// Far within the 10 columns, so that the evaluation's solutions, and with them the PTAs that
// SIRES.SYS and CENSUS.SYS write in 10 columns with two decimals, stay within their fields too.
inline constexpr double kRecordMilkLimit = 99'999.0;
inline constexpr double kRecordPercentLimit = 999'999.0;
// A true breeding value or permanent environment effect (SIMVAL.SYS), a herd or herd-year effect
// (EFFECTS.SYS), in the same units. A record adds four of them to what PARAM.TXT gives (the base
// mean, the temporary environment, the marker genes and the inbreeding depression), so four at
// their limit leave a fifth of the record's range to those.
inline constexpr double kValueMilkLimit = 20'000.0;
inline constexpr double kValuePercentLimit = 200'000.0;
static_assert(4 * kValueMilkLimit < kRecordMilkLimit &&
              4 * kValuePercentLimit < kRecordPercentLimit);

// The limit of trait t (1 milk, 2 to 4 the percentages) of a record, and of a saved value.
constexpr double record_limit(int t) {
  return t == 1 ? kRecordMilkLimit : kRecordPercentLimit;
}
constexpr double value_limit(int t) {
  return t == 1 ? kValueMilkLimit : kValuePercentLimit;
}

// The layouts of the state files kalvo alone reads, with the range of every field (what its
// columns hold with a blank in front, or the limits above). PEDIGREE.SYS, which kalvo-advice
// reads too, has its layout with the shared ones (common::pedigree_layout).
const common::StateLayout& simval_layout();   // "(8F20.5)"
const common::StateLayout& calves_layout();   // "(7I20)"
const common::StateLayout& records_layout();  // "(9I10)"
const common::StateLayout& effects_layout();  // "(4F20.5)"

// Before a later run reads anything: every state file it needs (RUN.SYS, PEDIGREE.SYS,
// SIMVAL.SYS, SIRES.SYS, DAMS.SYS, EVOL.SYS, EFFECTS.SYS, CALVES.SYS, RECORDS.SYS, and GENOME.SYS
// in a `genomic` class) exists in `dir`; otherwise a Stop naming the first one missing. A
// GENOME.SYS beside a class that is not genomic (its GENOME.TXT gone) is a Stop too.
void check_later_run_files(const std::filesystem::path& dir, bool genomic = false);

// ---- RUN.SYS ----------------------------------------------------------------------------------

// Reads RUN.SYS: its run number replaces ctx.iyear; sets nrec, nanim, nsire, nyoung, ncow,
// nheif, ncalfl, ndam = ncow + nheif and nanim0 = nanim. Counts that are negative or beyond a
// table's capacity, and a run number below 2 or one whose year or herd-year effects lie beyond
// the calendar or the effect table, are a Stop naming the line; so is a seventh line.
void load_run_state(const std::filesystem::path& dir, Database& db, setup::Context& ctx);

// Writes RUN.SYS with the next run's number, ctx.iyear + 1 (ctx is not changed), and the
// counters as they stand.
void save_run_state(common::Staging& staging, const Database& db, const setup::Context& ctx);

// ---- PEDIGREE.SYS and SIMVAL.SYS --------------------------------------------------------------

// Reads animal rows 1..nanim, one line of each file per row, in step: dat columns 1 to 14 and
// sim columns 1 to 8, each checked against its range (herds 0..nherds, parents in earlier
// rows, genotype codes 1..3, dates, age classes); each file ends after its nanim lines.
void load_animals(const std::filesystem::path& dir, Database& db, const setup::Context& ctx);

// Writes dat columns 1 to 14 "(14I10)" and sim columns 1 to 8 "(8F20.5)" of rows 1..nanim.
void save_animals(common::Staging& staging, const Database& db);

// ---- SIRES.SYS and DAMS.SYS -------------------------------------------------------------------

// Reads nsire + nyoung SIRES.SYS lines into bu rows 1.. (columns 1 to 6; PTAs skipped), then
// ndam DAMS.SYS lines into co rows 1.. (columns 1 to 8). An AI sire's and a cow's line name an
// animal row that carries their ID (and herd); a yearling's and a heifer's parents are animal
// rows; at most 100 cow lines per herd; each file ends after the lines RUN.SYS counts.
void load_sire_dam_lists(const std::filesystem::path& dir, Database& db, const setup::Context& ctx);

// Regenerates both lists from this run's tables: the AI sires of bu with their PTAs, the live
// yearling bulls of calf1 with parent-average PTAs, the cows of the cow index that stay in the
// herd, the live female yearlings of calf1. Sets nyoung, ncow and nheif to the lines written.
void save_sire_dam_lists(common::Staging& staging, Database& db, const setup::Context& ctx);

// ---- CALVES.SYS -------------------------------------------------------------------------------

// Reads ncalfl lines into calf1 rows 1..ncalfl (this run's yearlings). A calf's parents are rows
// of the saved animal table (1..db.nanim0). Header counts that do not add up to the lines
// announced are a Stop naming CALVES.SYS.
void load_calves(const std::filesystem::path& dir, Database& db, const setup::Context& ctx);

// Sets ncalfl = nherds + the calves of every herd's calf2 header and writes calf2 rows
// 1..ncalfl "(7I20)".
void save_calves(common::Staging& staging, Database& db, const setup::Context& ctx);

// ---- RECORDS.SYS ------------------------------------------------------------------------------

// Writes rec rows 1..nrec, columns 1 to 8 as they stand, "(9I10)".
void save_records(common::Staging& staging, const Database& db);

// Writes rec rows 1..nrec with the complete flag set to 1: every lactation still running now has
// ended by the next run. Replaces the file written by save_records.
void save_records_for_next_run(common::Staging& staging, const Database& db);

// The saved records of RECORDS.SYS, read one at a time while the year's new records are merged
// in by cow row. Each is checked: the cow a row of the saved animal table (1..db.nanim0), the
// records sorted by cow, the herd 1..nherds, the herd-year 1..iyear.
class SavedRecords {
 public:
  // Opens RECORDS.SYS of `dir`, which holds db.nrec records.
  SavedRecords(const std::filesystem::path& dir, const Database& db, const setup::Context& ctx);
  // The next record into r[1..8] (rec columns 1 to 8; r[0] = 0); false once all are read (the
  // file must end there).
  bool next(std::array<std::int32_t, 9>& r);
  std::int32_t remaining() const { return remaining_ > 0 ? remaining_ : 0; }

 private:
  common::Reader in_;
  std::int32_t remaining_;
  std::int32_t count_;
  std::int32_t cows_;
  std::int32_t nherds_;
  std::int32_t years_;
  std::int32_t last_cow_ = 1;
};

// Reads all nrec records into rec rows 1..nrec.
void load_records(const std::filesystem::path& dir, Database& db, const setup::Context& ctx);

// ---- EFFECTS.SYS ------------------------------------------------------------------------------

// Reads (iyear + 1) x nherds lines into sist rows 1.., then draws the herd-year effects of the
// year this run simulates: for h = 1..nherds, sist row (iyear + 1) x nherds + h = one mvn draw
// with vth (the first draws of a later run). A Stop when (iyear + 2) x nherds rows exceed the
// table's capacity.
void load_effects(const std::filesystem::path& dir, Database& db, setup::Context& ctx);

// Writes sist rows 1..(iyear + 2) x nherds "(4F20.5)".
void save_effects(common::Staging& staging, const Database& db, const setup::Context& ctx);

// ---- GENOME.SYS -------------------------------------------------------------------------------

// Reads GENOME.SYS of a genomic class (ctx.genome, GENOME.TXT as read) into db.genome: what the
// genome was built from must be GENOME.TXT, and the genomes it holds those of the animal rows
// and the young-stock lines RUN.SYS counts. load_calves then gives the yearlings their genomes.
void load_genome(const std::filesystem::path& dir, Database& db, const setup::Context& ctx);

// Writes GENOME.SYS: the genomes of animal rows 1..nanim, of the young stock in the order of the
// lists this run wrote (db.listed_young) and of the calves of calf2 in the order of CALVES.SYS.
void save_genome(common::Staging& staging, const Database& db, const setup::Context& ctx);

// ---- EVOL.SYS ---------------------------------------------------------------------------------

// Reads the earlier years' trend lines, (iyear - 1) x nherds of them, into db.trend; the first
// run reads nothing. A run number whose lines would exceed kTrendLines is a Stop naming RUN.SYS
// line 1, before the file is opened. Lines after the last one needed are not read: the report
// writes the history back without them, followed by this year's lines.
void load_trend(const std::filesystem::path& dir, Database& db, const setup::Context& ctx);

}  // namespace herd
