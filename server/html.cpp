// The shared parts of every page: escaping, the head with the navigation and the term's banner,
// the foot.
#include "server/html.h"

#include <cstdio>

#include "dashboard/page.h"
#include "server/assets.h"
#include "server/routes.h"
#include "server/term.h"

namespace server {

// Every piece of caller text goes through dashboard::html_escaped before it is appended, while m()
// appends its markup exactly as given; so any string that did not come from this file's own
// literals belongs in text(), not m().
Html& Html::text(std::string_view t) {
  out_ += dashboard::html_escaped(t);
  return *this;
}

// The token sits inside a quoted value attribute, so it goes through text(); the same builder is
// returned so a caller can keep chaining markup, as head() does inside each log-out form.
Html& Html::csrf(const Viewer& v) {
  return m("<input type=\"hidden\" name=\"csrf\" value=\"").text(v.csrf).m("\">");
}

std::string data_block(const std::string& json) {
  std::string out;
  for (char c : json) {
    if (c == '<')
      out += "\\u003c";
    else if (c == '>')
      out += "\\u003e";
    else if (c == '&')
      out += "\\u0026";
    else
      out += c;
  }
  return out;
}

// A stored time of 0 stands for "no time", so it is shown as "never" instead of being formatted as
// a clock time.
std::string when(std::int64_t t) {
  return t == 0 ? "never" : local_time_text(t);
}

// The 32-byte buffer caps the output; snprintf cuts anything longer and still ends it with a NUL.
// For example fixed(12.34, "%.1f%%") gives "12.3%".
std::string fixed(double v, const char* format) {
  char b[32];
  std::snprintf(b, sizeof b, format, v);
  return b;
}

namespace {

// The deadline of the year's decisions and the time left, and the year's announcements.
void banner(Html& h, const TermBanner& t) {
  h.m("<section class=\"term\" id=\"term\" aria-label=\"The term\"><p id=\"deadline\">");
  // With a deadline, the page shows its time and the text of deadline minus now; " left" is added
  // only while the deadline is still ahead, so a passed one shows the difference alone.
  if (t.deadline) {
    h.m("Deadline for the matings of year ").num(t.run).m(": <strong>");
    h.text(local_time_text(*t.deadline)).m("</strong> (").text(time_left_text(*t.deadline - t.now));
    h.m(*t.deadline > t.now ? " left" : "").m(")");
  } else {
    h.m("No deadline is set for the matings of year ").num(t.run).m(".");
  }
  h.m("</p>");
  // The list element is written only when there is at least one announcement, so an empty year
  // leaves no empty list.
  if (!t.announcements.empty()) {
    h.m("<ul id=\"announcements\">");
    for (const Announcement& a : t.announcements)
      h.m("<li><span class=\"when\">").text(when(a.at)).m("</span> ").text(a.text).m("</li>");
    h.m("</ul>");
  }
  h.m("</section>\n");
}

}  // namespace

void head(Html& h, const Viewer& v, const std::string& title) {
  h.m("<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n");
  h.m("<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n");
  h.m("<title>").text(title).m(" \u2014 kalvo</title>\n");
  h.m("<link rel=\"stylesheet\" href=\"").text(asset_path(assets::kStyle));
  h.m("\">\n</head>\n<body>\n<header><nav>");
  // The navigation, the account name and both log-out forms appear only for a logged-in viewer; a
  // non-empty display name is shown in preference to the login.
  if (!v.login.empty()) {
    for (std::size_t i = 0; i < v.nav.size(); ++i) {
      h.m(i == 0 ? "<a href=\"" : " <a href=\"").text(v.nav[i].first).m("\">");
      h.text(v.nav[i].second).m("</a>");
    }
    h.m("<span class=\"account\"><span class=\"who\">").text(v.name.empty() ? v.login : v.name);
    h.m(" (").text(v.login).m(")</span> ");
    h.m("<form method=\"post\" action=\"/logout\" class=\"logout\">").csrf(v);
    h.m("<button type=\"submit\">Log out</button></form> ");
    h.m("<form method=\"post\" action=\"/logout/everywhere\" class=\"logout\">").csrf(v);
    h.m("<button type=\"submit\" id=\"log-out-everywhere\">Log out everywhere</button></form>");
    h.m("</span>");
  }
  h.m("</nav></header>\n");
  // The banner follows the same rule as the navigation: a viewer with no login sees neither.
  if (!v.login.empty()) banner(h, v.term);
  h.m("<main>\n<h1>").text(title).m("</h1>\n");
}

void foot(Html& h, bool scripts) {
  h.m("</main>\n");
  // The script's path comes from asset_path, so the page links the same asset name as the
  // stylesheet in head().
  if (scripts) h.m("<script src=\"").text(asset_path(assets::kScript)).m("\"></script>\n");
  h.m("</body>\n</html>\n");
}

void notice(Html& h, const std::string& ok, const std::string& error) {
  if (!ok.empty()) h.m("<p class=\"notice\" id=\"notice\">").text(ok).m("</p>\n");
  if (!error.empty())
    h.m("<p class=\"error\" id=\"error\" role=\"alert\">").text(error).m("</p>\n");
}

}  // namespace server
