/*
 * Splits a CSV line into trimmed fields, and writes one text field with quoting and a formula
 * guard. Each works in a single pass over the characters.
 */
#include "common/csv.h"

#include <cctype>

namespace common {

std::vector<std::string> csv_fields(std::string_view line, char separator) {
  // Starts with one empty field, so an empty line gives the single field "" and "a,,b" gives three
  // fields.
  std::vector<std::string> out(1);
  bool quoted = false;
  for (std::size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (quoted) {
      if (c == '"' && i + 1 < line.size() && line[i + 1] == '"') {
        out.back() += '"';
        ++i;
      } else if (c == '"') {
        quoted = false;
      } else {
        out.back() += c;
      }
    } else if (c == '"') {
      // A quote opens quoting anywhere in a field: a"b,c"d is one field, ab,cd. An unclosed quote
      // takes the rest of the line.
      quoted = true;
    } else if (c == separator) {
      out.emplace_back();
    } else {
      out.back() += c;
    }
  }
  const auto blank = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
  // Trimming comes after unquoting, so blanks inside quotes at a field's edge are removed too: " x
  // " gives x.
  for (std::string& f : out) {
    while (!f.empty() && blank(f.back())) f.pop_back();
    std::size_t first = 0;
    while (first < f.size() && blank(f[first])) ++first;
    f.erase(0, first);
  }
  return out;
}

std::string csv_text(std::string_view text, CsvQuotes quotes) {
  std::string s(text);
  // The apostrophe is added before the quoting test: "-3" becomes '-3. A text starting with CR is
  // also quoted, because it holds a line end.
  if (!s.empty() && std::string_view("=+-@\t\r").find(s[0]) != std::string_view::npos) s = "'" + s;
  if (quotes == CsvQuotes::kWhenNeeded && s.find_first_of(",\"\r\n") == std::string::npos) return s;
  std::string q = "\"";
  for (char c : s) q += c == '"' ? std::string("\"\"") : std::string(1, c);
  return q + "\"";
}

}  // namespace common
