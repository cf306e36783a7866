// The dashboard page: the figures of one or several class directories as JSON, and the
// self-contained HTML file that draws them (charting library, script and style inlined).
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "dashboard/class_data.h"

namespace dashboard {

// What a course server knows of a class directory beyond its files, for the ranking: the names
// of the students who manage it, and a note on their decisions ("own decisions", "the course's
// default in 2 of 3 years").
struct Shown {
  std::string names;
  std::string decisions;
  bool on_default = false;  // the course's default made at least one of its years
};

// The figures behind every chart and table of the page: per class, the genetic level of the
// four traits, mean inbreeding, marker allele frequencies and cows per year, each for herd 1,
// the class mean (over the herds that have cows) and the best other herd (highest genetic
// level for milk in the last year); with several classes, herd 1 of each side by side and a
// ranking by genetic gain for milk per year.
// The directories that could not be read are listed in the ranking, each with its reason.
// With `shown`, the ranking and the charts name each class as shown[i] says (one per class).
nlohmann::json figures(const std::vector<ClassData>& classes,
                       const std::vector<Unreadable>& unreadable = {},
                       const std::vector<Shown>* shown = nullptr);

// Where a served page takes the charting library, its script and its style from, instead of
// carrying them inline (for a server whose content security policy allows no inline script or
// style): three URLs of the page's own site, which serve assets::kChartLibrary,
// assets::kScript and assets::kStyle (dashboard/assets.h) as they are.
struct AssetLinks {
  std::string chart_library;
  std::string script;
  std::string style;
  // Links shown above the title, as (address, text): the site's own pages.
  std::vector<std::pair<std::string, std::string>> nav = {};
};

// The whole HTML file for `figures`: self-contained, or with `links` taking the charting
// library, script and style from those URLs.
std::string page(const nlohmann::json& figures, const AssetLinks* links = nullptr);

// `text` fit for HTML, inside an element or a quoted attribute: & < > " and ' escaped.
std::string html_escaped(std::string_view text);

// The page of a whole course, as kalvo-dashboard writes it and the course server serves it.
struct CoursePage {
  std::string html;                    // empty when no directory could be drawn
  std::size_t drawn = 0;               // the directories read and drawn
  std::vector<Unreadable> unreadable;  // the others, with their reasons, in the order given
};

// Reads the student directories `dirs` and renders their page: every directory that can be
// read is drawn, every other one is a row "not readable: REASON" of the ranking. Changes no
// file. The page is self-contained unless `links` are given.
// With `shown` (one per directory of `dirs`), the ranking names the students and notes their
// decisions.
CoursePage render_course_page(const std::vector<std::filesystem::path>& dirs,
                              const AssetLinks* links = nullptr,
                              const std::vector<Shown>* shown = nullptr);

// Herd 1's change per year of the EVOL.SYS column `column` from the first to the last year
// (nothing with a single year): for the genetic level of milk the genetic gain in kg per year,
// for inbreeding the percentage points per year.
std::optional<double> change_per_year(const ClassData& c, common::TrendColumn column);

// The ranking of the students: their indices by genetic gain for milk per year, highest first,
// a student of a single year last, then by name.
std::vector<std::size_t> ranking_order(const std::vector<ClassData>& classes);

// Each student's rank (by index of `classes`) in standard competition ranking: equal genetic
// gains share a rank, and the next rank counts every student above it ("1, 2, 2, 4"); the
// students of a single year, who have no gain yet, share the rank after all the others.
std::vector<std::size_t> competition_ranks(const std::vector<ClassData>& classes);

// The best herd of a class other than herd 1: the highest genetic level for milk in the last
// year among the herds with cows (the lower number on a tie); 0 when there is none.
int best_other_herd(const ClassData& c);

}  // namespace dashboard
