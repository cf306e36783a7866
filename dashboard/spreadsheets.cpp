// Spreadsheet copies of EVOL.SYS and CENSUS.SYS. EVOL.SYS has no year column and writes the
// herd as a real; here the year (the run that wrote the line) and the herd come first as whole
// numbers, and every value keeps the two decimals the trend file holds.
#include "dashboard/spreadsheets.h"

#include <cstdio>
#include <optional>

#include "common/csv.h"
#include "common/files.h"
#include "dashboard/page.h"

namespace dashboard {

namespace {

std::string two_decimals(double v) {
  char text[64];
  std::snprintf(text, sizeof text, "%.2f", v + 0.0);  // + 0.0: a negative zero prints 0.00
  return text;
}

// A figure per year, which has more decimals than the trend's values.
std::string per_year_text(const std::optional<double>& v) {
  if (!v) return "";
  char text[64];
  std::snprintf(text, sizeof text, "%.4f", *v + 0.0);
  return text;
}

// The columns of a trend line after the cows, each with its two decimals.
std::string values_after_cows(const common::TrendLine& t) {
  std::string text;
  for (int k = common::kTrendCows + 1; k <= common::kTrendColumns; ++k)
    text += "," + two_decimals(t[common::trend_column(k)]);
  return text;
}

}  // namespace

std::vector<std::string> trend_csv(const ClassData& c) {
  std::vector<std::string> lines;
  std::string header = "year,herd";
  for (int k = common::kTrendCows; k <= common::kTrendColumns; ++k)
    header += std::string(",") + common::trend_column_name(common::trend_column(k));
  lines.push_back(header);
  for (std::size_t y = 0; y < c.trend.size(); ++y)
    for (const common::TrendLine& t : c.trend[y]) {
      std::string line = std::to_string(y + 1) + "," +
                         std::to_string(static_cast<int>(t[common::kTrendHerd])) + "," +
                         std::to_string(static_cast<long>(t[common::kTrendCows]));
      lines.push_back(line + values_after_cows(t));
    }
  return lines;
}

std::vector<std::string> census_csv(const ClassData& c) {
  std::vector<std::string> lines;
  lines.push_back(
      "cohort,herd,animal,sex,sire,dam,pta_milk_kg,pta_fat_pct,pta_protein_pct,pta_sc,"
      "kcn_allele_a,kcn_allele_b,blg_allele_a,blg_allele_b");
  for (const CensusLine& a : c.census) {
    const std::string cohort =
        a.cohort == CensusLine::kNoCohort ? std::string() : std::to_string(a.cohort);
    std::string line = cohort + "," + std::to_string(a.herd) + "," + std::to_string(a.number) +
                       "," + (a.male ? "M" : "F") + "," + std::to_string(a.sire) + "," +
                       std::to_string(a.dam) + "," + std::to_string(a.milk) + "," +
                       two_decimals(a.fat) + "," + two_decimals(a.prot) + "," + two_decimals(a.sc);
    for (std::int64_t allele : a.alleles) line += "," + std::to_string(allele);
    lines.push_back(line);
  }
  return lines;
}

std::vector<std::string> course_csv(const std::vector<ClassData>& students,
                                    const std::vector<CourseStudent>* roster) {
  std::vector<std::string> lines;
  std::string header = "student,rank,years,gain_milk_kg_per_year,inbreeding_pct_per_year,year";
  for (int k = common::kTrendCows; k <= common::kTrendColumns; ++k)
    header += std::string(",") + common::trend_column_name(common::trend_column(k));
  if (roster != nullptr) header += ",name,login,team,decisions,submitted_at";
  lines.push_back(header);
  const std::vector<std::size_t> order = ranking_order(students);
  const std::vector<std::size_t> ranks = competition_ranks(students);
  // The text fields (a directory's name, a student's) are quoted when they hold a comma or a
  // quote, and kept from being read as a formula.
  const auto text = [](const std::string& t) { return common::csv_text(t); };
  const auto year_text = [](const std::vector<std::string>& v, std::size_t y) {
    return y < v.size() ? v[y] : std::string();
  };
  for (const std::size_t i : order) {
    const ClassData& c = students[i];
    const std::string figures = text(c.label) + "," + std::to_string(ranks[i]) + "," +
                                std::to_string(c.trend.size()) + "," +
                                per_year_text(change_per_year(c, common::kTrendLevelMilk)) + "," +
                                per_year_text(change_per_year(c, common::kTrendInbreeding));
    const auto year_line = [&](std::size_t y) {
      const common::TrendLine& t = c.trend[y][0];
      return figures + "," + std::to_string(y + 1) + "," +
             std::to_string(static_cast<long>(t[common::kTrendCows])) + values_after_cows(t);
    };
    if (roster == nullptr) {
      for (std::size_t y = 0; y < c.trend.size(); ++y) lines.push_back(year_line(y));
      continue;
    }
    for (const CourseStudent& s : *roster) {
      if (s.class_index != i) continue;
      for (std::size_t y = 0; y < c.trend.size(); ++y)
        lines.push_back(year_line(y) + "," + text(s.name) + "," + text(s.login) + "," +
                        text(s.team) + "," + text(year_text(s.decisions, y)) + "," +
                        text(year_text(s.submitted, y)));
    }
  }
  return lines;
}

std::string course_csv_text(const std::vector<std::string>& lines) {
  std::string text = "\xEF\xBB\xBF";
  for (const std::string& l : lines) text += l + "\r\n";
  return text;
}

void write_spreadsheets(const ClassData& c) {
  common::Staging staging(c.dir);
  for (const auto& [name, lines] :
       {std::pair{common::kTrendCsvFile, trend_csv(c)}, std::pair{"CENSUS.csv", census_csv(c)}}) {
    common::LineWriter& out = staging.create(name);
    for (const std::string& line : lines) out.line(line);
  }
  staging.commit();
}

}  // namespace dashboard
