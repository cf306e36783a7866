// Reading a class directory for the dashboard. Every value is checked where it is read: the trend
// lines by the common reader against the layout of EVOL.SYS, and here against what the page
// relies on (herd numbers in year-major order, counts not negative, percentages within 0-100);
// a failure names the file with its directory and the line.
#include "dashboard/class_data.h"

#include <charconv>
#include <cmath>
#include <string_view>

#include "common/errors.h"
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

// A fixed-column field of a CENSUS.SYS line as a number; blanks around it are allowed.
template <class T>
T field(const std::string& line, std::size_t first, std::size_t width, const std::string& name,
        long number, const char* what) {
  std::string_view text = std::string_view(line).substr(first - 1, width);
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  T value{};
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || ec != std::errc() || end != text.data() + text.size())
    common::stop_in_file(name, number,
                         std::string("the ") + what + " field holds '" +
                             std::string(line.substr(first - 1, width)) + "', not a number");
  return value;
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
  std::vector<CensusLine> census;
  if (!std::filesystem::exists(path)) common::stop_in_file(name, 0, "the file does not exist");
  common::Reader in = common::Reader::open(path.string(), name);
  while (!in.at_end()) {
    const std::string line = trim_right(in.read_line());
    const long n = in.line_number();
    if (line.size() != 85)
      common::stop_in_file(
          name, n, "a census line has 85 characters, this one " + std::to_string(line.size()));
    CensusLine c;
    c.cohort = line.compare(0, 3, "***") == 0 ? CensusLine::kNoCohort
                                              : field<std::int32_t>(line, 1, 3, name, n, "cohort");
    c.herd = field<std::int32_t>(line, 4, 5, name, n, "herd");
    c.animal = field<std::int32_t>(line, 9, 8, name, n, "animal");
    const std::string sex = line.substr(16, 3);
    if (sex != " F " && sex != " M ")
      common::stop_in_file(name, n, "the sex field holds '" + sex + "', not ' F ' or ' M '");
    c.sex = sex[1];
    c.sire = field<std::int32_t>(line, 20, 8, name, n, "sire");
    c.dam = field<std::int32_t>(line, 28, 8, name, n, "dam");
    c.pta_milk = field<std::int32_t>(line, 36, 8, name, n, "PTA milk");
    c.pta_fat = field<double>(line, 44, 10, name, n, "PTA fat %");
    c.pta_protein = field<double>(line, 54, 10, name, n, "PTA protein %");
    c.pta_sc = field<double>(line, 64, 10, name, n, "PTA SC");
    for (std::size_t k = 0; k < 4; ++k) {
      c.alleles[k] = field<std::int32_t>(line, 74 + 3 * k, 3, name, n, "marker allele");
      if (c.alleles[k] != 1 && c.alleles[k] != 2)
        common::stop_in_file(name, n,
                             "a marker allele is 1 or 2, not " + std::to_string(c.alleles[k]));
    }
    if (c.herd < 0 || c.herd > nherds)
      common::stop_in_file(name, n,
                           "herd " + std::to_string(c.herd) + " is not a herd of the class (1-" +
                               std::to_string(nherds) + ", 0 for a base AI sire)");
    census.push_back(c);
  }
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
    par = setup::read_params((dir / "PARAM.TXT").string(), true);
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
        file_name(dir, "PARAM.TXT"), 5,
        "no year has been simulated yet (the run counter is " + std::to_string(par.iyear) + ")");
  d.trend = read_trend(dir / common::kEvolFile, file_name(dir, common::kEvolFile), years, d.nherds);
  d.census = read_census(dir / "CENSUS.SYS", file_name(dir, "CENSUS.SYS"), d.nherds);
  return d;
}

}  // namespace dashboard
