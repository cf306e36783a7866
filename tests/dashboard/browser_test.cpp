// The dashboard page in a real browser: headless Chromium loads a page of a small generated
// class of two students, with no network. No console message, no request leaving the file,
// every chart in the DOM with one point per year and series whose value is the one EVOL.SYS
// holds (read here by its columns), and a screenshot that shows something. A control page with
// a console error and a remote image proves that the harness sees both.
#include <gtest/gtest.h>
#include <png.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tests/dashboard/reference.h"

namespace {

using dashboard_testing::Evol;
using testing_support::ClassDir;
using testing_support::read_file;

struct Browser {
  std::string dom;
  std::vector<std::string> console;        // console messages of the page
  std::vector<std::string> page_requests;  // URLs the page asked the network for
};

// Loads `page` in headless Chromium with a fresh profile, in `work`; with `screenshot`, takes
// a picture of the first screen of a laptop (1366 x 900) instead of dumping the DOM.
Browser load(const std::filesystem::path& work, const std::filesystem::path& page,
             const std::string& screenshot = "") {
  static int n = 0;
  const auto profile = work / ("profile" + std::to_string(++n));
  const auto net = work / ("net" + std::to_string(n) + ".json");
  const auto out = work / "browser.out", err = work / "browser.err";
  std::string cmd = "cd '" + work.string() +
                    "' && timeout 120 chromium --headless --no-sandbox --disable-gpu --no-first-run"
                    " --disable-background-networking --disable-component-update --disable-sync"
                    " --user-data-dir='" +
                    profile.string() + "' --enable-logging=stderr --v=0 --log-net-log='" +
                    net.string() + "'";
  cmd += screenshot.empty() ? " --dump-dom"
                            : " --window-size=1366,900 --screenshot='" + screenshot + "'";
  cmd += " 'file://" + page.string() + "' >'" + out.string() + "' 2>'" + err.string() + "'";
  EXPECT_EQ(std::system(cmd.c_str()), 0) << read_file(err);
  Browser b;
  b.dom = read_file(out);
  const std::string log_text = read_file(err);
  std::size_t start = 0;
  for (std::size_t end; (end = log_text.find('\n', start)) != std::string::npos; start = end + 1) {
    const std::string line = log_text.substr(start, end - start);
    if (line.find(":CONSOLE") != std::string::npos) b.console.push_back(line);
  }
  // The browser's own background requests carry no isolation key of the page; the page's
  // requests carry the key of its site, file://.
  const auto log = nlohmann::json::parse(read_file(net), nullptr, false);
  EXPECT_FALSE(log.is_discarded()) << "the network log cannot be read";
  if (!log.is_discarded())
    for (const auto& e : log.at("events")) {
      const auto p = e.find("params");
      if (p == e.end() || !p->contains("url") || !p->contains("network_isolation_key")) continue;
      if (p->at("network_isolation_key").get<std::string>().find("file://") != std::string::npos)
        b.page_requests.push_back(p->at("url").get<std::string>());
    }
  return b;
}

// The value of attribute `name` in the tag that starts at `tag`.
std::string attribute(const std::string& dom, std::size_t tag, const std::string& name) {
  const std::size_t end = dom.find('>', tag);
  const std::size_t at = dom.find(" " + name + "=\"", tag);
  if (at == std::string::npos || at > end) return "";
  const std::size_t start = at + name.size() + 3;
  return dom.substr(start, dom.find('"', start) - start);
}

bool has_browser() {
  return std::system("command -v chromium >/dev/null 2>&1") == 0;
}

TEST(Browser, HarnessSeesConsoleErrorsAndNetworkRequests) {
  ASSERT_TRUE(has_browser()) << "chromium is not installed: run tools/setup.sh";
  ClassDir d;
  d.put("control.html",
        "<html><body><img src=\"http://example.invalid/cow.png\">"
        "<script>console.error('control');</script></body></html>");
  const Browser b = load(d.path(), d.path() / "control.html");
  ASSERT_EQ(b.console.size(), 1u);
  EXPECT_NE(b.console[0].find("control"), std::string::npos);
  EXPECT_EQ(std::set<std::string>(b.page_requests.begin(), b.page_requests.end()),
            std::set<std::string>{"http://example.invalid/cow.png"});
}

TEST(Browser, DashboardOfATwoStudentClass) {
  ASSERT_TRUE(has_browser()) << "chromium is not installed: run tools/setup.sh";
  const auto a = dashboard_testing::run_class("");
  const auto b = dashboard_testing::run_class("777");
  const std::vector<Evol> evol = {Evol(a->get("EVOL.SYS")), Evol(b->get("EVOL.SYS"))};
  ClassDir work;
  const auto made = work.run(
      "kalvo-dashboard", "-o page.html '" + a->path().string() + "' '" + b->path().string() + "'");
  ASSERT_EQ(made.status, 0) << made.err;
  const auto page = work.path() / "page.html";

  const Browser loaded = load(work.path(), page);
  EXPECT_TRUE(loaded.console.empty()) << loaded.console.front();
  EXPECT_TRUE(loaded.page_requests.empty()) << loaded.page_requests.front();
  const std::string& dom = loaded.dom;
  ASSERT_NE(dom.find("id=\"dashboard\""), std::string::npos);

  int points = 0;
  for (const auto& [id, series] : dashboard_testing::expected_charts(2)) {
    const std::size_t figure = dom.find("data-chart=\"" + id + "\"");
    ASSERT_NE(figure, std::string::npos) << "chart " << id << " is missing";
    const std::size_t end = dom.find("</figure>", figure);
    std::map<std::string, int> per_series;
    for (std::size_t c = dom.find("<circle", figure); c < end; c = dom.find("<circle", c + 1)) {
      const std::string key = attribute(dom, c, "data-series");
      const int year = std::stoi(attribute(dom, c, "data-year"));
      const double value = std::stod(attribute(dom, c, "data-value"));
      const auto want = dashboard_testing::expected(evol, id, key, year);
      ASSERT_TRUE(want) << id << ": unexpected series " << key;
      EXPECT_NEAR(value, *want, 1e-9) << id << " " << key << " year " << year;
      ++per_series[key];
      ++points;
    }
    for (const std::string& key : series)
      EXPECT_EQ(per_series[key], dashboard_testing::kYears) << id << " " << key;
    EXPECT_EQ(per_series.size(), series.size()) << id;
  }
  EXPECT_GT(points, 0);
  const std::size_t table = dom.find("<table class=\"ranking\">");
  ASSERT_NE(table, std::string::npos);
  const std::string ranking = dom.substr(table, dom.find("</table>", table) - table);
  EXPECT_NE(ranking.find(a->path().filename().string()), std::string::npos);
  EXPECT_NE(ranking.find(b->path().filename().string()), std::string::npos);

  // The first screen: mostly white page, but charts in colour on a good part of it.
  const auto shot = work.path() / "shot.png";
  const Browser pictured = load(work.path(), page, shot.string());
  EXPECT_TRUE(pictured.console.empty());
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  ASSERT_NE(png_image_begin_read_from_file(&image, shot.c_str()), 0) << "no screenshot";
  image.format = PNG_FORMAT_RGB;
  std::vector<unsigned char> pixels(PNG_IMAGE_SIZE(image));
  ASSERT_NE(png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr), 0);
  std::size_t drawn = 0;
  std::set<unsigned> colours;
  for (std::size_t i = 0; i + 2 < pixels.size(); i += 3) {
    const unsigned rgb = pixels[i] << 16 | pixels[i + 1] << 8 | pixels[i + 2];
    if (rgb != 0xffffff) ++drawn;
    colours.insert(rgb);
  }
  const std::size_t total = pixels.size() / 3;
  EXPECT_EQ(image.width, 1366u);
  EXPECT_GT(drawn, total / 50) << "the screenshot is (nearly) blank";
  EXPECT_LT(drawn, total / 2) << "the screenshot is mostly not white";
  EXPECT_GT(colours.size(), 50u);
}

// The tags of `dom` that open with `open` (e.g. "<g class=\"series series-student"), each up to
// its '>'.
std::vector<std::size_t> tags(const std::string& dom, const std::string& open, std::size_t from = 0,
                              std::size_t to = std::string::npos) {
  std::vector<std::size_t> at;
  for (std::size_t i = dom.find(open, from); i < to && i != std::string::npos;
       i = dom.find(open, i + 1))
    at.push_back(i);
  return at;
}

// The course of 40 students that a real course gives: copies of three classes run for a few
// years (students 1, 4, 7, ... are copies of the first), and a 41st whose trend file is cut.
// The page is driven as an instructor does (a click on a row, a click on a heading) through
// chromium-driver.
TEST(Browser, CourseOfFortyStudents) {
  ASSERT_TRUE(has_browser()) << "chromium is not installed: run tools/setup.sh";
  ASSERT_EQ(std::system("/usr/bin/python3 -c 'import selenium' && test -x /usr/bin/chromedriver"),
            0)
      << "python3-selenium or chromium-driver is not installed: run tools/setup.sh";
  std::vector<std::unique_ptr<ClassDir>> runs;
  for (const char* seed : {"", "777", "4242"}) runs.push_back(dashboard_testing::run_class(seed));
  ClassDir work;
  std::map<std::string, Evol> evol;  // by student
  std::string args = "-o page.html";
  for (int i = 1; i <= 41; ++i) {
    const std::string name = std::string(i < 10 ? "student0" : "student") + std::to_string(i);
    const ClassDir& from = *runs[static_cast<std::size_t>((i - 1) % 3)];
    std::filesystem::create_directories(work.path() / "course" / name);
    for (const char* file : {"PARAM.TXT", "EVOL.SYS", "CENSUS.SYS"})
      work.put("course/" + name + "/" + file, from.get(file));
    args += " course/" + name;
    if (i <= 40) evol.emplace(name, Evol(from.get("EVOL.SYS")));
  }
  auto cut = testing_support::lines_of(work.get("course/student41/EVOL.SYS"));
  cut.resize(5);
  work.put("course/student41/EVOL.SYS", testing_support::join_lines(cut));

  const auto made = work.run("kalvo-dashboard", args);
  ASSERT_EQ(made.status, 1) << made.err;
  EXPECT_NE(made.err.find("kalvo-dashboard: course/student41/EVOL.SYS, line 6: "),
            std::string::npos)
      << made.err;
  EXPECT_EQ(made.out, "page.html: 40 students, 1 not readable\n");
  ASSERT_TRUE(work.has("page.html"));

  const auto result = work.path() / "result.json";
  const std::string cmd = "/usr/bin/python3 '" + std::string(KALVO_SOURCE_DIR) +
                          "/tests/dashboard/course_page.py' '" +
                          (work.path() / "page.html").string() + "' student07 cows >'" +
                          result.string() + "' 2>'" + (work.path() / "driver.err").string() + "'";
  ASSERT_EQ(std::system(cmd.c_str()), 0) << read_file(work.path() / "driver.err");
  const auto out = nlohmann::json::parse(read_file(result));
  EXPECT_TRUE(out.at("console").empty()) << out.at("console").dump();
  const std::string loaded = out.at("loaded"), chosen = out.at("chosen");

  // No chart has more than a few legend entries.
  const auto figures = tags(loaded, "<figure class=\"chart");
  const std::size_t charts = dashboard_testing::herd_charts().size();
  EXPECT_EQ(figures.size(), 1 + charts + 40 * (charts + 1));  // scatter; markers per student
  for (std::size_t legend : tags(loaded, "<ul class=\"legend\"")) {
    const std::size_t end = loaded.find("</ul>", legend);
    EXPECT_LE(tags(loaded, "<li", legend, end).size(), 4u)
        << loaded.substr(legend, std::min<std::size_t>(end - legend, 400));
  }

  // The student chosen in the table is drawn in colour in every course chart, the others grey.
  const auto courses = tags(chosen, "<figure class=\"chart course\"");
  EXPECT_EQ(courses.size(), dashboard_testing::herd_charts().size());
  for (std::size_t figure : courses) {
    const std::size_t end = chosen.find("</figure>", figure);
    const auto lines = tags(chosen, "<g class=\"series series-student", figure, end);
    EXPECT_EQ(lines.size(), 40u);
    int coloured = 0;
    for (std::size_t g : lines) {
      const bool mine = attribute(chosen, g, "data-student") == "student07";
      const std::string style = attribute(chosen, g, "style");
      if (mine) {
        ++coloured;
        EXPECT_NE(attribute(chosen, g, "class").find("chosen"), std::string::npos);
        EXPECT_EQ(style.rfind("stroke: rgb(214, 39, 40)", 0), 0u) << style;
      } else {
        EXPECT_EQ(style.rfind("stroke: rgb(200, 200, 200)", 0), 0u) << style;
      }
    }
    EXPECT_EQ(coloured, 1);
  }
  const std::size_t row = chosen.find("<tr class=\"student chosen\"");
  ASSERT_NE(row, std::string::npos);
  EXPECT_EQ(attribute(chosen, row, "data-student"), "student07");

  // The scatter: one point per readable student, at its gain and inbreeding per year.
  const std::size_t scatter = loaded.find("data-chart=\"all:gain_inbreeding\"");
  ASSERT_NE(scatter, std::string::npos);
  std::set<std::string> seen;
  for (std::size_t c :
       tags(loaded, "<circle class=\"student-point", scatter, loaded.find("</figure>", scatter))) {
    const std::string name = attribute(loaded, c, "data-student");
    ASSERT_TRUE(evol.count(name)) << name;
    const Evol& e = evol.at(name);
    const int n = dashboard_testing::kYears;
    EXPECT_NEAR(std::stod(attribute(loaded, c, "data-x")),
                (e.at(n, 1, 21) - e.at(1, 1, 21)) / (n - 1), 1e-9)
        << name;
    EXPECT_NEAR(std::stod(attribute(loaded, c, "data-y")),
                (e.at(n, 1, 13) - e.at(1, 1, 13)) / (n - 1), 1e-9)
        << name;
    EXPECT_TRUE(seen.insert(name).second) << name << " twice";
  }
  EXPECT_EQ(seen.size(), 40u);

  // The broken directory is a row of the ranking with its reason.
  const std::size_t broken = loaded.find("<tr class=\"unreadable\">");
  ASSERT_NE(broken, std::string::npos);
  const std::string broken_row = loaded.substr(broken, loaded.find("</tr>", broken) - broken);
  EXPECT_NE(broken_row.find("student41"), std::string::npos);
  EXPECT_NE(broken_row.find("not readable: course/student41/EVOL.SYS, line 6: "), std::string::npos)
      << broken_row;

  // A click on the heading "cows" orders the students by their cows, most first.
  const auto& order = out.at("order");
  ASSERT_EQ(order.size(), 40u);
  for (std::size_t i = 1; i < order.size(); ++i)
    EXPECT_GE(evol.at(order[i - 1]).at(dashboard_testing::kYears, 1, 2),
              evol.at(order[i]).at(dashboard_testing::kYears, 1, 2))
        << order.dump();

  // The value axes are ticked on the steps the values come in: hundredths, whole cows.
  for (const auto& [id, column] : dashboard_testing::herd_charts()) {
    const std::size_t figure = loaded.find("data-chart=\"all:" + id + "\"");
    ASSERT_NE(figure, std::string::npos) << id;
    const std::size_t axis = loaded.find("<g class=\"axis y\"", figure);
    std::istringstream ticks(attribute(loaded, axis, "data-ticks"));
    const double step = id == "cows" ? 1 : 0.01;
    int n = 0;
    for (double v; ticks >> v; ++n)
      EXPECT_NEAR(v / step, std::round(v / step), 1e-6) << id << " tick " << v;
    EXPECT_GE(n, 2) << id;
  }
}

}  // namespace
