// Rendering of the term's pages: the calendar and the course's settings, the years kept of a
// class directory, the ranking the students may see, the students' accounts with their
// confirmations, and the login slips.
#include "common/file_names.h"
#include "server/html.h"
#include "server/pages.h"
#include "server/term.h"

namespace server {
namespace {

// Renders the deadline section: the deadline of year next_run in local time, or a line saying none
// is set. A form follows that posts a new deadline and the interval in days for the deadlines
// after it.
void deadline_form(Html& h, const TermPage& p) {
  h.m("<section><h2>The deadline</h2><p id=\"current-deadline\">");
  if (p.deadline)
    h.m("The matings of year ")
        .num(p.next_run)
        .m(" are due at <strong>")
        .text(local_time_text(p.deadline->at))
        .m("</strong>; the year advances then by itself.");
  else
    h.m("No deadline is set for the matings of year ").num(p.next_run).m(".");
  h.m("</p><form method=\"post\" action=\"/instructor/deadline\">").csrf(p.viewer);
  // The hidden run field sends the year the form was shown for along with the deadline.
  h.m("<input type=\"hidden\" name=\"run\" value=\"").num(p.next_run).m("\">");
  h.m("<p><label>Deadline of the matings of year ").num(p.next_run);
  h.m(" (")
      .text(p.time_zone)
      .m(") <input type=\"datetime-local\" name=\"deadline\" "
         "id=\"deadline-input\" required value=\"");
  // Prefilled with the current deadline in the input's local format. With no deadline the value
  // stays empty, and the required attribute makes the browser ask for one.
  if (p.deadline) h.text(local_input_value(p.deadline->at));
  h.m("\"></label></p><p><label>Then every <input type=\"number\" name=\"every\" id=\"every\" "
      "min=\"0\" max=\"365\" value=\"")
      .num(p.every_days)
      .m("\"> days (0: set each year's deadline by hand)</label></p>");
  h.m("<p><button type=\"submit\" id=\"set-deadline\">Set the deadline</button></p></form>"
      "<p class=\"note\">At the deadline the server advances the year once, also when it was not "
      "running then (it advances when it starts). To advance earlier, use the overview's "
      "button.</p></section>\n");
}

// Renders the settings form: one radio button per entry of kFallbacks, checked when its name
// equals p.fallback, and the checkbox that opens the ranking to students.
void settings_form(Html& h, const TermPage& p) {
  h.m("<section><h2>Settings</h2><form method=\"post\" action=\"/instructor/settings\">");
  h.csrf(p.viewer);
  h.m("<fieldset><legend>The course's default for a student who submits nothing by the "
      "deadline</legend>");
  for (Fallback f : kFallbacks) {
    h.m("<p><label><input type=\"radio\" name=\"default\" value=\"").m(fallback_name(f)).m("\"");
    // If p.fallback matches no name, no button starts checked, and the browser posts no default
    // unless one is picked.
    h.m(p.fallback == fallback_name(f) ? " checked" : "").m("> ").text(fallback_text(f));
    h.m("</label>");
    if (f == Fallback::kKalvo)
      h.m(" <strong class=\"warning\">Warning: every heifer of herd 1 leaves the herd, and the "
          "herd shrinks year by year.</strong>");
    h.m("</p>");
  }
  // A browser posts ranking=open only when the box is checked, so an unchecked box arrives as a
  // missing field.
  h.m("</fieldset><p><label><input type=\"checkbox\" name=\"ranking\" value=\"open\" "
      "id=\"ranking-open\"")
      .m(p.ranking_open ? " checked" : "")
      .m("> Students may see the ranking</label></p>");
  h.m("<p><button type=\"submit\" id=\"save-settings\">Save the settings</button></p></form>"
      "</section>\n");
}

// Renders the announcement form, capped at 500 characters, and below it a table of the kept
// announcements, in the order p.announcements holds them.
void announcements(Html& h, const TermPage& p) {
  h.m("<section><h2>Announcements</h2><form method=\"post\" "
      "action=\"/instructor/announcement\">")
      .csrf(p.viewer);
  h.m("<p><label>A short announcement for every page of the year <textarea name=\"text\" "
      "id=\"announcement\" maxlength=\"500\" rows=\"2\" cols=\"60\" required></textarea>"
      "</label></p><p><button type=\"submit\" id=\"post-announcement\">Post</button></p></form>");
  h.m("<table id=\"announcements-kept\"><thead><tr><th scope=\"col\">Year</th>"
      "<th scope=\"col\">Posted</th><th scope=\"col\">Text</th></tr></thead><tbody>\n");
  for (const Announcement& a : p.announcements) {
    h.m("<tr><td>").num(a.run).m("</td><td>").text(when(a.at)).m("</td><td>").text(a.text);
    h.m("</td></tr>\n");
  }
  h.m("</tbody></table></section>\n");
}

}  // namespace

// Copies the record's fields in YearOrigin's order. fallback_text is filled only for a year on the
// default: it gets the display text of the named fallback, or the stored name itself when
// fallback_named does not know it. Own years leave it empty.
YearOrigin year_origin(const YearRecord& y) {
  YearOrigin o{y.run, y.own, y.fallback, "", y.login, y.at};
  if (!y.own) {
    const std::optional<Fallback> f = fallback_named(y.fallback);
    o.fallback_text = f ? fallback_text(*f) : y.fallback;
  }
  return o;
}

// The term page stacks its sections in a fixed order: notice, deadline, settings, announcements.
std::string term_page(const TermPage& p) {
  Html h;
  head(h, p.viewer, "The term");
  notice(h, p.notice, p.error);
  deadline_form(h, p);
  settings_form(h, p);
  announcements(h, p);
  foot(h);
  return std::move(h).str();
}

// Renders the kept years of one class directory: the students line only when it is given, then one
// row per year showing where its decisions came from and linking to its files.
std::string years_page(const YearsPage& p) {
  Html h;
  head(h, p.viewer, p.title);
  if (!p.students.empty()) h.m("<p id=\"students\">").text(p.students).m("</p>\n");
  h.m("<table id=\"years\"><thead><tr><th scope=\"col\">Year</th>"
      "<th scope=\"col\">Decisions</th><th scope=\"col\">Files</th></tr></thead><tbody>\n");
  for (const KeptYear& y : p.years) {
    h.m("<tr data-year=\"").num(y.run).m("\"><th scope=\"row\">").num(y.run).m("</th><td>");
    // A year without an origin is the first year, which no decisions made. An own year names who
    // saved it and when, but only if a login was recorded. A default year shows the fallback text
    // year_origin prepared.
    if (!y.origin) {
      h.m("none: the first year");
    } else if (y.origin->own) {
      h.m("own");
      if (!y.origin->login.empty())
        h.m(", saved by ").text(y.origin->login).m(" at ").text(when(y.origin->at));
    } else {
      h.m("the course's default: ").text(y.origin->fallback_text);
    }
    h.m("</td><td><ul>");
    // Each file links by its path, with its note in parentheses when there is one.
    for (const DownloadLink& d : y.files) {
      h.m("<li><a href=\"").text(d.path).m("\">").text(d.name).m("</a>");
      if (!d.note.empty()) h.m(" (").text(d.note).m(")");
      h.m("</li>");
    }
    h.m("</ul></td></tr>\n");
  }
  h.m("</tbody></table>\n<p class=\"note\">Year N's decisions are those that made year N, as "
      "they reached kalvo (the other herds' matings included when the course adds them); its "
      "files are the reports and exports the run of year N wrote.</p>\n");
  foot(h);
  return std::move(h).str();
}

// Lists the ranking rows in the order given. Each rank is printed as it comes, so equal gains show
// the same number, as the note says.
std::string ranking_page(const Viewer& viewer, const std::vector<RankingRow>& rows) {
  Html h;
  head(h, viewer, "Ranking");
  h.m("<p class=\"note\">By the genetic gain for milk per year of herd 1, from the first year to "
      "the last (the true genetic level of the simulation, not the PTA). Equal gains share a "
      "rank.</p>\n<table class=\"sortable\" id=\"ranking\"><thead><tr><th scope=\"col\">Rank</th>"
      "<th scope=\"col\">Students</th><th scope=\"col\">Genetic gain, milk (kg/year)</th>"
      "<th scope=\"col\">Inbreeding per year (% points)</th><th scope=\"col\">Decisions</th>"
      "</tr></thead><tbody>\n");
  for (const RankingRow& r : rows) {
    h.m("<tr><td>").num(static_cast<long long>(r.rank)).m("</td><td>").text(r.names);
    h.m("</td><td>").text(r.gain).m("</td><td>").text(r.inbreeding).m("</td><td>");
    h.text(r.decisions).m("</td></tr>\n");
  }
  h.m("</tbody></table>\n");
  foot(h);
  return std::move(h).str();
}

namespace {

// The form that asks again before a password is reset or a student added.
void confirmation(Html& h, const StudentsPage& p) {
  // Posts to the password action only when p.confirm is exactly "password"; any other non-empty
  // value gives the add-student form, so another kind of confirmation would need its own branch
  // here.
  h.m("<section id=\"confirm\" class=\"bar\"><h2>Please confirm</h2><form method=\"post\" "
      "action=\"/instructor/")
      .m(p.confirm == "password" ? "password" : "student")
      .m("\">")
      .csrf(p.viewer);
  // The hidden confirm=yes marks this post as the answer, and the login travels along in either
  // case.
  h.m("<input type=\"hidden\" name=\"confirm\" value=\"yes\">");
  h.m("<input type=\"hidden\" name=\"login\" value=\"").text(p.pending.login).m("\">");
  if (p.confirm == "password") {
    h.m("<p>Set a new password for ").text(p.pending.name).m(" (").text(p.pending.login);
    h.m(")? The old one stops working and every session of the account ends.</p>");
  } else {
    // Adding a student repeats the name and team of the first post as hidden fields, so the
    // confirmed post carries the same input. The question names a team only when one was given.
    h.m("<input type=\"hidden\" name=\"name\" value=\"").text(p.pending.name).m("\">");
    h.m("<input type=\"hidden\" name=\"team\" value=\"").text(p.pending.team).m("\">");
    h.m("<p>Add ").text(p.pending.name).m(" (").text(p.pending.login).m(")");
    if (!p.pending.team.empty()) h.m(" to the team ").text(p.pending.team);
    h.m("? A new class directory is brought to the course's year with the course's default "
        "decisions (a team's is shared).</p>");
  }
  h.m("<p><button type=\"submit\" id=\"confirm-yes\">Yes</button> "
      "<a href=\"/instructor/students\">No, back</a></p></form></section>\n");
}

}  // namespace

std::string students_page(const StudentsPage& p) {
  Html h;
  head(h, p.viewer, "Students");
  notice(h, "", p.error);
  if (!p.confirm.empty()) confirmation(h, p);
  h.m("<table class=\"sortable\" id=\"students\"><thead><tr><th scope=\"col\">Login</th>"
      "<th scope=\"col\">Name</th><th scope=\"col\">Team</th><th scope=\"col\">Last login</th>"
      "</tr></thead><tbody>\n");
  for (const OverviewRow& r : p.rows) {
    h.m("<tr><td><a href=\"/instructor/student?login=").text(r.login).m("\">").text(r.login);
    h.m("</a></td><td>").text(r.name).m("</td><td>").text(r.team).m("</td><td>");
    h.text(when(r.last_login)).m("</td></tr>\n");
  }
  h.m("</tbody></table>\n<h2>Reset a password</h2><form method=\"post\" "
      "action=\"/instructor/password\">")
      .csrf(p.viewer);
  h.m("<label>Student <select name=\"login\" id=\"reset-login\" required>");
  // Each option shows the name and login but posts the login alone.
  for (const OverviewRow& r : p.rows)
    h.m("<option value=\"")
        .text(r.login)
        .m("\">")
        .text(r.name)
        .m(" (")
        .text(r.login)
        .m(")</option>");
  h.m("</select></label> <button type=\"submit\" id=\"reset\">Set a new password\u2026</button>"
      "</form>\n<h2>Add a student</h2><form method=\"post\" action=\"/instructor/student\">");
  h.csrf(p.viewer);
  // The inputs' maxlength limits login and team to 32 characters and the name to 200.
  h.m("<label>Login <input name=\"login\" id=\"new-login\" maxlength=\"32\" required></label> "
      "<label>Name <input name=\"name\" id=\"new-name\" maxlength=\"200\" required></label> "
      "<label>Team (optional) <input name=\"team\" id=\"new-team\" maxlength=\"32\" "
      "list=\"teams\"></label><datalist id=\"teams\">");
  // The datalist offers the existing teams as suggestions; the team field still accepts a new
  // name.
  for (const std::string& t : p.teams) h.m("<option value=\"").text(t).m("\">");
  h.m("</datalist> <button type=\"submit\" id=\"add\">Add\u2026</button></form>\n");
  foot(h);
  return std::move(h).str();
}

namespace {

// Renders one slip as a section: name, login, the team only when it is set, and the password in a
// code element.
void slip(Html& h, const Slip& s) {
  h.m("<section class=\"slip\"><h2>kalvo: your login</h2><dl><dt>Name</dt><dd>").text(s.name);
  h.m("</dd><dt>Login</dt><dd class=\"login\">").text(s.login).m("</dd>");
  if (!s.team.empty()) h.m("<dt>Team</dt><dd>").text(s.team).m("</dd>");
  h.m("<dt>Password</dt><dd class=\"password\"><code>").text(s.password);
  h.m("</code></dd></dl><p>Log in at the course's address. Keep the password to yourself.</p>"
      "</section>\n");
}

}  // namespace

// Shows freshly set passwords on a page of their own, with a warning that they appear once, and a
// link back to the students page.
std::string slips_page(const Viewer& viewer, const std::string& title,
                       const std::vector<Slip>& slips) {
  Html h;
  head(h, viewer, title);
  h.m("<p class=\"notice\" id=\"notice\">This password is shown once and kept nowhere: print "
      "the slip or hand it over now.</p>\n");
  for (const Slip& s : slips) slip(h, s);
  h.m("<p><a href=\"/instructor/students\">Back to the students</a></p>\n");
  foot(h, false);
  return std::move(h).str();
}

// Builds a standalone HTML document instead of going through head and foot. Its own style keeps
// each slip together on a printed page, and its text asks the reader to remove the file and
// kPasswordsFile afterwards.
std::string slips_file(const std::vector<Slip>& slips) {
  Html h;
  h.m("<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
      "<title>kalvo: login slips</title>\n<style>\nbody { font-family: sans-serif; }\n"
      ".slip { border: 1px dashed #888; padding: 0.5em 1em; margin: 1em 0; "
      "break-inside: avoid; page-break-inside: avoid; }\ncode { font-size: 1.3em; }\n"
      "</style>\n</head>\n<body>\n<p>The passwords of a new course, one slip per account. Print "
      "them, cut them apart and hand them out; then remove this file and ")
      .text(common::kPasswordsFile)
      .m(".</p>\n");
  for (const Slip& s : slips) slip(h, s);
  h.m("</body>\n</html>\n");
  return std::move(h).str();
}

}  // namespace server
