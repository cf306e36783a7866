// Text inlined into every dashboard page, built into the program from files read at build time
// (the charting library from the system's packaged copy, the page's own script and style).
#pragma once

#include <string_view>

namespace dashboard::assets {

extern const std::string_view kChartLibrary;  // d3, minified
extern const std::string_view kChartLibraryName;
extern const std::string_view kScript;
extern const std::string_view kStyle;

}  // namespace dashboard::assets
