// Rendering of the student's pages and the messages. Markup is written literally; every value
// goes through Html::text(), which escapes it: the one place where text enters HTML.
#include "server/pages.h"

#include "common/file_names.h"
#include "dashboard/assets.h"
#include "server/html.h"
#include "server/routes.h"

namespace server {
namespace {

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
  h.m("<link rel=\"stylesheet\" href=\"").text(asset_path(dashboard::assets::kStyle)).m("\">");
  h.m("<script src=\"").text(asset_path(dashboard::assets::kChartLibrary)).m("\"></script>");
  h.m("<script src=\"").text(asset_path(dashboard::assets::kScript)).m("\"></script>\n");
}

// Where a year's decisions came from, in a sentence.
void origin(Html& h, const YearOrigin& o) {
  if (o.own) {
    h.m("your own");
    if (!o.login.empty()) h.m(", saved by ").text(o.login).m(" at ").text(when(o.at));
  } else {
    h.m("<strong>the course's default</strong>: ").text(o.fallback_text);
  }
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
  if (p.last_year) {
    h.m("<p id=\"last-year\">Your matings for year ").num(p.last_year->run).m(" were ");
    origin(h, *p.last_year);
    h.m(".</p>\n");
  }
  h.m("<section class=\"glance\"><dl>");
  h.m("<dt>Cows in year ").num(s.year).m("</dt><dd id=\"cows-in-year\">").num(s.cows_in_year);
  h.m("</dd><dt>Cows kept for year ").num(s.year + 1).m("</dt><dd id=\"cows\">").num(s.cows);
  h.m("</dd><dt>Heifers to breed</dt><dd id=\"heifers\">").num(s.heifers);
  h.m("</dd><dt>Calves of this year</dt><dd id=\"calves\">").num(s.calves);
  h.m("</dd><dt>Yearling bulls</dt><dd>").num(s.yearling_bulls).m("</dd>");
  h.m("<dt>Matings</dt><dd id=\"submission\">");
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
  const auto sire = [](const std::map<std::int32_t, std::int32_t>& m, std::int32_t dam) {
    const auto s = m.find(dam);
    return s == m.end() || s->second == 0 ? std::string("not mated") : std::to_string(s->second);
  };
  for (const DamRow& d : v.dams) {
    const std::string mine = sire(c.sent.sire_of, d.id), theirs = sire(c.saved.sire_of, d.id);
    if (mine == theirs) continue;
    h.m("<tr><th scope=\"row\">").num(d.id).m("</th><td>").text(mine).m("</td><td>");
    h.text(theirs).m("</td></tr>\n");
  }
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

// The promoted bull is offered to the dams only once a yearling is chosen for promotion.
void promotion_section(Html& h, const MatingsView& v, std::int32_t promote) {
  h.m("<h2>Promotion</h2><p><label for=\"promote\">Promote a yearling bull to AI sire (he "
      "becomes ");
  h.num(v.promoted_id).m(")</label> <select name=\"promote\" id=\"promote\">");
  h.m("<option value=\"\">none</option>");
  for (const YearlingRow& y : v.yearlings) {
    h.m("<option value=\"").num(y.id).m("\" data-milk=\"").text(fixed(y.milk, "%.3f")).m("\"");
    h.m(y.id == promote ? " selected" : "").m(">");
    h.num(y.id).m(" \u2014 PTA milk ").text(y.pta_milk).m(", fat % ").text(y.pta_fat);
    h.m(", protein % ").text(y.pta_protein).m(", SC ").text(y.pta_sc).m(", %R ");
    h.text(y.reliability).m("</option>");
  }
  h.m("</select></p>\n");
}

// One sire in a dam's chooser: his figures, the calf's inbreeding, and the advice's mark.
void sire_option(Html& h, const SireOffer& s, const DamRow& d, std::size_t i, std::int32_t chosen,
                 std::int32_t promote) {
  h.m("<option value=\"").num(s.id).m("\"").m(s.id == chosen ? " selected" : "");
  if (s.promoted && promote == 0) h.m(" disabled");
  h.m(">").num(s.id);
  if (s.id == d.advised) h.m(" \u2605 advice");
  if (s.promoted) {
    h.m(" (the yearling promoted above)");
  } else {
    h.m(" \u00b7 PTA ").text(s.pta_milk).m(" \u00b7 fat ").text(s.pta_fat).m(" \u00b7 prot ");
    h.text(s.pta_protein).m(" \u00b7 SC ").text(s.pta_sc).m(" \u00b7 ").text(s.reliability);
    h.m("%R \u00b7 ").text(s.daughters).m(" dau.");
  }
  if (i < d.calf_f.size()) h.m(" \u00b7 calf F ").text(fixed(d.calf_f[i] * 100, "%.1f%%"));
  h.m("</option>");
}

// The sire chosen for dam `d`: the refused submission's, else the page's.
std::int32_t chosen_sire(const MatingsPage& p, const DamRow& d) {
  if (!p.typed) return d.chosen;
  const auto s = p.typed->sire_of.find(d.id);
  return s == p.typed->sire_of.end() ? 0 : s->second;
}

void dam_row(Html& h, const MatingsPage& p, const DamRow& d, std::size_t row) {
  const MatingsView& v = p.view;
  const std::int32_t chosen = chosen_sire(p, d);
  const std::int32_t promote = p.typed ? p.typed->promote : v.promote;
  const bool fault = d.id == p.fault_dam;
  h.m("<tr id=\"dam-").num(d.id).m("\"");
  if (fault) h.m(" class=\"fault\"");
  h.m("><th scope=\"row\">").num(d.id).m(" <span class=\"mark\"></span></th><td>");
  h.m(d.heifer ? "heifer" : "cow").m("</td><td>").text(d.age).m("</td><td>");
  h.m("<select class=\"sire\" name=\"sire-").num(d.id).m("\" id=\"sire-").num(d.id);
  h.m("\" data-row=\"").num(static_cast<long long>(row)).m("\" data-advice=\"").num(d.advised);
  h.m("\" aria-label=\"Sire for ").m(d.heifer ? "heifer " : "cow ").num(d.id).m("\"");
  if (fault) h.m(" aria-invalid=\"true\" aria-describedby=\"fault-").num(d.id).m("\"");
  h.m("><option value=\"\">not mated</option>");
  for (std::size_t i = 0; i < v.sires.size(); ++i)
    sire_option(h, v.sires[i], d, i, chosen, promote);
  h.m("</select>");
  if (fault) h.m("<p class=\"fault-text\" id=\"fault-").num(d.id).m("\">").text(p.error).m("</p>");
  h.m("</td><td>").num(d.advised).m("</td><td>").text(d.parity).m("</td><td>");
  h.text(d.last_milk).m("</td><td>").text(d.pta_milk).m("</td><td>").text(d.pta_fat);
  h.m("</td><td>").text(d.pta_protein).m("</td><td>").text(d.pta_sc).m("</td><td>");
  h.text(d.reliability).m("</td></tr>\n");
}

void dams_table(Html& h, const MatingsPage& p) {
  h.m("<h2 id=\"dams-heading\">Dams</h2><div class=\"wide\" role=\"region\" tabindex=\"0\" "
      "aria-labelledby=\"dams-heading\"><table class=\"sortable dams\"><thead><tr>");
  for (const char* c : {"Dam", "Kind", "Age", "Sire", "Advice", "Parity", "Last record", "PTA milk",
                        "Fat %", "Protein %", "SC", "%R"})
    h.m("<th scope=\"col\">").m(c).m("</th>");
  h.m("</tr></thead><tbody>\n");
  for (std::size_t i = 0; i < p.view.dams.size(); ++i) dam_row(h, p, p.view.dams[i], i);
  h.m("</tbody></table></div>");
}

// The figures the page's script needs for the plan's summary: each sire's PTA milk, each dam's
// calf inbreeding by sire and by yearling, the share's limit.
void summary_data(Html& h, const MatingsView& v) {
  std::string j = "{\"limit\":" + std::to_string(v.share_limit) +
                  ",\"promoted\":" + std::to_string(v.promoted_id) + ",\"sires\":[";
  for (std::size_t i = 0; i < v.sires.size(); ++i)
    if (!v.sires[i].promoted)
      j += (i ? "," : "") + std::string("[") + std::to_string(v.sires[i].id) + "," +
           fixed(v.sires[i].milk, "%.3f") + "]";
  j += "],\"yearlings\":[";
  for (std::size_t i = 0; i < v.yearlings.size(); ++i)
    j += (i ? "," : "") + std::to_string(v.yearlings[i].id);
  j += "],\"f\":[";
  for (std::size_t d = 0; d < v.dams.size(); ++d) {
    j += d ? ",[" : "[";
    for (std::size_t i = 0; i < v.dams[d].calf_f.size(); ++i)
      j += (i ? "," : "") + fixed(v.dams[d].calf_f[i], "%.6f");
    j += "],[";
    for (std::size_t i = 0; i < v.dams[d].yearling_f.size(); ++i)
      j += (i ? "," : "") + fixed(v.dams[d].yearling_f[i], "%.6f");
    j += "]";
  }
  j += "]}";
  h.m("<script type=\"application/json\" id=\"matings-data\">").m(data_block(j)).m("</script>\n");
}

// The plan's summary: the page's script fills in the student's column as she chooses; the
// advice's column is the advice library's plan.
void summary_section(Html& h, const MatingsView& v) {
  const PlanTotals& a = v.advice;
  h.m("<section id=\"plan-summary\" aria-labelledby=\"summary-heading\">"
      "<h2 id=\"summary-heading\">Your plan</h2><table id=\"totals\"><thead><tr>"
      "<td></td><th scope=\"col\">Yours</th><th scope=\"col\">The advice</th></tr></thead>"
      "<tbody>");
  const auto line = [&h](const char* what, const char* id, const std::string& advice) {
    h.m("<tr><th scope=\"row\">").m(what).m("</th><td id=\"").m(id).m("\" aria-live=\"polite\">");
    h.m("</td><td id=\"advice-").m(id).m("\">").text(advice).m("</td></tr>");
  };
  line("Dams mated", "mated", std::to_string(a.mated));
  line("Mean PTA milk of the sires, kg", "mean-pta", fixed(a.mean_pta, "%.1f"));
  line("Mean calf F", "mean-f", fixed(a.mean_f * 100, "%.2f%%"));
  line("Highest calf F", "max-f", fixed(a.max_f * 100, "%.2f%%"));
  h.m("</tbody></table><table id=\"shares\"><caption>Dams per sire (at most ");
  h.num(v.share_limit)
      .m(" each)</caption><thead><tr><th scope=\"col\">Sire</th>"
         "<th scope=\"col\">Yours</th><th scope=\"col\">The advice</th></tr></thead><tbody>");
  for (std::size_t i = 0; i < v.sires.size(); ++i) {
    const int n = i < a.dams_of.size() ? a.dams_of[i] : 0;
    h.m("<tr data-sire=\"")
        .num(v.sires[i].id)
        .m("\"")
        .m(n ? "" : " hidden")
        .m("><th scope=\"row\">");
    h.num(v.sires[i].id).m("</th><td class=\"yours\"></td><td>").num(n).m("</td></tr>");
  }
  h.m("</tbody></table></section>\n");
}

void plan_section(Html& h, const MatingsPage& p) {
  const MatingsView& v = p.view;
  h.m("<h2>Plan file</h2><p><a href=\"/matings/plan.csv\" id=\"download-plan\">Download " +
      std::string(common::kPlanFile) + "</a> (the matings shown above)</p>\n");
  h.m("<form method=\"post\" action=\"/matings/plan\" enctype=\"multipart/form-data\" "
      "id=\"upload\">")
      .csrf(p.viewer);
  h.m("<input type=\"hidden\" name=\"version\" value=\"").text(p.version).m("\">");
  h.m("<input type=\"hidden\" name=\"year\" value=\"").num(v.next_run).m("\">");
  h.m("<label>Upload a " + std::string(common::kPlanFile) +
      " <input type=\"file\" name=\"plan\" id=\"plan-file\" accept=\".csv,text/csv\">"
      "</label> <label>Promote <select name=\"promote\"><option value=\"\">none</option>");
  for (const YearlingRow& y : v.yearlings)
    h.m("<option value=\"").num(y.id).m("\">").num(y.id).m("</option>");
  h.m("</select></label> <button type=\"submit\"").m(p.advancing ? " disabled" : "");
  h.m(">Submit the plan</button></form>\n");
}

// The bar that stays in reach: the dams left unmated and changed, "mate all remaining dams
// to", and the submit button.
void bar(Html& h, const MatingsPage& p, int unmated, std::int32_t promote) {
  const MatingsView& v = p.view;
  h.m("<div class=\"bar\"><span>Unmated: <strong id=\"unmated\">").num(unmated);
  h.m("</strong> of ").num(static_cast<long long>(v.dams.size()));
  h.m(" \u00b7 changed from the advice: <strong id=\"changed\">0</strong></span> ");
  h.m("<label for=\"all-sire\">Mate all remaining dams to</label> <select id=\"all-sire\">");
  for (const SireOffer& s : v.sires) {
    h.m("<option value=\"").num(s.id).m("\"").m(s.promoted && promote == 0 ? " disabled" : "");
    h.m(">").num(s.id).m(s.promoted ? " (promoted)" : "").m("</option>");
  }
  h.m("</select> <button type=\"button\" id=\"mate-all\">Mate</button> ");
  h.m("<a href=\"#plan-summary\">Summary</a> ");
  h.m("<button type=\"submit\" id=\"submit\"").m(p.advancing ? " disabled" : "");
  h.m(">Submit matings</button></div>\n");
}

void saved_by(Html& h, const MatingsPage& p) {
  h.m("<p id=\"saved-by\">");
  if (p.view.submitted) {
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
}

}  // namespace

std::string matings_page(const MatingsPage& p) {
  const MatingsView& v = p.view;
  Html h;
  head(h, p.viewer, "Matings for year " + std::to_string(v.next_run));
  notice(h, p.notice, p.error);
  if (p.typed)
    h.m("<p class=\"error\" id=\"kept\">Nothing was saved. Your choices are kept below: correct "
        "them and submit again.</p>\n");
  if (p.conflict) conflict_section(h, v, *p.conflict);
  if (p.advancing)
    h.m("<p class=\"error\">The year is being advanced; the matings cannot be changed now.</p>");
  saved_by(h, p);
  if (!v.warnings.empty()) {
    h.m("<section id=\"warnings\"><h2>Check of your submitted matings</h2><ul>");
    for (const std::string& w : v.warnings) h.m("<li>").text(w).m("</li>");
    h.m("</ul></section>\n");
  }
  int unmated = 0;
  for (const DamRow& d : v.dams)
    if (chosen_sire(p, d) == 0) ++unmated;
  const std::int32_t promote = p.typed ? p.typed->promote : v.promote;
  h.m("<form method=\"post\" action=\"/matings\" id=\"matings\">").csrf(p.viewer);
  h.m("<input type=\"hidden\" name=\"version\" value=\"").text(p.version).m("\">");
  h.m("<input type=\"hidden\" name=\"year\" value=\"").num(v.next_run).m("\">");
  promotion_section(h, v, promote);
  summary_section(h, v);
  dams_table(h, p);
  bar(h, p, unmated, promote);
  h.m("</form>\n");
  summary_data(h, v);
  plan_section(h, p);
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

}  // namespace server
