// Reading the report tables back by the column spans that the dash line under their headings
// marks.
#include "server/reports.h"

#include <cctype>
#include <fstream>
#include <sstream>
#include <utility>

namespace server {
namespace {

std::string trimmed(const std::string& s) {
  const std::size_t a = s.find_first_not_of(" \r");
  if (a == std::string::npos) return "";
  const std::size_t b = s.find_last_not_of(" \r");
  return s.substr(a, b - a + 1);
}

bool all_of(const std::string& s, const std::string& chars) {
  const std::string t = trimmed(s);
  return !t.empty() && t.find_first_not_of(chars) == std::string::npos;
}

// A line of dashes and blanks with at least two runs of dashes: the column marks.
bool column_marks(const std::string& line) {
  if (!all_of(line, "- ")) return false;
  return trimmed(line).find(' ') != std::string::npos;
}

// A rule: one run of dashes only.
bool rule(const std::string& line) {
  return all_of(line, "-") && trimmed(line).size() > 20;
}

// The [start, end) of each run of dashes; a column reaches back to the end of the one before,
// so a right-aligned number wider than its dashes still falls in its own column.
std::vector<std::pair<std::size_t, std::size_t>> spans(const std::string& marks) {
  std::vector<std::pair<std::size_t, std::size_t>> out;
  std::size_t i = 0, previous_end = 0;
  while (i < marks.size()) {
    if (marks[i] != '-') {
      ++i;
      continue;
    }
    std::size_t j = i;
    while (j < marks.size() && marks[j] == '-') ++j;
    out.emplace_back(previous_end, j);
    previous_end = j;
    i = j;
  }
  if (!out.empty()) out.back().second = std::string::npos;
  return out;
}

std::vector<std::string> cut(const std::string& line,
                             const std::vector<std::pair<std::size_t, std::size_t>>& at) {
  std::vector<std::string> cells;
  for (const auto& [a, b] : at) {
    if (a >= line.size()) {
      cells.emplace_back();
      continue;
    }
    cells.push_back(trimmed(line.substr(a, b == std::string::npos ? std::string::npos : b - a)));
  }
  return cells;
}

// Two headings over one run of dashes ("MILK %R") are two columns: each row's cell is split
// at its blanks when it holds as many values.
void split_shared_columns(ReportTable& t) {
  for (std::size_t c = t.headings.size(); c-- > 0;) {
    std::istringstream words(t.headings[c]);
    std::vector<std::string> names;
    for (std::string w; words >> w;) names.push_back(w);
    if (names.size() < 2) continue;
    t.headings.erase(t.headings.begin() + static_cast<std::ptrdiff_t>(c));
    t.headings.insert(t.headings.begin() + static_cast<std::ptrdiff_t>(c), names.begin(),
                      names.end());
    for (auto& row : t.rows) {
      if (row.size() == 1 || c >= row.size()) continue;
      std::istringstream values(row[c]);
      std::vector<std::string> parts;
      for (std::string v; values >> v;) parts.push_back(v);
      if (parts.size() != names.size()) {
        parts.assign(names.size(), "");
        parts[0] = row[c];
      }
      row.erase(row.begin() + static_cast<std::ptrdiff_t>(c));
      row.insert(row.begin() + static_cast<std::ptrdiff_t>(c), parts.begin(), parts.end());
    }
  }
}

}  // namespace

std::string read_whole(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return "";
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

std::vector<ReportTable> report_tables(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  std::vector<ReportTable> tables;
  std::string title;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    // A title is a line of text over a rule, after a blank line or another rule.
    if (i + 1 < lines.size() && rule(lines[i + 1]) && !trimmed(lines[i]).empty() &&
        std::isalpha(static_cast<unsigned char>(trimmed(lines[i])[0])) != 0 &&
        (i == 0 || trimmed(lines[i - 1]).empty() || rule(lines[i - 1]))) {
      title = trimmed(lines[i]);
      ++i;
      continue;
    }
    if (!column_marks(lines[i]) || i == 0 || title.empty()) continue;
    // The marks just above the data: the next line is a row or a subheading, not a heading
    // over more marks (the marks over a group of headings).
    if (i + 1 < lines.size() && column_marks(lines[i + 1])) continue;
    if (i + 2 < lines.size() && column_marks(lines[i + 2])) continue;
    const auto at = spans(lines[i]);
    ReportTable t;
    t.title = title;
    t.headings = cut(lines[i - 1], at);
    std::size_t j = i + 1;
    for (; j < lines.size(); ++j) {
      const std::string& line = lines[j];
      if (rule(line)) break;
      // A blank line ends the table unless a subheading follows it.
      if (trimmed(line).empty()) {
        if (j + 1 < lines.size() && !lines[j + 1].empty() &&
            std::isalpha(static_cast<unsigned char>(trimmed(lines[j + 1]).c_str()[0])) != 0)
          continue;
        break;
      }
      std::vector<std::string> cells = cut(line, at);
      // A subheading is text from the line's start across the columns.
      const std::string whole = trimmed(line);
      if (!whole.empty() && std::isalpha(static_cast<unsigned char>(whole[0])) != 0 &&
          whole.size() > 12) {
        t.rows.push_back({whole});
        continue;
      }
      t.rows.push_back(std::move(cells));
    }
    split_shared_columns(t);
    tables.push_back(std::move(t));
    title.clear();
    i = j;
  }
  return tables;
}

}  // namespace server
