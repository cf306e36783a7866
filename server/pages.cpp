// Rendering. Markup is written literally; every value goes through text() or attr(), which
// escape it: the one place where text enters HTML.
#include "server/pages.h"

#include <cstdio>
#include <ctime>

#include "common/csv.h"
#include "common/file_names.h"
#include "dashboard/assets.h"
#include "dashboard/page.h"
#include "server/assets.h"
#include "server/routes.h"

namespace server {
namespace {

// JSON inside a data block: no "<", ">" or "&" that could end the element.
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

class Html {
 public:
  Html& m(std::string_view markup) {
    out_ += markup;
    return *this;
  }
  Html& text(std::string_view t) {
    out_ += dashboard::html_escaped(t);
    return *this;
  }
  Html& num(long long n) {
    out_ += std::to_string(n);
    return *this;
  }
  // A form's hidden CSRF field.
  Html& csrf(const Viewer& v) {
    return m("<input type=\"hidden\" name=\"csrf\" value=\"").text(v.csrf).m("\">");
  }
  std::string str() && { return std::move(out_); }

 private:
  std::string out_;
};

std::string when(std::int64_t t) {
  if (t == 0) return "never";
  const std::time_t tt = static_cast<std::time_t>(t);
  std::tm tm{};
  gmtime_r(&tt, &tm);
  char b[32];
  std::strftime(b, sizeof b, "%Y-%m-%d %H:%M UTC", &tm);
  return b;
}

void head(Html& h, const Viewer& v, const std::string& title, bool refresh = false) {
  h.m("<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n");
  h.m("<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n");
  if (refresh) h.m("<meta http-equiv=\"refresh\" content=\"2\">\n");
  h.m("<title>").text(title).m(" \u2014 kalvo</title>\n");
  h.m("<link rel=\"stylesheet\" href=\"").text(asset_path(assets::kStyle));
  h.m("\">\n</head>\n<body>\n<header><nav>");
  if (!v.login.empty()) {
    const std::vector<Link> nav = navigation(v.instructor ? Access::instructor : Access::student);
    for (std::size_t i = 0; i < nav.size(); ++i) {
      h.m(i == 0 ? "<a href=\"" : " <a href=\"").text(nav[i].first).m("\">");
      h.text(nav[i].second).m("</a>");
    }
    h.m("<form method=\"post\" action=\"/logout\" class=\"logout\">").csrf(v);
    h.m("<span class=\"who\">").text(v.name.empty() ? v.login : v.name).m(" (").text(v.login);
    h.m(")</span> <button type=\"submit\">Log out</button></form>");
  }
  h.m("</nav></header>\n<main>\n<h1>").text(title).m("</h1>\n");
}

// The dashboard's style, charting library and script, as the charts of a page need them.
void dashboard_assets(Html& h) {
  h.m("<link rel=\"stylesheet\" href=\"").text(asset_path(dashboard::assets::kStyle)).m("\">");
  h.m("<script src=\"").text(asset_path(dashboard::assets::kChartLibrary)).m("\"></script>");
  h.m("<script src=\"").text(asset_path(dashboard::assets::kScript)).m("\"></script>\n");
}

void foot(Html& h, bool scripts = true) {
  h.m("</main>\n");
  if (scripts) h.m("<script src=\"").text(asset_path(assets::kScript)).m("\"></script>\n");
  h.m("</body>\n</html>\n");
}

void table(Html& h, const ReportTable& t) {
  h.m("<h3>").text(t.title).m("</h3>\n<table class=\"sortable report\"><thead><tr>");
  for (const std::string& c : t.headings) h.m("<th>").text(c).m("</th>");
  h.m("</tr></thead><tbody>\n");
  for (const auto& row : t.rows) {
    if (row.size() == 1) {
      h.m("<tr class=\"sub\"><th colspan=\"").num(static_cast<long long>(t.headings.size()));
      h.m("\">").text(row[0]).m("</th></tr>\n");
      continue;
    }
    h.m("<tr>");
    for (const std::string& c : row) h.m("<td>").text(c).m("</td>");
    h.m("</tr>\n");
  }
  h.m("</tbody></table>\n");
}

void notice(Html& h, const std::string& ok, const std::string& error) {
  if (!ok.empty()) h.m("<p class=\"notice\" id=\"notice\">").text(ok).m("</p>\n");
  if (!error.empty()) h.m("<p class=\"error\" id=\"error\">").text(error).m("</p>\n");
}

std::string fixed(double v, const char* format) {
  char b[32];
  std::snprintf(b, sizeof b, format, v);
  return b;
}

}  // namespace

std::string login_page(const std::string& csrf, const std::string& error) {
  Html h;
  Viewer none;
  head(h, none, "Log in");
  notice(h, "", error);
  h.m("<form method=\"post\" action=\"/login\" class=\"login\">");
  h.m("<input type=\"hidden\" name=\"csrf\" value=\"").text(csrf).m("\">");
  h.m("<label>Login <input name=\"login\" id=\"login\" autocomplete=\"username\" required "
      "maxlength=\"32\"></label>\n");
  h.m("<label>Password <input name=\"password\" id=\"password\" type=\"password\" "
      "autocomplete=\"current-password\" required></label>\n");
  h.m("<button type=\"submit\" id=\"log-in\">Log in</button></form>\n");
  foot(h, false);
  return std::move(h).str();
}

std::string home_page(const HomePage& p) {
  Html h;
  head(h, p.viewer, "Herd 1 after year " + std::to_string(p.herd.year));
  const HerdSummary& s = p.herd;
  h.m("<section class=\"glance\"><dl>");
  h.m("<dt>Cows</dt><dd id=\"cows\">").num(s.cows).m("</dd>");
  h.m("<dt>Heifers to breed</dt><dd id=\"heifers\">").num(s.heifers).m("</dd>");
  h.m("<dt>Calves of this year</dt><dd id=\"calves\">").num(s.calves).m("</dd>");
  h.m("<dt>Yearling bulls</dt><dd>").num(s.yearling_bulls).m("</dd>");
  h.m("<dt>Matings</dt><dd id=\"submission\">");
  if (s.submitted)
    h.m("submitted: ").num(s.matings).m(" matings, ").num(s.unmated).m(" dams left unmated");
  else
    h.m("not submitted yet");
  h.m("</dd></dl><p><a href=\"/matings\">Choose the matings</a></p></section>\n");
  h.m("<section><h2>Downloads</h2><ul>");
  for (const DownloadLink& d : p.downloads) {
    h.m("<li><a href=\"").text(d.path).m("\">").text(d.name).m("</a>");
    if (!d.note.empty()) h.m(" (").text(d.note).m(")");
    h.m("</li>");
  }
  h.m("</ul></section>\n");
  h.m("<section><h2>Over the years</h2><div id=\"dashboard\"></div>");
  h.m("<script type=\"application/json\" id=\"kalvo-data\">").m(data_block(p.figures_json));
  h.m("</script></section>\n<section><h2>Herd report</h2>\n");
  for (const ReportTable& t : p.herd_tables) table(h, t);
  h.m("</section>\n<section><h2>Sires report</h2>\n");
  for (const ReportTable& t : p.sire_tables) table(h, t);
  h.m("</section>\n");
  dashboard_assets(h);
  foot(h);
  return std::move(h).str();
}

std::string matings_page(const MatingsPage& p) {
  const MatingsView& v = p.view;
  Html h;
  head(h, p.viewer, "Matings for run " + std::to_string(v.next_run));
  notice(h, p.notice, p.error);
  if (p.advancing) {
    h.m("<p class=\"error\">The year is being advanced; the matings cannot be changed now.</p>");
  }
  h.m("<p>").m(v.submitted ? "Your submitted matings are shown; you may change them until the "
                             "year is advanced."
                           : "Nothing is submitted yet: the advice's sires are filled in.");
  h.m("</p>\n");
  if (!v.warnings.empty()) {
    h.m("<section id=\"warnings\"><h2>Check of your submitted matings</h2><ul>");
    for (const std::string& w : v.warnings) h.m("<li>").text(w).m("</li>");
    h.m("</ul></section>\n");
  }
  int unmated = 0;
  for (const DamRow& d : v.dams)
    if (d.chosen == 0) ++unmated;
  h.m("<form method=\"post\" action=\"/matings\" id=\"matings\">").csrf(p.viewer);
  h.m("<div class=\"bar\"><span>Dams left unmated: <strong id=\"unmated\">").num(unmated);
  h.m("</strong> of ").num(static_cast<long long>(v.dams.size())).m("</span> ");
  h.m("<label>Mate all remaining dams to <select id=\"all-sire\">");
  for (const SireOffer& s : v.sires) h.m("<option>").num(s.id).m("</option>");
  h.m("</select></label> <button type=\"button\" id=\"mate-all\">Mate</button> ");
  h.m("<button type=\"submit\" id=\"submit\"").m(p.advancing ? " disabled" : "");
  h.m(">Submit matings</button></div>\n");

  h.m("<h2>Promotion</h2><p><label>Promote a yearling bull to AI sire (he becomes ");
  h.num(v.promoted_id)
      .m(") <select name=\"promote\" id=\"promote\"><option value=\"\">none"
         "</option>");
  for (const YearlingRow& y : v.yearlings) {
    h.m("<option value=\"").num(y.id).m("\"").m(y.id == v.promote ? " selected" : "").m(">");
    h.num(y.id).m(" \u2014 PTA milk ").text(y.pta_milk).m(", fat % ").text(y.pta_fat);
    h.m(", protein % ").text(y.pta_protein).m(", SC ").text(y.pta_sc).m(", %R ");
    h.text(y.reliability).m("</option>");
  }
  h.m("</select></label></p>\n");

  h.m("<h2>Dams</h2><table class=\"sortable dams\"><thead><tr><th>ID</th><th>Kind</th>"
      "<th>Age</th><th>Parity</th><th>Last record</th><th>PTA milk</th><th>Fat %</th>"
      "<th>Protein %</th><th>SC</th><th>%R</th><th>Sire</th><th>Advice</th></tr></thead>"
      "<tbody>\n");
  for (const DamRow& d : v.dams) {
    h.m("<tr><td>").num(d.id).m("</td><td>").m(d.heifer ? "heifer" : "cow").m("</td><td>");
    h.text(d.age).m("</td><td>").text(d.parity).m("</td><td>").text(d.last_milk);
    h.m("</td><td>").text(d.pta_milk).m("</td><td>").text(d.pta_fat).m("</td><td>");
    h.text(d.pta_protein).m("</td><td>").text(d.pta_sc).m("</td><td>").text(d.reliability);
    h.m("</td><td><select class=\"sire\" name=\"sire-").num(d.id).m("\">");
    h.m("<option value=\"\">not mated</option>");
    for (std::size_t i = 0; i < v.sires.size(); ++i) {
      const SireOffer& s = v.sires[i];
      h.m("<option value=\"").num(s.id).m("\"").m(s.id == d.chosen ? " selected" : "").m(">");
      h.num(s.id);
      if (s.promoted) {
        h.m(" (the yearling promoted above)");
      } else {
        h.m(" \u00b7 PTA ").text(s.pta_milk).m(" \u00b7 ").text(s.reliability).m("%R \u00b7 ");
        h.text(s.daughters).m(" dau.");
      }
      if (i < d.calf_f.size()) h.m(" \u00b7 calf F ").text(fixed(d.calf_f[i] * 100, "%.1f%%"));
      h.m("</option>");
    }
    h.m("</select></td><td>").num(d.advised).m("</td></tr>\n");
  }
  h.m("</tbody></table></form>\n");

  h.m("<h2>Plan file</h2><p><a href=\"/matings/plan.csv\" id=\"download-plan\">Download " +
      std::string(common::kPlanFile) + "</a> (the matings shown above)</p>\n");
  h.m("<form method=\"post\" action=\"/matings/plan\" enctype=\"multipart/form-data\" "
      "id=\"upload\">")
      .csrf(p.viewer);
  h.m("<label>Upload a " + std::string(common::kPlanFile) +
      " <input type=\"file\" name=\"plan\" accept=\".csv,text/csv\">"
      "</label> <label>Promote <select name=\"promote\"><option value=\"\">none</option>");
  for (const YearlingRow& y : v.yearlings)
    h.m("<option value=\"").num(y.id).m("\">").num(y.id).m("</option>");
  h.m("</select></label> <button type=\"submit\"").m(p.advancing ? " disabled" : "");
  h.m(">Submit the plan</button></form>\n");
  foot(h);
  return std::move(h).str();
}

std::string instructor_page(const InstructorPage& p) {
  Html h;
  head(h, p.viewer, "Class overview");
  notice(h, p.notice, p.error);
  h.m("<form method=\"post\" action=\"/instructor/advance\">").csrf(p.viewer);
  h.m("<button type=\"submit\" id=\"advance\" class=\"confirm\" data-confirm=\"Advance every "
      "herd one year now?\"")
      .m(p.advancing ? " disabled" : "")
      .m(">Advance the year</button>");
  if (p.advancing) h.m(" <a href=\"/instructor/advance\">an advance is running</a>");
  h.m("</form>\n<p id=\"other-herds\">Other herds: ");
  if (p.other_herds.empty())
    h.m("left to kalvo");
  else
    h.m("mated by ").text(p.other_herds).m(" before each year, cows and heifers");
  h.m("</p>\n<table class=\"sortable\" id=\"overview\"><thead><tr><th>Login</th><th>Name</th>"
      "<th>Year</th><th>Submitted</th><th>Matings</th><th>Unmated</th><th>Cows</th>"
      "<th>Heifers</th><th>Calves</th><th>Last login</th></tr></thead><tbody>\n");
  for (const OverviewRow& r : p.rows) {
    h.m("<tr><td>").text(r.login).m("</td><td>").text(r.name).m("</td>");
    if (!r.error.empty()) {
      h.m("<td colspan=\"7\" class=\"error\">").text(r.error).m("</td>");
    } else {
      h.m("<td>").num(r.herd.year).m("</td><td>").m(r.herd.submitted ? "yes" : "no");
      h.m("</td><td>").num(r.herd.matings).m("</td><td>").num(r.herd.unmated).m("</td><td>");
      h.num(r.herd.cows).m("</td><td>").num(r.herd.heifers).m("</td><td>").num(r.herd.calves);
      h.m("</td>");
    }
    h.m("<td>").text(when(r.last_login)).m("</td></tr>\n");
  }
  h.m("</tbody></table>\n<h2>Reset a password</h2>");
  h.m("<form method=\"post\" action=\"/instructor/password\">").csrf(p.viewer);
  h.m("<label>Login <input name=\"login\" maxlength=\"32\" required></label> "
      "<button type=\"submit\">Set a new password</button></form>\n<h2>Add a student</h2>");
  h.m("<form method=\"post\" action=\"/instructor/student\">").csrf(p.viewer);
  h.m("<label>Login <input name=\"login\" maxlength=\"32\" required></label> <label>Name "
      "<input name=\"name\" maxlength=\"200\" required></label> <button type=\"submit\">Add"
      "</button></form>\n");
  foot(h);
  return std::move(h).str();
}

std::string advance_text(const AdvancePage& p) {
  std::size_t finished = 0, failed = 0;
  for (const AdvanceItem& i : p.items) {
    if (i.state == AdvanceState::kDone || i.state == AdvanceState::kFailed) ++finished;
    if (i.state == AdvanceState::kFailed) ++failed;
  }
  if (p.items.empty()) return "no advance yet";
  std::string t = std::string(p.running || finished < p.items.size() ? "running " : "done ") +
                  std::to_string(finished) + " of " + std::to_string(p.items.size());
  if (failed > 0) t += ", " + std::to_string(failed) + " failed";
  return t;
}

std::string advance_page(const AdvancePage& p) {
  Html h;
  const std::string state = advance_text(p);
  const bool running = state.rfind("running", 0) == 0;
  head(h, p.viewer, "Advance of the year", running);
  h.m("<p id=\"advance-state\">")
      .text(state)
      .m("</p>\n<table class=\"sortable\"><thead><tr>"
         "<th>Login</th><th>From run</th><th>State</th>"
         "<th>Message</th></tr></thead><tbody>\n");
  for (const AdvanceItem& i : p.items) {
    const std::string state = advance_state_name(i.state);
    h.m("<tr class=\"").text(state).m("\"><td>").text(i.login).m("</td><td>");
    h.num(i.from_run).m("</td><td>");
    h.text(i.state == AdvanceState::kDone ? "advanced" : state).m("</td><td>").text(i.message);
    h.m("</td></tr>\n");
  }
  h.m("</tbody></table>\n");
  foot(h);
  return std::move(h).str();
}

std::string dashboard_page(const Viewer& viewer, const std::string& figures_json) {
  Html h;
  head(h, viewer, "Class dashboard");
  h.m("<div id=\"dashboard\"></div><script type=\"application/json\" id=\"kalvo-data\">");
  h.m(data_block(figures_json)).m("</script>\n");
  dashboard_assets(h);
  foot(h);
  return std::move(h).str();
}

std::string audit_page(const Viewer& viewer, const std::vector<AuditEntry>& entries,
                       const std::vector<RefusalCount>& refusals) {
  Html h;
  head(h, viewer, "Audit log");
  h.m("<table class=\"sortable\" id=\"audit\"><thead><tr><th>When</th><th>Who</th>"
      "<th>Address</th><th>What</th><th>Detail</th></tr></thead><tbody>\n");
  for (const AuditEntry& e : entries) {
    h.m("<tr><td>").text(when(e.at)).m("</td><td>").text(e.login).m("</td><td>");
    h.text(e.address).m("</td><td>").text(e.action).m("</td><td>").text(e.detail);
    h.m("</td></tr>\n");
  }
  h.m("</tbody></table>\n");
  h.m("<h2>Refused requests</h2><p>Counted per address in windows of ")
      .num(static_cast<int>(Store::kRefusalWindow / 60))
      .m(" minutes.</p>\n");
  h.m("<table class=\"sortable\" id=\"refusals\"><thead><tr><th>From</th><th>Last</th>"
      "<th>Address</th><th>Login</th><th>What</th><th>Count</th></tr></thead><tbody>\n");
  for (const RefusalCount& r : refusals) {
    h.m("<tr><td>").text(when(r.period)).m("</td><td>").text(when(r.last)).m("</td><td>");
    h.text(r.address).m("</td><td>").text(r.login).m("</td><td>").text(r.what).m("</td><td>");
    h.num(static_cast<std::int64_t>(r.count)).m("</td></tr>\n");
  }
  h.m("</tbody></table>\n");
  foot(h);
  return std::move(h).str();
}

std::string message_page(const Viewer& viewer, const std::string& title, const std::string& text) {
  Html h;
  head(h, viewer, title);
  h.m("<p id=\"message\">").text(text).m("</p>\n");
  foot(h, false);
  return std::move(h).str();
}

std::string class_csv(const std::vector<OverviewRow>& rows) {
  const auto field = [](const std::string& s) {
    return common::csv_text(s, common::CsvQuotes::kAlways);
  };
  std::string out = "login,name,year,submitted,matings,unmated,cows,heifers,calves,last_login\r\n";
  for (const OverviewRow& r : rows) {
    out += field(r.login) + "," + field(r.name) + "," + std::to_string(r.herd.year) + "," +
           (r.herd.submitted ? "yes" : "no") + "," + std::to_string(r.herd.matings) + "," +
           std::to_string(r.herd.unmated) + "," + std::to_string(r.herd.cows) + "," +
           std::to_string(r.herd.heifers) + "," + std::to_string(r.herd.calves) + "," +
           field(when(r.last_login)) + "\r\n";
  }
  return out;
}

}  // namespace server
