// The dashboard page: the figures of one or several class directories as JSON, and the
// self-contained HTML file that draws them (charting library, script and style inlined).
#pragma once

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "dashboard/class_data.h"

namespace dashboard {

// The figures behind every chart and table of the page: per class, the genetic level of the
// four traits, mean inbreeding, marker allele frequencies and cows per year, each for herd 1,
// the class mean (over the herds that have cows) and the best other herd (highest genetic
// level for milk in the last year); with several classes, herd 1 of each side by side and a
// ranking by genetic gain for milk per year.
nlohmann::json figures(const std::vector<ClassData>& classes);

// The whole HTML file for `figures`.
std::string page(const nlohmann::json& figures);

// The best herd of a class other than herd 1: the highest genetic level for milk in the last
// year among the herds with cows (the lower number on a tie); 0 when there is none.
int best_other_herd(const ClassData& c);

}  // namespace dashboard
