// The file layouts that kalvo, the decision program and the tools share: the run state
// (RUN.SYS), the animal table's pedigree (PEDIGREE.SYS), the sire and dam lists (SIRES.SYS,
// DAMS.SYS), the two decision files (YEARLINGS.TXT, MATINGS.TXT) and the matings dialogue's work
// file (JOKER.TXT). Each line layout is declared once here, with the one reader that takes it
// back and the one writer, so no two programs can read a file two ways. Every read goes through a
// common::Reader and so stops with a message naming the file and the line when a line is missing or
// a field is not a number.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "common/checks.h"
#include "common/fields.h"
#include "common/file_names.h"
#include "common/files.h"
#include "common/freeform.h"

namespace common {

// ---- Animal IDs --------------------------------------------------------------------------------

// Base AI sire i has ID 900000 + i; a yearling bull promoted to AI sire for run R gets
// (R - 1) x 1000 + 900001. Base females are numbered 1..ncowh within their herd and animals born
// in the simulation run x 100 + their place in the herd's calf block: from run 90 on these pass
// 9000, but stay below 900001.
inline constexpr std::int32_t kAiSireIdBase = 900000;
constexpr std::int32_t base_ai_sire_id(std::int32_t i) {
  return kAiSireIdBase + i;
}
constexpr std::int32_t promoted_sire_id(std::int32_t next_run) {
  return (next_run - 1) * 1000 + kAiSireIdBase + 1;
}
// An AI sire (base or promoted): ID 900001 or more. Every program that reads SIRES.SYS tells
// its AI sires from the yearling bulls after them, and any ID from an AI sire's, by this test.
constexpr bool is_ai_sire_id(std::int32_t id) {
  return id > kAiSireIdBase;
}
// The animals the sires report and the census's male lines list: every ID above 9000, the AI
// sires and, from run 90 on, the animals born in the herds as well.
constexpr bool is_sires_report_id(std::int32_t id) {
  return id > 9000;
}
// The ID of the animal at place k (1-based) of her herd's calf block, numbered for run `run`.
constexpr std::int32_t born_animal_id(std::int32_t run, std::int32_t place) {
  return run * 100 + place;
}
// The largest ID SIRES.SYS holds in its 8 columns with a blank in front.
inline constexpr std::int32_t kLargestSireId = static_cast<std::int32_t>(int_field(8).hi);
static_assert(kLargestSireId == 9'999'999);
// The run numbers RUN.SYS may hold: 2 on (it is written by a run for the next one), and small
// enough that the ID of a bull promoted for that run fits in SIRES.SYS.
inline constexpr std::int32_t kFirstLaterRun = 2;
inline constexpr std::int32_t kLastRunNumber = 9'100;
static_assert(promoted_sire_id(kLastRunNumber) <= kLargestSireId);

// ---- RUN.SYS: the run counter and the number of lines of each state file ----------------------

struct RunState {
  std::int32_t iyear = 0;   // number of the next run
  std::int32_t nrec = 0;    // lines of RECORDS.SYS
  std::int32_t nanim = 0;   // lines of PEDIGREE.SYS and of SIMVAL.SYS
  std::int32_t nsire = 0;   // AI-sire lines of SIRES.SYS
  std::int32_t nyoung = 0;  // yearling-bull lines of SIRES.SYS
  std::int32_t ncow = 0;    // cow lines of DAMS.SYS
  std::int32_t nheif = 0;   // heifer lines of DAMS.SYS
  std::int32_t ncalfl = 0;  // lines of CALVES.SYS, herd header lines included
};

// Reads the six lines of the RUN.SYS at `path` (one read statement each: iyear; nrec; nanim;
// nsire, nyoung; ncow, nheif; ncalfl). A missing file, a missing line or a value that is not
// a whole number is a Stop naming RUN.SYS.
RunState read_run_state(const std::string& path);
RunState read_run_state(Reader& in);

// Reads only the first line of the RUN.SYS at `path`: the number of the next run (what the
// decision program needs to number a promoted yearling bull).
std::int32_t read_next_run(const std::string& path);

// The six free-form lines of RUN.SYS, without line ends.
std::array<std::string, 6> run_state_lines(const RunState& s);

// ---- SIRES.SYS: AI sires, then yearling bulls, "(6I8,4F10.2)" ---------------------------------

struct SireLine {
  // Fields 1 to 6 at [0..5]: herd (0 for an AI sire), ID, sire's animal row (an AI sire's own
  // row), dam's animal row (0 for an AI sire), gene 1 code, gene 2 code.
  std::array<std::int32_t, 6> field{};
  // Fields 7 to 10 at [0..3]: PTA milk (kg), fat %, protein %, SC, for the user only.
  std::array<double, 4> pta{};

  // The fields by name.
  std::int32_t herd() const { return field[0]; }
  std::int32_t id() const { return field[1]; }
  std::int32_t own_row() const { return field[2]; }   // an AI sire's
  std::int32_t sire_row() const { return field[2]; }  // a yearling bull's
  std::int32_t dam_row() const { return field[3]; }   // a yearling bull's
};

// The layout of a SIRES.SYS line: fields 1 to 6 whole numbers, 7 to 10 the PTAs, each within
// what its columns hold with a blank in front.
const StateLayout& sires_layout();

// The 88-character line of `s`.
std::string sire_line(const SireLine& s);
// Writes the line of `s` to `out`, each value checked against sires_layout().
void write_sire_line(LineWriter& out, const SireLine& s);

// One read statement of a SIRES.SYS line: fields 1 to 10.
SireLine read_sire_line(Reader& in);

// The lines a later run expects of a list (SIRES.SYS or DAMS.SYS), as RUN.SYS announces them.
// Ends the reading of a file read by a count of lines that `announced_by` gives ("RUN.SYS line
// 3"): a line after them is a Stop naming the file, the line and the count.
void expect_counted_end(Reader& in, std::int64_t lines, const std::string& announced_by);

struct ListLines {
  std::int64_t first = 0;    // AI-sire lines, or cow lines
  std::int64_t second = 0;   // yearling-bull lines, or heifer lines
  std::string announced_by;  // where the counts stand, as messages name it ("RUN.SYS line 4")
};

// A line of a list as its reader hands it on: `first` says whether it is of the list's first
// part (an AI sire, a cow); `at` names the file and the line for the caller's own checks.
using SireVisit = std::function<void(const SireLine& s, bool first, const LineCheck& at)>;

// Reads SIRES.SYS of `dir`, the one reader of the file, and hands each line to `visit` in file
// order. With `lines` it reads exactly lines.first + lines.second lines, the first lines.first
// of them AI sires, and the file must end there; without, it reads to the end of the file
// (blank lines after the last one hold no entry) and the AI sires are the lines before the
// first whose ID is not an AI sire's. A missing file, a missing line or a field that is not a
// number is a Stop naming SIRES.SYS and the line.
void read_sires(const std::filesystem::path& dir, const std::optional<ListLines>& lines,
                const SireVisit& visit);

// The AI sires of SIRES.SYS in `dir`, the lines before the first yearling bull (read_sires
// without counts).
std::vector<SireLine> read_ai_sires(const std::filesystem::path& dir);

// ---- DAMS.SYS: cows of every herd, then heifers, "(8I15)" -------------------------------------

// Fields 1 to 8 at [0..7]. A cow line: herd, animal row, ID, then five zeros. A heifer line:
// herd, ID, ID, sire's row, dam's row (nonzero), gene 1, gene 2, birth date.
struct DamLine : std::array<std::int32_t, 8> {
  // The fields by name.
  std::int32_t herd() const { return (*this)[0]; }
  std::int32_t row() const { return (*this)[1]; }  // a cow's animal row
  std::int32_t id() const { return (*this)[2]; }
  std::int32_t sire_row() const { return (*this)[3]; }  // a heifer's
  std::int32_t dam_row() const { return (*this)[4]; }   // a heifer's; 0 on a cow line
};

// The layout of a DAMS.SYS line.
const StateLayout& dams_layout();

// The 120-character line of `d`.
std::string dam_line(const DamLine& d);
// Writes the line of `d` to `out`, each value checked against dams_layout().
void write_dam_line(LineWriter& out, const DamLine& d);

// One read statement of a DAMS.SYS line: fields 1 to 8.
DamLine read_dam_fields(Reader& in);

// A DAMS.SYS line as its reader hands it on; `first`: a cow line.
using DamVisit = std::function<void(const DamLine& d, bool first, const LineCheck& at)>;

// Reads DAMS.SYS of `dir`, the one reader of the file, as read_sires reads SIRES.SYS: with
// `lines`, lines.first cow lines and lines.second heifer lines and the end of the file; without,
// to the end of the file, a line with a nonzero field 5 (the dam's row) being a heifer's.
void read_dams(const std::filesystem::path& dir, const std::optional<ListLines>& lines,
               const DamVisit& visit);

// ---- PEDIGREE.SYS: dat columns 1 to 14 of each animal row, "(14I10)" ------------------------

// Fields 1 to 14 at [0..13], the columns of the animal table in their order.
struct PedigreeLine : std::array<std::int32_t, 14> {
  // The parents' animal rows (0: unknown), fields 6 and 7.
  std::int32_t sire_row() const { return (*this)[5]; }
  std::int32_t dam_row() const { return (*this)[6]; }
};

// The layout of a PEDIGREE.SYS line.
const StateLayout& pedigree_layout();

// Writes the line of `p` to `out`, each value checked against pedigree_layout().
void write_pedigree_line(LineWriter& out, const PedigreeLine& p);

// Reads PEDIGREE.SYS of `dir`, the one reader of the file: `nanim` lines (RUN.SYS line 3
// announces them), each handed to `visit` with its animal row, and the end of the file.
using PedigreeVisit = std::function<void(int row, const PedigreeLine& p, const LineCheck& at)>;
void read_pedigree(const std::filesystem::path& dir, std::int32_t nanim,
                   const PedigreeVisit& visit);

// ---- YEARLINGS.TXT: promotions of yearling bulls to AI sire ------------------------------------

struct Promotion {
  std::int32_t herd = 0;      // 0 ends the list
  std::int32_t yearling = 0;  // the yearling's ID (SIRES.SYS field 2)
  std::int32_t new_id = 0;    // the ID it receives as AI sire
};

// A promotion line, "(3I10)".
std::string promotion_line(const Promotion& p);
// The line that ends a list of promotions, "(3I10)" with 0 0 0.
std::string promotion_end_line();
// The single free-form line 0 0 0 of a YEARLINGS.TXT without promotion.
std::string no_promotion_line();

// One read statement of a YEARLINGS.TXT line (three whole numbers).
Promotion read_promotion(Reader& in);

// Writes YEARLINGS.TXT to `out`, the one writer of the file: without a promotion (herd 0) the
// free-form line 0 0 0; else the promotion and the line that ends the list.
void write_yearlings(LineWriter& out, const Promotion& promotion);

// ---- MATINGS.TXT: the header, one line per mating, the line 0 0 0 ------------------------------

// kalvo takes at most this many mating lines of one herd from the file; later ones are skipped.
inline constexpr int kMaxFileMatingsPerHerd = 99;

struct Mating {
  std::int32_t herd = 0;  // 0 ends the list
  std::int32_t bull = 0;  // AI-sire ID (SIRES.SYS field 2)
  std::int32_t cow = 0;   // ID of the cow or heifer (DAMS.SYS field 3)
};

// The free-form header " Herd   Bull No.   Cow No.".
std::string matings_header_line();
// A free-form mating line: herd, bull ID, cow ID.
std::string mating_line(const Mating& m);
// The free-form line 0 0 0 that ends the list.
std::string matings_end_line();

// Writes MATINGS.TXT to `out`, the one writer of a whole file: the header, a line per mating
// in the order given, and the line that ends the list.
void write_matings(LineWriter& out, const std::vector<Mating>& matings);

// Skips the header line of MATINGS.TXT (a missing line is a Stop naming the file).
void skip_matings_header(Reader& in);
// One read statement of a mating line (three whole numbers).
Mating read_mating(Reader& in);

// ---- JOKER.TXT: the matings dialogue's work file, free form -----------------------------------

// A dam of the user's herd and the AI sire chosen for her (0 while she is not mated).
struct DamMating {
  std::int32_t cow = 0;
  std::int32_t sire = 0;
};

// The work file's text: the promotion (new AI-sire ID, yearling ID; 0 0 when none), then one
// line per dam (cow ID, sire ID), then 0 0; free-form lines.
std::string joker_text(const Promotion& promotion, const std::vector<DamMating>& dams);

// A line of JOKER.TXT with its line number, for messages.
template <class T>
struct NumberedLine {
  T value;
  long line = 0;
};

// The work file as read: its first line (the promotion; new_id 0 when none) and its dams' lines.
struct JokerFile {
  NumberedLine<Promotion> promotion;  // herd is left 0: the work file does not hold it
  std::vector<NumberedLine<DamMating>> dams;
};

// Reads the JOKER.TXT of `dir`, the one reader of the file, a record to a line: the promotion
// (new AI-sire ID, yearling ID), each dam's line (cow ID, sire ID), then the line 0 0, after which
// only blank lines may follow. A line with a missing or extra value, a value that is not a whole
// number, or a missing file is a Stop naming JOKER.TXT and the line. Whether the IDs belong to
// the herd is the caller's to check.
JokerFile read_joker(const std::filesystem::path& dir);

}  // namespace common
