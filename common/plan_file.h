// PLAN.CSV, the plan of matings as a spreadsheet saves it: a header naming the columns, then one
// line per dam. kalvo-advice writes it; kalvo-advice --check and matings --plan read it back
// through this one reader, so both take the same files and refuse them with the same words.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "common/file_names.h"

namespace common {

// A line of the plan below the header: the text of its `cow` and `sire` fields, blank where
// the line has no such field.
struct PlanRow {
  long line = 0;  // line of the file
  std::string cow;
  std::string sire;
};

// Reads the plan at `path`; messages name it `name`. A UTF-8 byte-order mark (which
// spreadsheets add) is skipped, UTF-16 text is refused, line ends are LF or CR LF. Fields are
// separated by commas, or by semicolons or tabs where the header holds no comma (what
// spreadsheets write where the comma is the decimal sign), and are taken without surrounding
// blanks or quotes. The `cow` and `sire` columns are found by name (in any case) wherever they
// stand; other columns are ignored, and so are lines of blank fields only (empty rows of the
// spreadsheet). A file that cannot be opened, is empty or whose header names no cow or sire
// column is a common::Stop.
std::vector<PlanRow> read_plan_rows(const std::filesystem::path& path, const std::string& name);

// The ID in a `column` field of the plan's line `line`: a whole number, or 0 for a blank
// field. Anything else is a common::Stop naming `file`, the line and the text.
std::int32_t plan_id(const std::string& file, long line, const std::string& column,
                     const std::string& text);

}  // namespace common
