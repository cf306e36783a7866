// The dashboard page in a real browser: headless Chromium loads a page of a small generated
// class of two students, with no network. No console message, no request leaving the file,
// every chart in the DOM with one point per year and series whose value is the one EVOL.SYS
// holds (read here by its columns), and a screenshot that shows something. A control page with
// a console error and a remote image proves that the harness sees both.
#include <gtest/gtest.h>
#include <png.h>

#include <cstdlib>
#include <filesystem>
#include <set>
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
    const std::size_t figure = dom.find("<figure class=\"chart\" data-chart=\"" + id + "\"");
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

}  // namespace
