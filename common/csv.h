// CSV as spreadsheets read and write it: the one reader of a line's fields and the one writer of
// a text field, shared by the plan file, the course server's roster and class export, and the
// dashboard's spreadsheet copies.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace common {

// The fields of one CSV line (without its line end), split at `separator`. A field in double
// quotes may hold the separator, and a doubled quote stands for one; the quotes and the blanks
// around a field are taken off.
std::vector<std::string> csv_fields(std::string_view line, char separator = ',');

enum class CsvQuotes { kWhenNeeded, kAlways };

// `text` as a text field of a CSV line. A text that a spreadsheet would take for a formula (it
// starts with =, +, -, @, a tab or a CR) gets a leading apostrophe, so that it is shown as text;
// the field is put in double quotes, a quote inside doubled, always or (kWhenNeeded) when it
// holds a comma, a quote or a line end. Numbers are written as they are, not through this
// writer: a negative number is not a formula.
std::string csv_text(std::string_view text, CsvQuotes quotes = CsvQuotes::kWhenNeeded);

}  // namespace common
