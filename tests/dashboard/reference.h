// What the dashboard's charts must show, computed here straight from the fixed columns of
// EVOL.SYS (15 characters a column), independently of the program's reader: a small class run
// for a few years, and the expected value of every point of every chart.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/class_dir.h"

namespace dashboard_testing {

using testing_support::ClassDir;

constexpr int kHerds = 4;
constexpr int kYears = 3;

// A class of kHerds herds of 20 females run for kYears years, every cow mated to the best AI
// sire between the runs.
inline std::unique_ptr<ClassDir> run_class(const std::string& seed) {
  auto d = std::make_unique<ClassDir>();
  d->put("PARAM.TXT", testing_support::small_class(kHerds, 20, 8, seed));
  for (int year = 1; year <= kYears; ++year) {
    if (year > 1) {
      EXPECT_EQ(d->run("kalvo-decisions", "best").status, 0);
    }
    const auto r = d->run("kalvo");
    EXPECT_EQ(r.status, 0) << r.err;
  }
  return d;
}

// EVOL.SYS cut into its columns: at(year, herd, column), all 1-based.
struct Evol {
  std::vector<std::string> lines;
  explicit Evol(const std::string& text) : lines(testing_support::lines_of(text)) {}
  double at(int year, int herd, int column) const {
    const std::string& line = lines.at(static_cast<std::size_t>((year - 1) * kHerds + herd - 1));
    return std::stod(line.substr(static_cast<std::size_t>(column - 1) * 15, 15));
  }
  // The mean of a column over the herds with cows that year.
  double mean(int year, int column) const {
    double sum = 0;
    int n = 0;
    for (int h = 1; h <= kHerds; ++h)
      if (at(year, h, 2) > 0) {
        sum += at(year, h, column);
        ++n;
      }
    return sum / n;
  }
  // The herd other than 1 with the highest genetic level for milk in the last year.
  int best() const {
    int best = 2;
    for (int h = 3; h <= kHerds; ++h)
      if (at(kYears, h, 13) > at(kYears, best, 13)) best = h;
    return best;
  }
};

// The EVOL.SYS column behind each chart of herd 1 against its class.
inline const std::vector<std::pair<std::string, int>>& herd_charts() {
  static const std::vector<std::pair<std::string, int>> charts = {
      {"level_milk", 13}, {"level_fat", 14},  {"level_protein", 15},
      {"level_sc", 16},   {"inbreeding", 21}, {"milk", 3},
      {"cows", 2}};
  return charts;
}

// The expected value of a point: chart "I:ID" of class I, or "all:ID" for herd 1 of every class
// (series "studentI"); nothing for a series the chart does not have.
inline std::optional<double> expected(const std::vector<Evol>& classes, const std::string& chart,
                                      const std::string& series, int year) {
  const std::string where = chart.substr(0, chart.find(':'));
  const std::string id = chart.substr(chart.find(':') + 1);
  if (id == "markers") {
    const Evol& e = classes.at(std::stoul(where));
    if (series == "kcn-herd1") return e.at(year, 1, 17);
    if (series == "kcn-mean") return e.mean(year, 17);
    if (series == "blg-herd1") return e.at(year, 1, 19);
    if (series == "blg-mean") return e.mean(year, 19);
    return std::nullopt;
  }
  int column = 0;
  for (const auto& [name, c] : herd_charts())
    if (name == id) column = c;
  if (column == 0) return std::nullopt;
  if (where == "all") {
    if (series.rfind("student", 0) != 0) return std::nullopt;
    return classes.at(std::stoul(series.substr(7))).at(year, 1, column);
  }
  const Evol& e = classes.at(std::stoul(where));
  if (series == "herd1") return e.at(year, 1, column);
  if (series == "mean") return e.mean(year, column);
  if (series == "best") return e.at(year, e.best(), column);
  return std::nullopt;
}

// Every chart id of a page of `n` classes, with the series each must have.
inline std::vector<std::pair<std::string, std::vector<std::string>>> expected_charts(int n) {
  std::vector<std::pair<std::string, std::vector<std::string>>> charts;
  for (int i = 0; i < n; ++i) {
    for (const auto& [id, column] : herd_charts())
      charts.push_back({std::to_string(i) + ":" + id, {"herd1", "mean", "best"}});
    charts.push_back(
        {std::to_string(i) + ":markers", {"kcn-herd1", "kcn-mean", "blg-herd1", "blg-mean"}});
  }
  if (n > 1)
    for (const auto& [id, column] : herd_charts()) {
      std::vector<std::string> series;
      for (int i = 0; i < n; ++i) series.push_back("student" + std::to_string(i));
      charts.push_back({"all:" + id, series});
    }
  return charts;
}

}  // namespace dashboard_testing
