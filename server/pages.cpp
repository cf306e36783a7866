// Rendering of the student's pages and the messages. Markup is written literally; every value
// goes through Html::text(), which escapes it: the one place where text enters HTML.
#include "server/pages.h"

#include "common/file_names.h"
#include "dashboard/assets.h"
#include "server/html.h"
#include "server/routes.h"

namespace server {
namespace {

// Each heading becomes a column; a row of one cell becomes a subheading across every column, so
// with 5 headings it gets colspan="5". With a single heading, every row of one cell is such a
// subheading and none is an ordinary data row.
void table(Html& h, const ReportTable& t) {
  h.m("<h3>").text(t.title).m("</h3>\n<table class=\"sortable report\"><thead><tr>");
  for (const std::string& c : t.headings) h.m("<th scope=\"col\">").text(c).m("</th>");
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

// The dashboard's style, charting library and script, as the charts of a page need them.
void dashboard_assets(Html& h) {
  // The asset paths go through text() like any other value, so they are escaped inside the
  // attributes.
  h.m("<link rel=\"stylesheet\" href=\"").text(asset_path(dashboard::assets::kStyle)).m("\">");
  h.m("<script src=\"").text(asset_path(dashboard::assets::kChartLibrary)).m("\"></script>");
  h.m("<script src=\"").text(asset_path(dashboard::assets::kScript)).m("\"></script>\n");
}

// Where a year's decisions came from, in a sentence.
void origin(Html& h, const YearOrigin& o) {
  // The result completes the sentence after "were ": "your own, saved by ann at …" when the
  // saver's login is known, "your own" alone when it is empty, else "the course's default: " and
  // that default's text.
  if (o.own) {
    h.m("your own");
    if (!o.login.empty()) h.m(", saved by ").text(o.login).m(" at ").text(when(o.at));
  } else {
    h.m("<strong>the course's default</strong>: ").text(o.fallback_text);
  }
}

}  // namespace

// The empty Viewer renders the head as for nobody signed in. The CSRF token travels in a hidden
// field, and the error shows through notice() with no notice text beside it.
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
  // The sentence on the last year appears only when last_year is set; without it the page starts
  // at the summary.
  if (p.last_year) {
    h.m("<p id=\"last-year\">Your matings for year ").num(p.last_year->run).m(" were ");
    origin(h, *p.last_year);
    h.m(".</p>\n");
  }
  h.m("<section class=\"glance\"><dl>");
  h.m("<dt>Cows in year ").num(s.year).m("</dt><dd id=\"cows-in-year\">").num(s.cows_in_year);
  // The kept cows are those mated for the next year, so after year 3 this reads "Cows kept for
  // year 4".
  h.m("</dd><dt>Cows kept for year ").num(s.year + 1).m("</dt><dd id=\"cows\">").num(s.cows);
  h.m("</dd><dt>Heifers to breed</dt><dd id=\"heifers\">").num(s.heifers);
  h.m("</dd><dt>Calves of this year</dt><dd id=\"calves\">").num(s.calves);
  h.m("</dd><dt>Yearling bulls</dt><dd>").num(s.yearling_bulls).m("</dd>");
  h.m("<dt>Matings</dt><dd id=\"submission\">");
  // A submission shows its counts of matings and unmated dams; without one, will_apply says what
  // the deadline will apply instead.
  if (s.submitted)
    h.m("submitted: ").num(s.matings).m(" matings, ").num(s.unmated).m(" dams left unmated");
  else
    h.m("not submitted yet: at the deadline the course's default applies, ").text(p.will_apply);
  h.m("</dd></dl><p><a href=\"/matings\">Choose the matings</a></p>");
  h.m("<p class=\"note\">Cows in the year: every cow of herd 1 in the year simulated last, those "
      "that left at its end included (the dashboard's count). Cows kept: those that stay, to be "
      "mated now.</p></section>\n");
  h.m("<section><h2>Downloads</h2><ul>");
  for (const DownloadLink& d : p.downloads) {
    h.m("<li><a href=\"").text(d.path).m("\">").text(d.name).m("</a>");
    if (!d.note.empty()) h.m(" (").text(d.note).m(")");
    h.m("</li>");
  }
  h.m("</ul><p>Every earlier year's decisions, reports and exports: <a href=\"/years\">Years</a>"
      "</p></section>\n");
  h.m("<section><h2>Over the years</h2><div id=\"dashboard\"></div>");
  // The figures JSON is written with m() through data_block(), not text(), since it is the content
  // of a script element that the dashboard script reads. That element comes before the script tags
  // that dashboard_assets() adds at the end.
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

namespace {

// The two versions of a refused save, dam by dam where they differ.
void conflict_section(Html& h, const MatingsView& v, const SaveConflict& c) {
  h.m("<section id=\"conflict\" class=\"error\"><h2>Not saved: the matings changed</h2><p>");
  h.text(c.login.empty() ? "Someone" : c.login).m(" saved the matings at ").text(when(c.at));
  h.m(", after you loaded the page. Nothing of yours was saved; the page now shows their "
      "version. Where the two differ:</p><table id=\"versions\"><thead><tr>"
      "<th scope=\"col\">Dam</th><th scope=\"col\">Yours</th><th scope=\"col\">Saved</th>"
      "</tr></thead><tbody>\n");
  // A dam missing from the map and one mapped to 0 both read "not mated", so the two cases compare
  // equal and produce no row.
  const auto sire = [](const std::map<std::int32_t, std::int32_t>& m, std::int32_t dam) {
    const auto s = m.find(dam);
    return s == m.end() || s->second == 0 ? std::string("not mated") : std::to_string(s->second);
  };
  // Only dams of the current view are compared, in the page's order, and a row appears only where
  // the two texts differ.
  for (const DamRow& d : v.dams) {
    const std::string mine = sire(c.sent.sire_of, d.id), theirs = sire(c.saved.sire_of, d.id);
    if (mine == theirs) continue;
    h.m("<tr><th scope=\"row\">").num(d.id).m("</th><td>").text(mine).m("</td><td>");
    h.text(theirs).m("</td></tr>\n");
  }
  // The promotion row appears only when the two choices differ, with 0 shown as "none".
  if (c.sent.promote != c.saved.promote) {
    const auto yearling = [](std::int32_t y) {
      return y ? std::to_string(y) : std::string("none");
    };
    h.m("<tr><th scope=\"row\">Promotion</th><td>").text(yearling(c.sent.promote));
    h.m("</td><td>").text(yearling(c.saved.promote)).m("</td></tr>\n");
  }
  h.m("</tbody></table><p>Make your changes again on the page below and submit them if they "
      "should replace the saved ones.</p></section>\n");
}

// The option equal to v.promote is marked selected. When v.promote is 0 and no yearling has that
// ID, no option is marked and the browser shows the first one, "none".
void promotion_section(Html& h, const MatingsView& v) {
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
}

// Each dam gets a select named "sire-" plus her ID, so the form posts one field per dam; the empty
// value stands for not mated. The option equal to d.chosen is preselected, which is the advised
// sire until something is submitted.
void dams_table(Html& h, const MatingsView& v) {
  h.m("<h2>Dams</h2><table class=\"sortable dams\"><thead><tr><th scope=\"col\">ID</th>"
      "<th scope=\"col\">Kind</th><th scope=\"col\">Age</th><th scope=\"col\">Parity</th>"
      "<th scope=\"col\">Last record</th><th scope=\"col\">PTA milk</th>"
      "<th scope=\"col\">Fat %</th><th scope=\"col\">Protein %</th><th scope=\"col\">SC</th>"
      "<th scope=\"col\">%R</th><th scope=\"col\">Sire</th><th scope=\"col\">Advice</th>"
      "</tr></thead><tbody>\n");
  for (const DamRow& d : v.dams) {
    h.m("<tr><td>").num(d.id).m("</td><td>").m(d.heifer ? "heifer" : "cow").m("</td><td>");
    h.text(d.age).m("</td><td>").text(d.parity).m("</td><td>").text(d.last_milk);
    h.m("</td><td>").text(d.pta_milk).m("</td><td>").text(d.pta_fat).m("</td><td>");
    h.text(d.pta_protein).m("</td><td>").text(d.pta_sc).m("</td><td>").text(d.reliability);
    h.m("</td><td><select class=\"sire\" name=\"sire-").num(d.id).m("\" aria-label=\"Sire of ");
    h.num(d.id).m("\"><option value=\"\">not mated</option>");
    // v.sires and d.calf_f share one order, but the promoted bull appended last has no calf_f
    // entry. With 10 AI sires, calf_f holds 10 values and sires 11, so index 10 gets no calf F.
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
      // The fraction is shown as a percent with one decimal: 0.0312 gives "3.1%".
      if (i < d.calf_f.size()) h.m(" \u00b7 calf F ").text(fixed(d.calf_f[i] * 100, "%.1f%%"));
      h.m("</option>");
    }
    // The advice column shows 0 for a dam the advice left without a sire.
    h.m("</select></td><td>").num(d.advised).m("</td></tr>\n");
  }
  h.m("</tbody></table>");
}

// This form is separate from the matings form, which is closed before it, so an upload posts only
// the file, the promotion, the version and the CSRF field. Its promote select has no preselection.
// The version lets a save made since the page was loaded be refused as a conflict.
void plan_section(Html& h, const MatingsPage& p) {
  const MatingsView& v = p.view;
  h.m("<h2>Plan file</h2><p><a href=\"/matings/plan.csv\" id=\"download-plan\">Download " +
      std::string(common::kPlanFile) + "</a> (the matings shown above)</p>\n");
  h.m("<form method=\"post\" action=\"/matings/plan\" enctype=\"multipart/form-data\" "
      "id=\"upload\">")
      .csrf(p.viewer);
  h.m("<input type=\"hidden\" name=\"version\" value=\"").text(p.version).m("\">");
  h.m("<label>Upload a " + std::string(common::kPlanFile) +
      " <input type=\"file\" name=\"plan\" accept=\".csv,text/csv\">"
      "</label> <label>Promote <select name=\"promote\"><option value=\"\">none</option>");
  for (const YearlingRow& y : v.yearlings)
    h.m("<option value=\"").num(y.id).m("\">").num(y.id).m("</option>");
  // The button is disabled while the year is being advanced; a disabled button cannot submit the
  // form.
  h.m("</select></label> <button type=\"submit\"").m(p.advancing ? " disabled" : "");
  h.m(">Submit the plan</button></form>\n");
}

}  // namespace

std::string matings_page(const MatingsPage& p) {
  const MatingsView& v = p.view;
  Html h;
  head(h, p.viewer, "Matings for year " + std::to_string(v.next_run));
  notice(h, p.notice, p.error);
  if (p.conflict) conflict_section(h, v, *p.conflict);
  if (p.advancing)
    h.m("<p class=\"error\">The year is being advanced; the matings cannot be changed now.</p>");
  h.m("<p id=\"saved-by\">");
  // Before any submission, the view fills each dam's choice with the advised sire, so the page
  // shows the advice.
  if (v.submitted) {
    h.m("Your submitted matings are shown");
    if (p.last_save)
      h.m(" (saved by ").text(p.last_save->login).m(" at ").text(when(p.last_save->at)).m(")");
    h.m("; you may change them until the deadline.");
  } else {
    h.m("Nothing is submitted yet: the advice's sires are filled in. Without a submission, the "
        "course's default applies at the deadline: ")
        .text(p.fallback_text)
        .m(".");
  }
  h.m("</p>\n");
  // The view adds warnings only for a submission, so this section never appears before one.
  if (!v.warnings.empty()) {
    h.m("<section id=\"warnings\"><h2>Check of your submitted matings</h2><ul>");
    for (const std::string& w : v.warnings) h.m("<li>").text(w).m("</li>");
    h.m("</ul></section>\n");
  }
  // Dams with chosen 0 are counted. Before a submission this counts the dams the advice gives no
  // sire, because chosen equals advised.
  int unmated = 0;
  for (const DamRow& d : v.dams)
    if (d.chosen == 0) ++unmated;
  h.m("<form method=\"post\" action=\"/matings\" id=\"matings\">").csrf(p.viewer);
  h.m("<input type=\"hidden\" name=\"version\" value=\"").text(p.version).m("\">");
  h.m("<div class=\"bar\"><span>Dams left unmated: <strong id=\"unmated\">").num(unmated);
  h.m("</strong> of ").num(static_cast<long long>(v.dams.size())).m("</span> ");
  h.m("<label>Mate all remaining dams to <select id=\"all-sire\">");
  // The options have no value attribute, so each sire's ID text is the value. The select has no
  // name and the Mate button is type="button", so neither is posted. The list includes the
  // promoted bull.
  for (const SireOffer& s : v.sires) h.m("<option>").num(s.id).m("</option>");
  h.m("</select></label> <button type=\"button\" id=\"mate-all\">Mate</button> ");
  h.m("<button type=\"submit\" id=\"submit\"").m(p.advancing ? " disabled" : "");
  h.m(">Submit matings</button></div>\n");
  promotion_section(h, v);
  dams_table(h, v);
  h.m("</form>\n");
  plan_section(h, p);
  foot(h);
  return std::move(h).str();
}

// The title goes to head() and the text is escaped into a single paragraph.
std::string message_page(const Viewer& viewer, const std::string& title, const std::string& text) {
  Html h;
  head(h, viewer, title);
  h.m("<p id=\"message\">").text(text).m("</p>\n");
  foot(h, false);
  return std::move(h).str();
}

}  // namespace server
