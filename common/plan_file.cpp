/*
 * Reads and writes the plan of matings. read_plan_rows loads a file's bytes whole and passes them
 * to plan_rows. plan_rows takes the first line as the header, which fixes the separator and the
 * positions of the cow and sire columns, then turns each later line that has a non-blank field
 * into a PlanRow that keeps its line of the file. Callers turn those fields into numbers with
 * plan_id. For writing, plan_lines builds the header and the data lines, and plan_text joins them
 * for a plan of two columns.
 */
#include "common/plan_file.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <iterator>
#include <sstream>

#include "common/csv.h"
#include "common/errors.h"

namespace common {
namespace {

std::string lower(std::string s) {
  // The cast to unsigned char is needed because std::tolower is undefined for negative char
  // values, which bytes above 127 in ANSI or UTF-8 names would be.
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// The separator of the header line: a comma, else a semicolon, else a tab.
char separator_of(const std::string& header) {
  if (header.find(',') != std::string::npos) return ',';
  if (header.find(';') != std::string::npos) return ';';
  if (header.find('\t') != std::string::npos) return '\t';
  // Without any of the three, the comma is taken.
  return ',';
}

}  // namespace

std::vector<PlanRow> read_plan_rows(const std::filesystem::path& path, const std::string& name) {
  // Binary mode leaves CR bytes in place for plan_rows to strip, so files and uploads are read
  // alike.
  std::ifstream file(path, std::ios::binary);
  if (!file) stop(path.string() + ": cannot be opened");
  return plan_rows(std::string(std::istreambuf_iterator<char>(file), {}), name);
}

std::vector<PlanRow> plan_rows(const std::string& plan, const std::string& name) {
  std::istringstream in(plan);
  std::vector<PlanRow> rows;
  std::string text;
  long line = 0;
  std::size_t cow_column = 0, sire_column = 0;
  char separator = ',';
  bool header = false;
  // The first line read is always the header, so a blank first line finds no cow column and stops.
  while (std::getline(in, text)) {
    ++line;
    if (!text.empty() && text.back() == '\r') text.pop_back();
    if (!header) {
      // Checked on the header line only, before the UTF-8 mark is removed.
      if (text.starts_with("\xFF\xFE") || text.starts_with("\xFE\xFF") ||
          text.find('\0') != std::string::npos)
        stop_in_file(name, 0,
                     "the file is saved as UTF-16 (Unicode) text, which cannot be read; save it "
                     "as plain text (CSV, comma-separated, in ANSI or UTF-8) and try again");
      // The mark is removed before the names are split, or the first column's name would not match
      // "cow".
      if (text.starts_with("\xEF\xBB\xBF")) text.erase(0, 3);
      separator = separator_of(text);
      std::vector<std::string> names;
      for (const std::string& n : csv_fields(text, separator)) names.push_back(lower(n));
      // With a duplicated name, the first column of that name is used.
      const auto cow = std::find(names.begin(), names.end(), "cow");
      const auto sire = std::find(names.begin(), names.end(), "sire");
      if (cow == names.end() || sire == names.end())
        stop_in_file(name, line,
                     "the header must name a cow and a sire column, found '" + printable(text) +
                         "'; save the plan as CSV with commas between the columns");
      cow_column = static_cast<std::size_t>(cow - names.begin());
      sire_column = static_cast<std::size_t>(sire - names.begin());
      header = true;
      continue;
    }
    const std::vector<std::string> f = csv_fields(text, separator);
    // Lines such as ",,," are skipped, but `line` has already counted them, so later rows keep
    // their true line numbers.
    if (std::all_of(f.begin(), f.end(), [](const std::string& x) { return x.empty(); })) continue;
    // A line too short to reach a column gives an empty field, which plan_id reads as 0.
    rows.push_back({line, cow_column < f.size() ? f[cow_column] : "",
                    sire_column < f.size() ? f[sire_column] : ""});
  }
  // Reached only when the text holds no line at all.
  if (!header) stop_in_file(name, 1, "the file is empty; a header line is expected");
  return rows;
}

std::int32_t plan_id(const std::string& file, long line, const std::string& column,
                     const std::string& text) {
  if (text.empty()) return 0;
  std::int64_t v = 0;
  for (char c : text) {
    // The limit is tested before each digit is added, so at most nine digits pass. For
    // "1234567890", v is 123456789 after nine digits, and the tenth digit stops. Signs, blanks and
    // decimal points also stop: "-5", " 12" and "12.0" are refused, while "007" gives 7.
    if (c < '0' || c > '9' || v > 99'999'999)
      stop_in_file(file, line,
                   "the " + column + " is not an ID (a whole number): '" + printable(text) + "'");
    v = v * 10 + (c - '0');
  }
  return static_cast<std::int32_t>(v);
}

std::vector<std::string> plan_lines(const std::vector<std::string>& more_columns,
                                    const std::vector<PlanLine>& lines) {
  std::string header = "cow,sire";
  for (const std::string& c : more_columns) header += "," + c;
  std::vector<std::string> out{header};
  for (const PlanLine& l : lines) {
    // A sire of 0 is written as a blank field, which plan_id reads back as 0.
    std::string line = std::to_string(l.cow) + "," + (l.sire == 0 ? "" : std::to_string(l.sire));
    for (const std::string& cell : l.more) line += "," + cell;
    out.push_back(line);
  }
  return out;
}

std::string plan_text(const std::vector<PlanLine>& lines) {
  std::string text;
  // Every line ends in CR LF, the last one included.
  for (const std::string& line : plan_lines({}, lines)) text += line + "\r\n";
  return text;
}

}  // namespace common
