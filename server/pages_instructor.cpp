// Rendering of the instructor's pages: the overview of the class, the advance of the year, the
// dashboard's frame, the audit log, and the students with their accounts.
#include <nlohmann/json.hpp>

#include "common/file_names.h"
#include "server/html.h"
#include "server/pages.h"

namespace server {
namespace {

// A year's decisions in an overview cell: "own" (with who saved them) or "default".
void origin_cell(Html& h, const YearOrigin& o) {
  // An own year names who saved it only when the record holds a login; the two cell classes, own
  // and on-default, let styles and scripts tell the origins apart.
  if (o.own) {
    h.m("<td class=\"own\">own");
    if (!o.login.empty()) h.m(" (").text(o.login).m(")");
  } else {
    h.m("<td class=\"on-default\">default");
  }
  h.m("</td>");
}

// Builds one row of the overview table, with its cells in the order of the header in
// instructor_page: the login linking to the student's page, name, team, the seven herd cells or
// one error cell in their place, one cell per earlier year, and the last login.
void overview_row(Html& h, const OverviewRow& r, std::int32_t next_run) {
  h.m("<tr><td><a href=\"/instructor/student?login=").text(r.login).m("\">").text(r.login);
  h.m("</a></td><td>").text(r.name).m("</td><td>").text(r.team).m("</td>");
  // A row whose herd could not be read keeps its place in the table: one cell spans the seven herd
  // columns, Year through At the advance, so the year cells after it still line up with the
  // header.
  if (!r.error.empty()) {
    h.m("<td colspan=\"7\" class=\"error\">").text(r.error).m("</td>");
  } else {
    h.m("<td>").num(r.herd.year).m("</td><td>").num(r.herd.cows_in_year).m("</td><td>");
    h.num(r.herd.cows).m("</td><td>").num(r.herd.heifers).m("</td><td>").num(r.herd.calves);
    h.m("</td><td class=\"submitted\">");
    if (r.herd.submitted)
      h.m("yes: ").num(r.herd.matings).m(" matings, ").num(r.herd.unmated).m(" unmated");
    else
      h.m("no");
    h.m("</td><td class=\"will-apply\">").text(r.will_apply).m("</td>");
  }
  // Years start at 2, as in the header loop of instructor_page; with next_run 5 the row gets cells
  // for years 2, 3 and 4, and a year without a record shows an en dash so the columns stay
  // aligned.
  for (std::int32_t run = 2; run < next_run; ++run) {
    const auto y = r.years.find(run);
    if (y == r.years.end())
      h.m("<td>\u2013</td>");
    else
      origin_cell(h, y->second);
  }
  h.m("<td>").text(when(r.last_login)).m("</td></tr>\n");
}

}  // namespace

// Assembles the class overview: the notice, a warning while the password files are still on disk,
// the advance button, the course's default and the other herds' treatment, then the overview table
// and its legend.
std::string instructor_page(const InstructorPage& p) {
  Html h;
  head(h, p.viewer, "Class overview");
  notice(h, p.notice, p.error);
  if (p.secrets_on_disk)
    h.m("<p class=\"error\" id=\"secrets\">The course still holds ")
        .text(common::kPasswordsFile)
        .m(" or ")
        .text(common::kLoginSlipsFile)
        .m(" with the passwords of the new course: remove them once they are handed out.</p>\n");
  std::size_t defaults = 0;
  // Counts the students the advance would give the default: rows read without error and not
  // submitted, each adding its bool as 0 or 1. With three rows, one in error, one submitted and
  // one not, the count is 1.
  for (const OverviewRow& r : p.rows) defaults += r.error.empty() && !r.herd.submitted;
  h.m("<form method=\"post\" action=\"/instructor/advance\">").csrf(p.viewer);
  // The confirmation text carries that count and the default's text. While an advance runs, the
  // button is disabled and a link to the advance's progress page follows it.
  h.m("<button type=\"submit\" id=\"advance\" class=\"confirm\" data-confirm=\"Advance every "
      "herd one year now, before the deadline? ")
      .num(static_cast<long long>(defaults))
      .m(" students without decisions get the course's default (")
      .text(p.fallback_text)
      .m(").\"")
      .m(p.advancing ? " disabled" : "")
      .m(">Advance the year now</button>");
  if (p.advancing) h.m(" <a href=\"/instructor/advance\">an advance is running</a>");
  h.m("</form>\n<p id=\"default\">The course's default for a student without decisions at the "
      "deadline: ")
      .text(p.fallback_text)
      .m(" (<a href=\"/instructor/term\">change it</a>).</p>\n<p id=\"other-herds\">Other herds: ");
  if (p.other_herds.empty())
    h.m("left to kalvo");
  else
    h.m("mated by ").text(p.other_herds).m(" before each year, cows and heifers");
  // These ten headings and the year headings after them must stay in step with the cells
  // overview_row writes, including the colspan of its error cell.
  h.m("</p>\n<table class=\"sortable\" id=\"overview\"><thead><tr><th scope=\"col\">Login</th>"
      "<th scope=\"col\">Name</th><th scope=\"col\">Team</th><th scope=\"col\">Year</th>"
      "<th scope=\"col\">Cows in the year</th><th scope=\"col\">Cows kept</th>"
      "<th scope=\"col\">Heifers</th><th scope=\"col\">Calves</th>"
      "<th scope=\"col\">Submitted</th><th scope=\"col\">At the advance</th>");
  for (std::int32_t run = 2; run < p.next_run; ++run)
    h.m("<th scope=\"col\">Year ").num(run).m("</th>");
  h.m("<th scope=\"col\">Last login</th></tr></thead><tbody>\n");
  for (const OverviewRow& r : p.rows) overview_row(h, r, p.next_run);
  h.m("</tbody></table>\n<p class=\"note\" id=\"counts\">Year: the years simulated. Cows in the "
      "year: herd 1's cows in the last year simulated, those that left at its end included (as "
      "kalvo's \"cows this year\" and the dashboard count them). Cows kept: the cows that stay "
      "for the next year, to be mated now. Heifers: the heifers to breed now. Calves: the "
      "calves born in the last year. Submitted: the matings and the dams left unmated of the "
      "decisions saved for the next year. At the advance: what the next advance applies. Year "
      "N: where the decisions that made year N came from, own or the course's default.</p>\n");
  foot(h);
  return std::move(h).str();
}

std::string advance_text(const AdvancePage& p) {
  std::size_t finished = 0, failed = 0;
  for (const AdvanceRow& r : p.rows) {
    if (r.item.state == AdvanceState::kDone || r.item.state == AdvanceState::kFailed) ++finished;
    if (r.item.state == AdvanceState::kFailed) ++failed;
  }
  if (p.rows.empty()) return "no advance yet";
  std::string t = std::string(p.running || finished < p.rows.size() ? "running " : "done ") +
                  std::to_string(finished) + " of " + std::to_string(p.rows.size());
  if (failed > 0) t += ", " + std::to_string(failed) + " failed";
  return t;
}

// Carries the same state text the page shows, plus one object per row; a row's year is from_run
// minus 1, as in the page's From year column.
std::string advance_json(const AdvancePage& p) {
  nlohmann::json rows = nlohmann::json::array();
  for (const AdvanceRow& r : p.rows)
    rows.push_back({{"directory", r.item.login},
                    {"year", r.item.from_run - 1},
                    {"state", advance_state_name(r.item.state)},
                    {"decisions", r.decisions},
                    {"message", r.item.message}});
  return nlohmann::json{{"state", advance_text(p)}, {"rows", std::move(rows)}}.dump();
}

std::string advance_page(const AdvancePage& p) {
  Html h;
  head(h, p.viewer, "Advance of the year");
  h.m("<p id=\"advance-state\" aria-live=\"polite\">").text(advance_text(p)).m("</p>\n");
  h.m("<p class=\"note\">This page follows the advance by itself. Waiting: kalvo has not started "
      "in the directory; running: it runs; done: the year is simulated, with the decisions "
      "shown; failed: kalvo's message.</p>\n");
  // The next advance's section, and the heading over the last advance, appear only when a default
  // text is given. The sentence ends in a colon only when a list of directories follows it.
  if (!p.fallback_text.empty()) {
    h.m("<section id=\"next-advance\"><h2>At the next advance</h2><p>")
        .num(static_cast<long long>(p.next_defaults.size()));
    h.m(" class directories have no decisions yet and would get the course's default, ");
    h.text(p.fallback_text).m(p.next_defaults.empty() ? "." : ":").m("</p>");
    if (!p.next_defaults.empty()) {
      h.m("<ul>");
      for (const auto& [directory, students] : p.next_defaults)
        h.m("<li>").text(directory).m(" (").text(students).m(")</li>");
      h.m("</ul>");
    }
    h.m("</section>\n<h2>The last advance</h2>\n");
  }
  h.m("<table class=\"sortable\" id=\"advance-rows\"><thead><tr><th scope=\"col\">Class "
      "directory</th><th scope=\"col\">Students</th><th scope=\"col\">From year</th>"
      "<th scope=\"col\">State</th><th scope=\"col\">Decisions</th>"
      "<th scope=\"col\">Message</th></tr></thead><tbody>\n");
  for (const AdvanceRow& r : p.rows) {
    // The state's name serves both as the row's class and as the text of its state cell.
    const std::string state = advance_state_name(r.item.state);
    h.m("<tr class=\"").text(state).m("\" data-directory=\"").text(r.item.login).m("\"><td>");
    h.text(r.item.login).m("</td><td>").text(r.students).m("</td><td class=\"from\">");
    // A from_run of 4 shows as 3 here, the same number advance_json gives as the row's year.
    h.num(r.item.from_run - 1);
    h.m("</td><td class=\"state\">").text(state).m("</td><td class=\"decisions\">");
    h.text(r.decisions).m("</td><td class=\"message\">").text(r.item.message).m("</td></tr>\n");
  }
  h.m("</tbody></table>\n");
  foot(h);
  return std::move(h).str();
}

// One row per entry, in the vector's order: time, login, address, action and detail.
std::string audit_page(const Viewer& viewer, const std::vector<AuditEntry>& entries) {
  Html h;
  head(h, viewer, "Audit log");
  h.m("<table class=\"sortable\" id=\"audit\"><thead><tr><th scope=\"col\">When</th>"
      "<th scope=\"col\">Who</th><th scope=\"col\">Address</th><th scope=\"col\">What</th>"
      "<th scope=\"col\">Detail</th></tr></thead><tbody>\n");
  for (const AuditEntry& e : entries) {
    h.m("<tr><td>").text(when(e.at)).m("</td><td>").text(e.login).m("</td><td>");
    h.text(e.address).m("</td><td>").text(e.action).m("</td><td>").text(e.detail);
    h.m("</td></tr>\n");
  }
  h.m("</tbody></table>\n");
  foot(h);
  return std::move(h).str();
}

}  // namespace server
