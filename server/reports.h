// server/ holds kalvo-server, the course on the web: accounts, sessions and pages over the class
// directories of a course. It stands on advice/, matings/, decisions/, dashboard/ and common/
// (the README's layout), and nothing includes it.
//
// The tables of a report file read back to be shown on the pages: every section of a herd or
// sires report is a title, column headings over a line of dashes, then fixed-column rows. The
// dashes give the columns, so a row is cut at the same places the report wrote it.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace server {

struct ReportTable {
  std::string title;                  // "GENETIC SUMMARY (COWS)"
  std::vector<std::string> headings;  // one per column, from the line above the dashes
  // Rows in report order; a row with one cell is a subheading ("BULLS (BETWEEN 8 AND 20
  // MONTHS)"). Cells are trimmed.
  std::vector<std::vector<std::string>> rows;
};

// The tables of `text` (a whole report). A missing or odd report gives fewer tables, never an
// error: the pages show what is there.
std::vector<ReportTable> report_tables(const std::string& text);

// The whole file at `path`; empty when it cannot be read.
std::string read_whole(const std::filesystem::path& path);

}  // namespace server
