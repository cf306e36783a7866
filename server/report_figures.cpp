#include "server/report_figures.h"

#include <cstdio>

namespace server {
namespace {

// The column of `heading` in `t`, or npos.
std::size_t column(const ReportTable& t, const std::string& heading) {
  for (std::size_t i = 0; i < t.headings.size(); ++i)
    if (t.headings[i] == heading) return i;
  return std::string::npos;
}

std::string cell(const std::vector<std::string>& row, std::size_t i) {
  return i < row.size() ? row[i] : std::string();
}

const ReportTable* table(const std::vector<ReportTable>& tables, const std::string& title) {
  for (const ReportTable& t : tables)
    if (t.title == title) return &t;
  return nullptr;
}

std::int32_t id_of(const std::string& s) {
  if (s.empty() || s.size() > 9 || s.find_first_not_of("0123456789") != std::string::npos)
    return -1;
  return std::stoi(s);
}

// Rows of `t` by their first cell (the animal's number), within the subheading that starts
// with `section` (every row when empty).
std::map<std::int32_t, const std::vector<std::string>*> rows_by_id(const ReportTable* t,
                                                                   const std::string& section) {
  std::map<std::int32_t, const std::vector<std::string>*> out;
  if (t == nullptr) return out;
  bool inside = section.empty();
  for (const auto& row : t->rows) {
    if (row.size() == 1) {
      inside = section.empty() || row[0].rfind(section, 0) == 0;
      continue;
    }
    if (inside && !row.empty()) out[id_of(row[0])] = &row;
  }
  return out;
}

// The PTA cells of the rows of `t` into `figures`.
void ptas(const ReportTable* t, const std::string& section,
          std::map<std::int32_t, DamFigures>& figures) {
  for (const auto& [id, row] : rows_by_id(t, section)) {
    DamFigures& f = figures[id];
    f.pta_milk = cell(*row, column(*t, "MILK"));
    f.pta_fat = cell(*row, column(*t, "%FAT"));
    f.pta_protein = cell(*row, column(*t, "%PROT"));
    f.pta_sc = cell(*row, column(*t, "SC"));
    f.born = cell(*row, column(*t, "DATE"));
  }
}

// The day number of a date MM/DD/YY (two-digit years of one century), or -1.
long day_number(const std::string& date) {
  int m = 0, d = 0, y = 0;
  if (date.size() != 8 || std::sscanf(date.c_str(), "%2d/%2d/%2d", &m, &d, &y) != 3) return -1;
  // Days from civil (the proleptic Gregorian calendar), years from 2000.
  const long yy = 2000 + y - (m <= 2 ? 1 : 0);
  const long era = yy / 400, yoe = yy - era * 400;
  const long doy = (153L * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  return era * 146097 + yoe * 365 + yoe / 4 - yoe / 100 + doy;
}

}  // namespace

void heifer_ages(const std::string& report, ReportFigures& figures) {
  const std::string label = "Virtual date:";
  const std::size_t at = report.find(label);
  if (at == std::string::npos) return;
  const long today = day_number(report.substr(report.find_first_not_of(' ', at + label.size()), 8));
  if (today < 0) return;
  for (auto& [id, f] : figures.heifers) {
    long born = day_number(f.born);
    if (born < 0) continue;
    if (born > today) born -= 36524;  // born in the century before the virtual date's
    char b[16];
    std::snprintf(b, sizeof b, "%.1f", static_cast<double>(today - born) / 365.25);
    f.age = b;
  }
}

ReportFigures report_figures(const std::vector<ReportTable>& tables) {
  ReportFigures out;
  const ReportTable* productive = table(tables, "PRODUCTIVE AND REPRODUCTIVE SUMMARY (COWS)");
  const ReportTable* young = table(tables, "YEARLINGS SUMMARY");
  for (const auto& [id, row] : rows_by_id(productive, "")) {
    DamFigures& f = out.cows[id];
    // The first MILK column is the last record's.
    f.age = cell(*row, column(*productive, "AGE"));
    f.parity = cell(*row, column(*productive, "NC"));
    f.last_milk = cell(*row, column(*productive, "MILK"));
  }
  ptas(table(tables, "GENETIC SUMMARY (COWS)"), "", out.cows);
  ptas(young, "HEIFERS", out.heifers);
  out.yearling_bulls = static_cast<int>(rows_by_id(young, "BULLS").size());
  out.calves = static_cast<int>(rows_by_id(table(tables, "CALVES SUMMARY"), "").size());
  return out;
}

}  // namespace server
