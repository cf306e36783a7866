// Reading a class directory for the dashboard. Every value is checked where it is read: the trend
// lines by the common reader against the layout of EVOL.SYS, and here against what the page
// relies on (herd numbers in year-major order, counts not negative, percentages within 0-100);
// a failure names the file with its directory and the line.
#include "dashboard/class_data.h"

#include <cmath>

#include "common/errors.h"
#include "common/file_names.h"
#include "common/freeform.h"
#include "simulator/setup/params.h"

namespace dashboard {

using common::TrendLine;

namespace {

std::string trim_right(std::string s) {
  while (!s.empty() && (s.back() == ' ' || s.back() == '\r')) s.pop_back();
  return s;
}

// "EVOL.SYS" of "class/student03" is called "class/student03/EVOL.SYS" in messages.
std::string file_name(const std::filesystem::path& dir, const char* name) {
  return (dir / name).string();
}

bool is_whole(double v) {
  return std::isfinite(v) && v >= 0 && v == std::floor(v);
}

}  // namespace

std::vector<std::vector<TrendLine>> read_trend(const std::filesystem::path& path,
                                               const std::string& name, int years, int nherds) {
  std::vector<std::vector<TrendLine>> trend;
  if (years <= 0) return trend;
  if (!std::filesystem::exists(path)) common::stop_in_file(name, 0, "the file does not exist");
  common::Reader in = common::Reader::open(path.string(), name);
  for (int y = 1; y <= years; ++y) {
    std::vector<TrendLine>& year = trend.emplace_back();
    for (int h = 1; h <= nherds; ++h) {
      const TrendLine& t = year.emplace_back(common::read_trend_line(in));
      const long line = in.line_number();
      if (t[common::kTrendHerd] != h)
        common::stop_in_file(name, line,
                             "herd " + std::to_string(t[common::kTrendHerd]) + " where year " +
                                 std::to_string(y) + " should give herd " + std::to_string(h));
      if (!is_whole(t[common::kTrendCows]))
        common::stop_in_file(name, line,
                             "the number of cows " + std::to_string(t[common::kTrendCows]) +
                                 " is not a whole number of 0 or more");
      for (int k = common::kTrendAllele1Gene1; k <= common::kTrendInbreeding; ++k) {
        const common::TrendColumn c = common::trend_column(k);
        if (t[c] < 0 || t[c] > 100)
          common::stop_in_file(name, line,
                               std::string("the percentage ") + common::trend_column_name(c) +
                                   " = " + std::to_string(t[c]) + " lies outside 0-100");
      }
    }
  }
  return trend;
}

std::vector<CensusLine> read_census(const std::filesystem::path& path, const std::string& name,
                                    int nherds) {
  std::vector<CensusLine> census = common::read_census(path, name);
  for (std::size_t i = 0; i < census.size(); ++i)
    if (census[i].herd < 0 || census[i].herd > nherds)
      common::stop_in_file(name, static_cast<long>(i + 1),
                           "herd " + std::to_string(census[i].herd) +
                               " is not a herd of the class (1-" + std::to_string(nherds) +
                               ", 0 for a base AI sire)");
  return census;
}

std::string directory_label(const std::filesystem::path& dir) {
  std::error_code ec;
  const auto full = std::filesystem::weakly_canonical(std::filesystem::absolute(dir), ec);
  const std::string name = (ec ? dir.lexically_normal() : full).filename().string();
  return name.empty() ? dir.string() : name;
}

Course read_course(const std::vector<std::filesystem::path>& dirs) {
  Course course;
  for (const std::filesystem::path& dir : dirs) {
    try {
      course.students.push_back(read_class(dir));
    } catch (const common::Stop& e) {
      course.unreadable.push_back({dir, directory_label(dir), e.what()});
    } catch (const std::filesystem::filesystem_error& e) {
      course.unreadable.push_back({dir, directory_label(dir), dir.string() + ": " + e.what()});
    }
  }
  return course;
}

ClassData read_class(const std::filesystem::path& dir) {
  if (!std::filesystem::is_directory(dir))
    common::stop(dir.string() + ": not a class directory (no such directory)");
  ClassData d;
  d.dir = dir;
  d.label = directory_label(dir);
  setup::Params par;
  try {
    // A class that has run the calendar's last year holds the next run's counter, one past it.
    par = setup::read_params((dir / common::kParamFile).string(), true);
  } catch (const common::Stop& e) {
    // The parameters' own messages name PARAM.TXT alone; with several classes the directory
    // tells which one.
    common::stop((dir / e.what()).string());
  }
  d.course = trim_right(par.course);
  d.acyear = par.acyear;
  d.nherds = par.nherds;
  for (int h = 1; h <= par.nherds; ++h)
    d.herd_names.push_back(trim_right(par.hname[static_cast<std::size_t>(h)]));
  const int years = par.iyear - 1;  // PARAM.TXT holds the number of the next run
  if (years < 1)
    common::stop_in_file(
        file_name(dir, common::kParamFile), 5,
        "no year has been simulated yet (the run counter is " + std::to_string(par.iyear) + ")");
  d.trend = read_trend(dir / common::kEvolFile, file_name(dir, common::kEvolFile), years, d.nherds);
  d.census = read_census(dir / common::kCensusFile, file_name(dir, common::kCensusFile), d.nherds);
  return d;
}

}  // namespace dashboard
