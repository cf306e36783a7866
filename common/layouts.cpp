/*
 * Readers and writers for the state and decision files that several programs share. Each
 * fixed-column layout is a function-local static built on first use. Writers format through it, so
 * each value is checked against its columns. Readers take a line per Reader read statement.
 * SIRES.SYS and DAMS.SYS are read either by the counts that RUN.SYS announces or to the end of the
 * file with trailing blank lines trimmed, and each line is told as first or second part either by
 * count or by its own fields.
 */
#include "common/layouts.h"

#include <utility>

#include "common/errors.h"
#include "common/format.h"

namespace common {

namespace {

Value int_value(std::int32_t v) {
  return Value{std::int64_t{v}};
}

// Opens a list of `dir`. One read by the count of lines RUN.SYS announces is read as it stands;
// one read to the end of its file is read without the blank lines after its last line, which
// hold no entry: the end of the file ends the list there just as right after the last line.
Reader open_list(const std::filesystem::path& dir, const char* name, bool counted) {
  // A counted read keeps the file as it stands, so expect_counted_end can report extra lines.
  Reader file = Reader::open((dir / name).string(), name);
  if (counted) return file;
  std::string text;
  while (!file.at_end()) {
    text += file.read_line();
    text += '\n';
  }
  // Trailing blanks, commas, tabs and line ends are trimmed so that at_end() turns true right
  // after the last entry. If the file is wholly blank, find_last_not_of gives npos, npos + 1 wraps
  // to 0, and the text becomes empty, giving no lines.
  text.erase(text.find_last_not_of(" ,\t\r\n") + 1);
  return Reader::from_text(std::move(text), name);
}

}  // namespace

void expect_counted_end(Reader& in, std::int64_t lines, const std::string& announced_by) {
  in.expect_end("the file holds more lines than the " + std::to_string(lines) + " that " +
                announced_by + " announces");
}

// ---- RUN.SYS ----------------------------------------------------------------------------------

RunState read_run_state(const std::string& path) {
  Reader in = Reader::open(path, kRunFile);
  return read_run_state(in);
}

RunState read_run_state(Reader& in) {
  RunState s;
  in.read(s.iyear);
  in.read(s.nrec);
  in.read(s.nanim);
  in.read(s.nsire, s.nyoung);
  in.read(s.ncow, s.nheif);
  in.read(s.ncalfl);
  return s;
}

std::int32_t read_next_run(const std::string& path) {
  Reader in = Reader::open(path, kRunFile);
  std::int32_t iyear = 0;
  in.read(iyear);
  return iyear;
}

std::array<std::string, 6> run_state_lines(const RunState& s) {
  // The lines are in the same order and grouping as the reads of read_run_state, so a written file
  // reads back field for field.
  return {FreeLine().add(s.iyear).str(),
          FreeLine().add(s.nrec).str(),
          FreeLine().add(s.nanim).str(),
          FreeLine().add(s.nsire).add(s.nyoung).str(),
          FreeLine().add(s.ncow).add(s.nheif).str(),
          FreeLine().add(s.ncalfl).str()};
}

// ---- SIRES.SYS --------------------------------------------------------------------------------

const StateLayout& sires_layout() {
  static const StateLayout layout(kSiresFile, "(6I8,4F10.2)");
  return layout;
}

namespace {
std::array<Value, 10> sire_values(const SireLine& s) {
  std::array<Value, 10> v;
  // Fields 1 to 6 are whole numbers and fields 7 to 10 are the PTAs, ten values for
  // "(6I8,4F10.2)".
  for (int i = 0; i < 6; ++i) v[i] = int_value(s.field[i]);
  for (int t = 0; t < 4; ++t) v[6 + t] = Value{s.pta[t]};
  return v;
}
}  // namespace

std::string sire_line(const SireLine& s) {
  return sires_layout().format()(sire_values(s));
}

void write_sire_line(LineWriter& out, const SireLine& s) {
  sires_layout().write(out, sire_values(s));
}

SireLine read_sire_line(Reader& in) {
  SireLine s;
  std::array<std::int32_t, 6>& f = s.field;
  // One read statement takes all ten fields of a line.
  in.read(f[0], f[1], f[2], f[3], f[4], f[5], s.pta[0], s.pta[1], s.pta[2], s.pta[3]);
  return s;
}

void read_sires(const std::filesystem::path& dir, const std::optional<ListLines>& lines,
                const SireVisit& visit) {
  Reader in = open_list(dir, kSiresFile, lines.has_value());
  bool ai = true;
  // Counted reads stop after first + second lines. Uncounted reads stop at the end of the trimmed
  // text.
  for (std::int64_t i = 1; lines ? i <= lines->first + lines->second : !in.at_end(); ++i) {
    const SireLine s = read_sire_line(in);
    // The yearling bulls follow the AI sires.
    ai = lines ? i <= lines->first : ai && is_ai_sire_id(s.id());
    // A fresh LineCheck per line lets the visitor name this line in its own checks.
    visit(s, ai, LineCheck(in));
  }
  if (lines) expect_counted_end(in, lines->first + lines->second, lines->announced_by);
}

std::vector<SireLine> read_ai_sires(const std::filesystem::path& dir) {
  std::vector<SireLine> sires;
  // An uncounted read, so the AI sires are the lines before the first ID of 900000 or less.
  read_sires(dir, std::nullopt, [&](const SireLine& s, bool ai, const LineCheck&) {
    if (ai) sires.push_back(s);
  });
  return sires;
}

// ---- DAMS.SYS ---------------------------------------------------------------------------------

const StateLayout& dams_layout() {
  static const StateLayout layout(kDamsFile, "(8I15)");
  return layout;
}

namespace {
std::array<Value, 8> dam_values(const DamLine& d) {
  std::array<Value, 8> v;
  for (int i = 0; i < 8; ++i) v[i] = int_value(d[i]);
  return v;
}
}  // namespace

std::string dam_line(const DamLine& d) {
  return dams_layout().format()(dam_values(d));
}

void write_dam_line(LineWriter& out, const DamLine& d) {
  dams_layout().write(out, dam_values(d));
}

DamLine read_dam_fields(Reader& in) {
  DamLine d{};
  in.read(d[0], d[1], d[2], d[3], d[4], d[5], d[6], d[7]);
  return d;
}

void read_dams(const std::filesystem::path& dir, const std::optional<ListLines>& lines,
               const DamVisit& visit) {
  Reader in = open_list(dir, kDamsFile, lines.has_value());
  for (std::int64_t i = 1; lines ? i <= lines->first + lines->second : !in.at_end(); ++i) {
    const DamLine d = read_dam_fields(in);
    // The cows come before the heifers; a heifer's line names her dam's row.
    visit(d, lines ? i <= lines->first : d.dam_row() == 0, LineCheck(in));
  }
  if (lines) expect_counted_end(in, lines->first + lines->second, lines->announced_by);
}

// ---- PEDIGREE.SYS -----------------------------------------------------------------------------

const StateLayout& pedigree_layout() {
  static const StateLayout layout(kPedigreeFile, "(14I10)");
  return layout;
}

void write_pedigree_line(LineWriter& out, const PedigreeLine& p) {
  std::array<Value, 14> v;
  for (std::size_t c = 0; c < p.size(); ++c) v[c] = int_value(p[c]);
  pedigree_layout().write(out, v);
}

void read_pedigree(const std::filesystem::path& dir, std::int32_t nanim,
                   const PedigreeVisit& visit) {
  // The whole file is opened without open_list's trimming, because exactly nanim lines are read
  // and then the end is demanded.
  Reader in = Reader::open((dir / kPedigreeFile).string(), kPedigreeFile);
  PedigreeLine d{};
  // Animal rows are numbered from 1, in file order.
  for (int a = 1; a <= nanim; ++a) {
    in.read(d[0], d[1], d[2], d[3], d[4], d[5], d[6], d[7], d[8], d[9], d[10], d[11], d[12], d[13]);
    visit(a, d, LineCheck(in));
  }
  expect_counted_end(in, nanim, std::string(kRunFile) + " line 3");
}

// ---- YEARLINGS.TXT ----------------------------------------------------------------------------

namespace {
const Format& promotion_layout() {
  static const Format layout("(3I10)");
  return layout;
}
}  // namespace

std::string promotion_line(const Promotion& p) {
  return promotion_layout()({int_value(p.herd), int_value(p.yearling), int_value(p.new_id)});
}

std::string promotion_end_line() {
  // Promotion{} is all zeros, so this is 0 0 0 in the fixed "(3I10)" columns.
  return promotion_line(Promotion{});
}

std::string no_promotion_line() {
  // The same three zeros, but free form, unlike the fixed-column end line above.
  return FreeLine().add(0).add(0).add(0).str();
}

Promotion read_promotion(Reader& in) {
  Promotion p;
  in.read(p.herd, p.yearling, p.new_id);
  return p;
}

void write_yearlings(LineWriter& out, const Promotion& promotion) {
  // Herd 0 means no promotion: the file is just this one free-form line, without the fixed-column
  // end line.
  if (promotion.herd == 0) {
    out.line(no_promotion_line());
    return;
  }
  out.line(promotion_line(promotion));
  out.line(promotion_end_line());
}

// ---- MATINGS.TXT ------------------------------------------------------------------------------

std::string matings_header_line() {
  return FreeLine().add("Herd   Bull No.   Cow No.").str();
}

std::string mating_line(const Mating& m) {
  return FreeLine().add(m.herd).add(m.bull).add(m.cow).str();
}

std::string matings_end_line() {
  // Mating{} is all zeros, so this is the free-form 0 0 0 that ends MATINGS.TXT.
  return mating_line(Mating{});
}

void write_matings(LineWriter& out, const std::vector<Mating>& matings) {
  out.line(matings_header_line());
  for (const Mating& m : matings) out.line(mating_line(m));
  out.line(matings_end_line());
}

void skip_matings_header(Reader& in) {
  if (in.at_end())
    stop_in_file(in.name(), 1, "the file is empty; it should begin with the header line");
  in.read_line();
}

Mating read_mating(Reader& in) {
  Mating m;
  in.read(m.herd, m.bull, m.cow);
  return m;
}

// ---- JOKER.TXT --------------------------------------------------------------------------------

std::string joker_text(const Promotion& promotion, const std::vector<DamMating>& dams) {
  // The new AI-sire ID comes before the yearling's ID on this line, the reverse of Promotion's
  // field order. Every line ends in "\r\n".
  std::string text = FreeLine().add(promotion.new_id).add(promotion.yearling).str() + "\r\n";
  for (const DamMating& dam : dams) text += FreeLine().add(dam.cow).add(dam.sire).str() + "\r\n";
  text += FreeLine().add(0).add(0).str() + "\r\n";
  return text;
}

JokerFile read_joker(const std::filesystem::path& dir) {
  Reader in = Reader::open((dir / kJokerFile).string(), kJokerFile);
  JokerFile joker;
  const std::vector<std::int32_t> first =
      in.read_line_ints(2,
                        "the new AI-sire ID of a promoted yearling bull and the yearling's ID, "
                        "or 0 0");
  // The line is new ID then yearling, so Promotion {herd, yearling, new_id} takes {0, first[1],
  // first[0]}. The herd stays 0.
  joker.promotion = {{0, first[1], first[0]}, in.line_number()};
  for (;;) {
    const std::vector<std::int32_t> v =
        in.read_line_ints(2, "a cow's ID and her sire's, 0 while she is not mated; 0 0 at the end");
    // Only 0 0 ends the list. A cow with sire 0 is an unmated dam and is kept.
    if (v[0] == 0 && v[1] == 0) break;
    joker.dams.push_back({{v[0], v[1]}, in.line_number()});
  }
  // After the 0 0, any further line that is not blank is a Stop.
  in.expect_end("the list of matings ended with 0 0 on an earlier line");
  return joker;
}

}  // namespace common
