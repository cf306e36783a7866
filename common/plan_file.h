// PLAN.CSV, the plan of matings as a spreadsheet saves it: a header naming the columns, then one
// line per dam. kalvo-advice and the course server write it through the one writer here;
// kalvo-advice --check, matings --plan and the server's upload read it back through this one
// reader, so all take the same files and refuse them with the same words.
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
// spreadsheets write where the comma is the decimal sign), and are read by common::csv_fields
// (a quoted field may hold the separator). The `cow` and `sire` columns are found by name (in any
// case) wherever they stand; other columns are ignored, and so are lines of blank fields only
// (empty rows of the spreadsheet). A file that cannot be opened, is empty or whose header names no
// cow or sire column is a common::Stop.
std::vector<PlanRow> read_plan_rows(const std::filesystem::path& path, const std::string& name);
// The same for the plan's whole text `plan` (an upload).
std::vector<PlanRow> plan_rows(const std::string& plan, const std::string& name);

// The ID in a `column` field of the plan's line `line`: a whole number, or 0 for a blank
// field. Anything else is a common::Stop naming `file`, the line and the text.
std::int32_t plan_id(const std::string& file, long line, const std::string& column,
                     const std::string& text);

// A line of a plan as written: a dam, her sire (0: not mated, a blank field) and the cells of
// any further columns.
struct PlanLine {
  std::int32_t cow = 0;
  std::int32_t sire = 0;
  std::vector<std::string> more;
};

// The lines of PLAN.CSV, without line ends: the header "cow,sire" followed by the names
// `more_columns`, then one line per entry of `lines`.
std::vector<std::string> plan_lines(const std::vector<std::string>& more_columns,
                                    const std::vector<PlanLine>& lines);
// The text of a PLAN.CSV of the columns cow and sire only, each line ended by CR LF.
std::string plan_text(const std::vector<PlanLine>& lines);

}  // namespace common
