// The figures of the dashboard and the page that carries them. The page is one HTML file that
// needs nothing else: the figures travel as a JSON block (nlohmann-json), the charting library
// and the page's script and style are inlined, and a content security policy forbids every load
// from outside the file, so it can be mailed or posted on a course page and read offline.
//
// The charting library is d3 (Debian's libjs-d3, read from /usr/share/javascript/d3 when the
// program is built and compiled into it, so an installed program needs neither). Of the charting
// libraries Debian packages, d3 draws SVG: every data point is an element of the page, which a
// test (or a screen reader, through its title) can read back, and the charts print as sharp
// vectors at any size; it is one file without dependencies. c3 would add its own file on top of
// d3 for charts this simple, and dygraphs and Chart.js draw on a canvas, whose points are
// pixels only and print as a bitmap.
#include "dashboard/page.h"

#include <algorithm>
#include <cstddef>

#include "common/cli.h"
#include "common/layouts.h"
#include "dashboard/assets.h"

namespace dashboard {

using common::TrendColumn;
using common::TrendLine;

namespace {

using nlohmann::json;

// A value per year of one herd's column.
json herd_values(const ClassData& c, int h, TrendColumn column) {
  json values = json::array();
  for (const auto& year : c.trend) values.push_back(year[static_cast<std::size_t>(h - 1)][column]);
  return values;
}

// The class mean per year of a column, over the herds that have cows that year (a herd without
// cows writes zeros, which are no level); null when no herd has cows.
json mean_values(const ClassData& c, TrendColumn column) {
  json values = json::array();
  for (const auto& year : c.trend) {
    double sum = 0;
    int n = 0;
    for (const TrendLine& line : year)
      if (line[common::kTrendCows] > 0) {
        sum += line[column];
        ++n;
      }
    values.push_back(n > 0 ? json(sum / n) : json(nullptr));
  }
  return values;
}

json series(const std::string& key, const std::string& name, json values) {
  return {{"key", key}, {"name", name}, {"values", std::move(values)}};
}

std::string herd_name(const ClassData& c, int h) {
  const std::string& name = c.herd_names[static_cast<std::size_t>(h - 1)];
  return "herd " + std::to_string(h) + (name.empty() ? "" : " (" + name + ")");
}

struct ChartKind {
  const char* id;
  const char* title;
  const char* unit;
  const char* note;  // what the chart plots, in a line under its title
  double step;       // the steps the values come in: ticks fall on multiples of it
  TrendColumn column;
};

constexpr const char* kLevelNote =
    "The true genetic level of the cows, as simulated (their breeding values, halved, with "
    "inbreeding depression and the marker genes), not the PTA a breeder sees.";

// The charts of herd 1 against the class, one per EVOL.SYS column drawn. EVOL.SYS holds two
// decimals, so a value moves in steps of 0.01; cows are whole.
const ChartKind kHerdCharts[] = {
    {"level_milk", "Genetic level, milk", "kg", kLevelNote, 0.01, common::kTrendLevelMilk},
    {"level_fat", "Genetic level, fat", "% points", kLevelNote, 0.01, common::kTrendLevelFat},
    {"level_protein", "Genetic level, protein", "% points", kLevelNote, 0.01,
     common::kTrendLevelProt},
    {"level_sc", "Genetic level, somatic cell score", "SC units",
     "The true genetic level of the cows, as simulated, not the PTA. Lower is better: fewer "
     "somatic cells mean healthier udders.",
     0.01, common::kTrendLevelScc},
    {"inbreeding", "Mean inbreeding of the cows", "%",
     "The mean inbreeding coefficient of the cows, in per cent.", 0.01, common::kTrendInbreeding},
    {"milk", "Milk yield", "kg", "The average of the cows' last completed lactation records.", 0.01,
     common::kTrendMilk},
    {"cows", "Cows in the herd", "cows", "The cows of the herd in each year.", 1,
     common::kTrendCows},
};

json chart(const std::string& id, const ChartKind& k, std::string title, json s) {
  return {{"id", id},       {"title", std::move(title)}, {"unit", k.unit}, {"note", k.note},
          {"step", k.step}, {"series", std::move(s)}};
}

json years_of(const ClassData& c) {
  json years = json::array();
  for (std::size_t y = 1; y <= c.trend.size(); ++y) years.push_back(y);
  return years;
}

json class_figures(const ClassData& c, std::size_t index) {
  const int best = best_other_herd(c);
  json charts = json::array();
  for (const ChartKind& k : kHerdCharts) {
    json s = json::array();
    s.push_back(series("herd1", herd_name(c, 1), herd_values(c, 1, k.column)));
    s.push_back(series("mean", "class mean", mean_values(c, k.column)));
    if (best > 0)
      s.push_back(series("best", "best: " + herd_name(c, best), herd_values(c, best, k.column)));
    charts.push_back(chart(std::to_string(index) + ":" + k.id, k, k.title, std::move(s)));
  }
  // Allele 1 of both marker genes in one chart: herd 1 against the class mean.
  charts.push_back(
      {{"id", std::to_string(index) + ":markers"},
       {"title", "Frequency of allele 1 of the marker genes"},
       {"unit", "%"},
       {"note", "The share of allele 1 of KCN and of BLG among the cows' genes."},
       {"step", 0.01},
       {"series",
        {series("kcn-herd1", "KCN, herd 1", herd_values(c, 1, common::kTrendAllele1Gene1)),
         series("kcn-mean", "KCN, class mean", mean_values(c, common::kTrendAllele1Gene1)),
         series("blg-herd1", "BLG, herd 1", herd_values(c, 1, common::kTrendAllele1Gene2)),
         series("blg-mean", "BLG, class mean", mean_values(c, common::kTrendAllele1Gene2))}}});

  int females = 0, young_bulls = 0;
  for (const CensusLine& a : c.census)
    if (a.herd == 1) {
      if (!a.male) ++females;
      // Herd 1's young bulls: male lines of the young stock (cohort = the run). From run 90 on
      // the sires' lines also list animals born in the herds (IDs above 9000, no cohort).
      if (a.male && !common::is_ai_sire_id(static_cast<std::int32_t>(a.number)) && a.cohort > 0)
        ++young_bulls;
    }
  const TrendLine& last = c.trend.back()[0];
  return {{"label", c.label},
          {"course", c.course},
          {"herd1", herd_name(c, 1)},
          {"nherds", c.nherds},
          {"acyear", c.acyear},
          {"years", years_of(c)},
          {"best_herd", best},
          {"summary",
           {{"level_milk", last[common::kTrendLevelMilk]},
            {"inbreeding", last[common::kTrendInbreeding]},
            {"cows", last[common::kTrendCows]},
            {"females_now", females},
            {"young_bulls_now", young_bulls}}},
          {"charts", std::move(charts)}};
}

json per_year(const ClassData& c, TrendColumn column) {
  const auto v = change_per_year(c, column);
  return v ? json(*v) : json(nullptr);
}

std::string student_key(std::size_t i) {
  return "student" + std::to_string(i);
}

json comparison(const std::vector<ClassData>& classes, const std::vector<Unreadable>& unreadable,
                const std::vector<Shown>* shown) {
  std::size_t years = 0;
  for (const ClassData& c : classes) years = std::max(years, c.trend.size());
  json year_list = json::array();
  for (std::size_t y = 1; y <= years; ++y) year_list.push_back(y);
  json charts = json::array();
  for (const ChartKind& k : kHerdCharts) {
    json s = json::array();
    for (std::size_t i = 0; i < classes.size(); ++i) {
      json values = herd_values(classes[i], 1, k.column);
      while (values.size() < years) values.push_back(nullptr);
      s.push_back(series(student_key(i), classes[i].label, std::move(values)));
    }
    charts.push_back(chart(std::string("all:") + k.id, k,
                           std::string(k.title) + ", herd 1 of each student", std::move(s)));
  }
  std::vector<json> gains, inbreeding;
  for (const ClassData& c : classes) {
    gains.push_back(per_year(c, common::kTrendLevelMilk));
    inbreeding.push_back(per_year(c, common::kTrendInbreeding));
  }
  const std::vector<std::size_t> order = ranking_order(classes);
  const std::vector<std::size_t> ranks = competition_ranks(classes);
  json ranking = json::array();
  for (std::size_t r = 0; r < order.size(); ++r) {
    const std::size_t i = order[r];
    const ClassData& c = classes[i];
    const TrendLine& last = c.trend.back()[0];
    ranking.push_back({{"rank", ranks[i]},
                       {"key", student_key(i)},
                       {"label", c.label},
                       {"herd1", herd_name(c, 1)},
                       {"years", c.trend.size()},
                       {"gain_milk", gains[i]},
                       {"inbreeding_per_year", inbreeding[i]},
                       {"level_milk", last[common::kTrendLevelMilk]},
                       {"inbreeding", last[common::kTrendInbreeding]},
                       {"milk", last[common::kTrendMilk]},
                       {"cows", last[common::kTrendCows]}});
    if (shown != nullptr) {
      ranking.back()["names"] = (*shown)[i].names;
      ranking.back()["decisions"] = (*shown)[i].decisions;
      ranking.back()["on_default"] = (*shown)[i].on_default;
    }
  }
  // Genetic gain against inbreeding, one point per student with two years or more.
  json points = json::array();
  for (std::size_t i = 0; i < classes.size(); ++i)
    if (!gains[i].is_null())
      points.push_back({{"key", student_key(i)},
                        {"label", classes[i].label},
                        {"x", inbreeding[i]},
                        {"y", gains[i]}});
  json scatter = {
      {"id", "all:gain_inbreeding"},
      {"title", "Genetic gain against inbreeding, herd 1 of each student"},
      {"x_label", "inbreeding per year (% points)"},
      {"y_label", "genetic gain for milk per year (kg)"},
      {"note",
       "One point per student: the change per year, from the first to the last year, of the "
       "true genetic level for milk (simulated, not the PTA) and of the cows' mean inbreeding. "
       "Up and to the left is better."},
      {"points", std::move(points)}};
  json broken = json::array();
  for (const Unreadable& u : unreadable)
    broken.push_back({{"label", u.label}, {"reason", u.reason}});
  return {{"years", std::move(year_list)},
          {"charts", std::move(charts)},
          {"ranking", std::move(ranking)},
          {"unreadable", std::move(broken)},
          {"scatter", std::move(scatter)}};
}

// Replaces every '<' of the JSON text (only strings can hold one) by its escape, so that no
// herd name can close the script element that carries the figures.
std::string script_safe(const std::string& json_text) {
  std::string out;
  out.reserve(json_text.size());
  for (char ch : json_text) {
    if (ch == '<') {
      out += "\\u003c";
    } else {
      out += ch;
    }
  }
  return out;
}

}  // namespace

std::string html_escaped(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char ch : text) {
    switch (ch) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&#39;";
        break;
      default:
        out += ch;
    }
  }
  return out;
}

std::optional<double> change_per_year(const ClassData& c, TrendColumn column) {
  const std::size_t n = c.trend.size();
  if (n < 2) return std::nullopt;
  return (c.trend.back()[0][column] - c.trend.front()[0][column]) / static_cast<double>(n - 1);
}

std::vector<std::size_t> competition_ranks(const std::vector<ClassData>& classes) {
  // A student's rank is one more than the number of students strictly ahead of her: a gain
  // above hers, or any gain when she has none.
  std::vector<std::optional<double>> gains;
  for (const ClassData& c : classes) gains.push_back(change_per_year(c, common::kTrendLevelMilk));
  std::vector<std::size_t> ranks(classes.size(), 1);
  for (std::size_t i = 0; i < classes.size(); ++i)
    for (std::size_t j = 0; j < classes.size(); ++j)
      if (gains[j] && (!gains[i] || *gains[j] > *gains[i])) ++ranks[i];
  return ranks;
}

std::vector<std::size_t> ranking_order(const std::vector<ClassData>& classes) {
  std::vector<std::size_t> order(classes.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::vector<std::optional<double>> gains;
  for (const ClassData& c : classes) gains.push_back(change_per_year(c, common::kTrendLevelMilk));
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    if (gains[a].has_value() != gains[b].has_value()) return gains[a].has_value();
    if (gains[a] && *gains[a] != *gains[b]) return *gains[a] > *gains[b];
    return classes[a].label < classes[b].label;
  });
  return order;
}

CoursePage render_course_page(const std::vector<std::filesystem::path>& dirs,
                              const AssetLinks* links, const std::vector<Shown>* shown) {
  Course course = read_course(dirs);
  CoursePage out;
  out.drawn = course.students.size();
  // What is shown of each directory read, found by the directory it was given for.
  std::vector<Shown> shown_read;
  for (const ClassData& c : course.students)
    for (std::size_t i = 0; shown != nullptr && i < dirs.size(); ++i)
      if (dirs[i] == c.dir) shown_read.push_back((*shown)[i]);
  const std::vector<Shown>* read = shown != nullptr ? &shown_read : nullptr;
  if (out.drawn > 0) out.html = page(figures(course.students, course.unreadable, read), links);
  out.unreadable = std::move(course.unreadable);
  return out;
}

int best_other_herd(const ClassData& c) {
  int best = 0;
  const std::vector<TrendLine>& last = c.trend.back();
  for (int h = 2; h <= c.nherds; ++h) {
    const TrendLine& line = last[static_cast<std::size_t>(h - 1)];
    if (line[common::kTrendCows] <= 0) continue;
    if (best == 0 || line[common::kTrendLevelMilk] >
                         last[static_cast<std::size_t>(best - 1)][common::kTrendLevelMilk])
      best = h;
  }
  return best;
}

json figures(const std::vector<ClassData>& classes, const std::vector<Unreadable>& unreadable,
             const std::vector<Shown>* shown) {
  json f;
  const std::string version = std::string(common::version());
  f["generator"] = "kalvo-dashboard " + version;
  f["chart_library"] = std::string(assets::kChartLibraryName);
  const std::size_t given = classes.size() + unreadable.size();
  std::string title =
      classes.empty() || classes.front().course.empty() ? "kalvo" : classes.front().course;
  if (given == 1)
    title += " \u2014 " + (classes.empty() ? unreadable.front().label : classes.front().label);
  else
    title += " \u2014 " + std::to_string(given) + " students";
  f["title"] = title;
  f["classes"] = json::array();
  for (std::size_t i = 0; i < classes.size(); ++i)
    f["classes"].push_back(class_figures(classes[i], i));
  f["comparison"] = given > 1 ? comparison(classes, unreadable, shown) : json(nullptr);
  return f;
}

std::string page(const json& figures, const AssetLinks* links) {
  const std::string title = html_escaped(figures.at("title").get<std::string>());
  std::string html;
  html += "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n";
  // Nothing may come from outside the file (or, served, from outside its site): no request
  // leaves for anywhere else.
  html += links ? "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; "
                  "script-src 'self'; style-src 'self'; img-src data:\">\n"
                : "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; "
                  "script-src 'unsafe-inline'; style-src 'unsafe-inline'; img-src data:\">\n";
  html += "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n";
  html += "<meta name=\"generator\" content=\"" +
          html_escaped(figures.at("generator").get<std::string>()) + "\">\n";
  html += "<title>" + title + "</title>\n";
  if (links) {
    html += "<link rel=\"stylesheet\" href=\"" + html_escaped(links->style) + "\">\n";
  } else {
    html += "<style>\n";
    html += assets::kStyle;
    html += "</style>\n";
  }
  html += "</head>\n<body>\n<header>";
  if (links && !links->nav.empty()) {
    html += "<nav>";
    for (const auto& [address, text] : links->nav)
      html += "<a href=\"" + html_escaped(address) + "\">" + html_escaped(text) + "</a> ";
    html += "</nav>";
  }
  html += "<h1>" + title + "</h1></header>\n";
  html += "<main id=\"dashboard\"></main>\n";
  html += "<noscript><p>The charts of this page are drawn by its script.</p></noscript>\n";
  html += "<script type=\"application/json\" id=\"kalvo-data\">";
  html += script_safe(figures.dump(-1, ' ', true));
  html += "</script>\n";
  if (links) {
    html += "<script src=\"" + html_escaped(links->chart_library) + "\"></script>\n";
    html += "<script src=\"" + html_escaped(links->script) + "\"></script>\n";
  } else {
    html += "<script>\n";
    html += assets::kChartLibrary;
    html += "\n</script>\n<script>\n";
    html += assets::kScript;
    html += "</script>\n";
  }
  html += "</body>\n</html>\n";
  return html;
}

}  // namespace dashboard
