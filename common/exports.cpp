/*
 * Reads and writes the 85-column lines of CENSUS.SYS and formats lines of COWS.CSV. Writing goes
 * through census_layout, the fixed layout for the animal's sex, fed with the 13 values of
 * census_values in column order. Reading parses the same columns by hand in census_line, and stops
 * with the file name and line number at the first bad field. read_census reads every line before
 * returning, so one bad line stops the whole read.
 */
#include "common/exports.h"

#include <charconv>
#include <string_view>

#include "common/errors.h"
#include "common/file_names.h"
#include "common/format.h"
#include "common/freeform.h"

namespace common {

// ---- CENSUS.SYS -------------------------------------------------------------------------------

const StateLayout& census_layout(bool male) {
  using Reading = StateLayout::Reading;
  // A sire line's cohort is its ID / 1000 - 900: for an animal born in the herds, listed with
  // the sires from run 90 on, it does not fit its 3 columns, and the reader takes the asterisks
  // as no cohort.
  static const StateLayout kFemale =
      StateLayout(kCensusFile, "(I3,I5,I8,3H F ,I8,I8,I8,3F10.2,4I3)", Reading::kColumns)
          .unchecked(1);
  static const StateLayout kMale =
      StateLayout(kCensusFile, "(I3,I5,I8,3H M ,I8,I8,I8,3F10.2,4I3)", Reading::kColumns)
          .unchecked(1);
  // The sex is a literal of each layout, " F " or " M ", so the layout is chosen per line and no
  // value carries the sex.
  return male ? kMale : kFemale;
}

namespace {

std::array<Value, 13> census_values(const CensusLine& c) {
  // The order must follow the layout: cohort, herd and animal, then (after the sex literal) sire,
  // dam, milk, the three F10.2 values and the four alleles.
  return {c.cohort, c.herd, c.number,     c.sire,       c.dam,        c.milk,      c.fat,
          c.prot,   c.sc,   c.alleles[0], c.alleles[1], c.alleles[2], c.alleles[3]};
}

// A fixed-column field of a CENSUS.SYS line as a number; blanks around it are allowed.
template <class T>
T field(const std::string& line, std::size_t first, std::size_t width, const std::string& name,
        long number, const char* what) {
  // first is a 1-based column. Only leading blanks are skipped, and what remains must parse whole:
  // "  12" reads as 12, while " 1 2" or an all-blank field stops.
  std::string_view text = std::string_view(line).substr(first - 1, width);
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  T value{};
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || ec != std::errc() || end != text.data() + text.size())
    stop_in_file(name, number,
                 std::string("the ") + what + " field holds '" +
                     std::string(line.substr(first - 1, width)) + "', not a number");
  return value;
}

// One line of 85 characters, its trailing blanks removed already.
CensusLine census_line(const std::string& line, const std::string& name, long n) {
  // The columns are cohort 1–3, herd 4–8, animal 9–16, sex 17–19, sire 20–27, dam 28–35, milk
  // 36–43, fat 44–53, protein 54–63, SC 64–73 and alleles 74–85: 3+5+8+3+8+8+8+30+12 = 85.
  if (line.size() != 85)
    stop_in_file(name, n,
                 "a census line has 85 characters, this one " + std::to_string(line.size()));
  CensusLine c;
  // Three asterisks fill the cohort columns when the value is too wide for I3; they are read as
  // kNoCohort and not parsed as a number.
  c.cohort = line.compare(0, 3, "***") == 0 ? CensusLine::kNoCohort
                                            : field<std::int64_t>(line, 1, 3, name, n, "cohort");
  c.herd = field<std::int64_t>(line, 4, 5, name, n, "herd");
  c.number = field<std::int64_t>(line, 9, 8, name, n, "animal");
  const std::string sex = line.substr(16, 3);
  if (sex != " F " && sex != " M ")
    stop_in_file(name, n, "the sex field holds '" + sex + "', not ' F ' or ' M '");
  c.male = sex == " M ";
  c.sire = field<std::int64_t>(line, 20, 8, name, n, "sire");
  c.dam = field<std::int64_t>(line, 28, 8, name, n, "dam");
  c.milk = field<std::int64_t>(line, 36, 8, name, n, "PTA milk");
  c.fat = field<double>(line, 44, 10, name, n, "PTA fat %");
  c.prot = field<double>(line, 54, 10, name, n, "PTA protein %");
  c.sc = field<double>(line, 64, 10, name, n, "PTA SC");
  for (std::size_t k = 0; k < 4; ++k) {
    c.alleles[k] = field<std::int64_t>(line, 74 + 3 * k, 3, name, n, "marker allele");
    if (c.alleles[k] != 1 && c.alleles[k] != 2)
      stop_in_file(name, n, "a marker allele is 1 or 2, not " + std::to_string(c.alleles[k]));
  }
  return c;
}

}  // namespace

std::string census_text(const CensusLine& c) {
  return census_layout(c.male).format()(census_values(c));
}

void write_census_line(LineWriter& out, const CensusLine& c) {
  census_layout(c.male).write(out, census_values(c));
}

std::vector<CensusLine> read_census(const std::filesystem::path& path, const std::string& name) {
  std::vector<CensusLine> census;
  if (!std::filesystem::exists(path)) stop_in_file(name, 0, "the file does not exist");
  Reader in = Reader::open(path.string(), name);
  while (!in.at_end()) {
    std::string line = in.read_line();
    while (!line.empty() && (line.back() == ' ' || line.back() == '\r')) line.pop_back();
    census.push_back(census_line(line, name, in.line_number()));
  }
  return census;
}

// ---- COWS.CSV ---------------------------------------------------------------------------------

std::string cows_csv_text(std::int64_t herd, std::int64_t number, std::int64_t next_year) {
  // Herd, number and next_year in widths 3, 4 and 3, with a literal comma between each.
  static const Format kCowsCsv{"(I3,1H,,I4,1H,,I3)"};
  return kCowsCsv({herd, number, next_year});
}

}  // namespace common
