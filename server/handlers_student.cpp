// The student's pages: her herd at a glance with its reports and downloads, and the matings,
// chosen on the page or uploaded as a plan. Every handler works on her own class directory
// only; nothing of the request names a file.
#include <set>
#include <tuple>

#include "common/errors.h"
#include "common/file_names.h"
#include "common/plan_file.h"
#include "dashboard/class_data.h"
#include "dashboard/page.h"
#include "server/app.h"
#include "server/class_dir.h"
#include "server/matings_view.h"
#include "server/responses.h"
#include "server/submission.h"

namespace server {
namespace fs = std::filesystem;

namespace {

// The name of a download of the class directory `dir`.
std::string download_name(const fs::path& dir, Download d) {
  // Each download kind maps to a fixed name. The two reports take the file name of the path that
  // herd_report or sires_report builds for `dir`, and the cows and plan files take constants of
  // common/file_names. Download::none, and any value the switch does not list, fall through to the
  // empty name.
  switch (d) {
    case Download::herd_report:
      return herd_report(dir).filename().string();
    case Download::sires_report:
      return sires_report(dir).filename().string();
    case Download::cows:
      return common::kCowsCsvFile;
    case Download::plan:
      return common::kPlanFile;
    case Download::none:
      break;
  }
  return "";
}

}  // namespace

// The store maps the session's login to a class directory, and every handler of this file gets its
// directory here. c.session is dereferenced without a check, so these handlers must only be
// reached with a session.
std::string App::directory(const Context& c) {
  return directory_of(store_, c.session->login);
}

Response App::get_home(Context& c) {
  const std::string name = directory(c);
  const fs::path dir = course_.class_dir(name);
  HomePage p;
  p.viewer = viewer(c);
  p.herd = herd_summary(dir);
  if (const std::optional<YearRecord> y = store_.year(name, p.herd.year))
    p.last_year = year_origin(*y);
  p.will_apply = fallback_text(course_fallback(store_));
  // dump(-1, ' ', true) writes the JSON on one line with non-ASCII characters escaped, so the page
  // can embed it as plain ASCII.
  p.figures_json = dashboard::figures({dashboard::read_class(dir)}).dump(-1, ' ', true);
  p.herd_tables = report_tables(read_whole(herd_report(dir)));
  p.sire_tables = report_tables(read_whole(sires_report(dir)));
  // The download links come from the route table rather than a list here. Each route with a
  // download kind adds its path, this directory's file name for it and its note, so a new download
  // route appears on the home page without a change here.
  for (const Route& r : routes())
    if (r.download != Download::none)
      p.downloads.push_back({r.path, download_name(dir, r.download), r.note});
  return page(200, home_page(p));
}

Response App::get_file(Context& c) {
  // The route names the file; nothing of the request does.
  const fs::path dir = course_.class_dir(directory(c));
  // The file name depends only on the route's download kind and the directory. For Download::none
  // it is empty, and `dir` alone is read.
  const std::string name = download_name(dir, c.route.download);
  return attachment(c.route.type, read_whole(dir / name), name);
}

// The page is rebuilt from the directory and the store on every answer: a plain view, a success
// notice, an error or a save conflict. Only `status`, the notice, the error and the conflict come
// from the caller.
Response App::matings_answer(Context& c, int status, const std::string& notice,
                             const std::string& error,
                             const std::optional<SaveConflict>& conflict) {
  const std::string name = directory(c);
  const fs::path dir = course_.class_dir(name);
  MatingsPage p;
  p.viewer = viewer(c);
  p.view = matings_view(dir);
  // The page carries this version, and the form sends it back as "version". save_guard compares it
  // with the directory's version at the time of the save.
  p.version = decisions_version(dir);
  // The last save is looked up only when the view says the decisions were submitted, and only for
  // the next run.
  if (p.view.submitted) p.last_save = store_.last_save(name, p.view.next_run);
  p.fallback_text = fallback_text(course_fallback(store_));
  p.notice = notice;
  p.error = error;
  p.conflict = conflict;
  p.advancing = advancing();
  return page(status, matings_page(p));
}

// The guard's two closures capture `this`, the directory, the name, the sent version and the login
// by value, never `c`. They hold nothing of the request that could dangle after the handler
// returns.
SaveGuard App::save_guard(const Context& c, const std::string& name, std::int32_t next_run) {
  const fs::path dir = course_.class_dir(name);
  // A page that says which version of the decisions it showed is refused when they changed
  // since (a teammate saved); a script that sends no version saves as before.
  const auto v = c.form.find("version");
  const std::optional<std::string> version =
      v == c.form.end() ? std::nullopt : std::optional<std::string>(v->second);
  SaveGuard g;
  g.check = [this, dir, version] {
    // Advancing is checked again here, inside the save, because the year may start advancing after
    // the handler's own early check.
    if (advancing()) throw SaveRefused{409, "The year is being advanced; nothing was changed."};
    if (version && *version != decisions_version(dir))
      throw SaveRefused{409, "Someone saved the matings after you loaded the page.", true};
  };
  // The recorded version is the directory's version at the moment `record` runs.
  g.record = [this, dir, name, next_run, login = c.session->login] {
    store_.add_save({name, next_run, login, now(), decisions_version(dir)});
  };
  return g;
}

Response App::refused_save(Context& c, const SaveRefused& r, const Choices& sent,
                           std::int32_t next_run) {
  // Only a refusal marked as a conflict, the third field of SaveRefused, gets the side-by-side
  // view. Any other refusal becomes a plain error with the refusal's status.
  if (!r.conflict) return matings_answer(c, r.status, "", r.why);
  const std::string name = directory(c);
  SaveConflict k;
  k.sent = sent;
  k.saved = read_submitted(course_.class_dir(name));
  // When no save is recorded for this run, the conflict's login and time keep their default
  // values.
  if (const std::optional<Save> s = store_.last_save(name, next_run))
    std::tie(k.login, k.at) = std::pair{s->login, s->at};
  audit(c, "save refused", "the decisions changed since the page was loaded");
  return matings_answer(c, r.status, "", r.why, k);
}

Response App::get_matings(Context& c) {
  return matings_answer(c, 200, c.request.query.count("saved") ? "Your matings are saved." : "",
                        "");
}

Response App::post_matings(Context& c) {
  // This early refusal saves reading the directory; the guard's `check` repeats the test at the
  // time of writing.
  if (advancing())
    return matings_answer(c, 409, "", "The year is being advanced; nothing was changed.");
  const std::string name = directory(c);
  const fs::path dir = course_.class_dir(name);
  const MatingsView view = matings_view(dir);
  std::set<std::int32_t> dams, sires, yearlings;
  for (const DamRow& d : view.dams) dams.insert(d.id);
  // Sires marked promoted stay out of the allowed set. The promoted bull can still be chosen, but
  // only through the exception after the loop.
  for (const SireOffer& s : view.sires)
    if (!s.promoted) sires.insert(s.id);
  for (const YearlingRow& y : view.yearlings) yearlings.insert(y.id);
  Choices choices;
  // Every field is checked against the directory's lists before anything is written.
  for (const auto& [field, value] : c.form) {
    // csrf and version are not matings. The version is read by save_guard, straight from c.form.
    if (field == "csrf" || field == "version") continue;
    // An empty promote field means no promotion. A non-empty one must parse as an ID of one of the
    // herd's yearlings, and if several are sent, the last one wins.
    if (field == "promote") {
      if (value.empty()) continue;
      const auto y = id_value(value);
      if (!y || yearlings.count(*y) == 0)
        return matings_answer(c, 400, "", "The bull to promote is not a yearling of your herd.");
      choices.promote = *y;
      continue;
    }
    // rfind(..., 0) tests for the prefix. The rest is the dam's ID: "sire-1042" names dam 1042.
    if (field.rfind("sire-", 0) != 0)
      return matings_answer(c, 400, "", "The form holds a field it should not.");
    const auto dam = id_value(field.substr(5));
    if (!dam || dams.count(*dam) == 0)
      return matings_answer(c, 400, "", "A dam of the form is not a dam of your herd.");
    // An empty choice leaves the dam out of sire_of, so she counts as unmated.
    if (value.empty()) continue;
    const auto sire = id_value(value);
    if (!sire) return matings_answer(c, 400, "", "A sire of the form is not an AI sire on offer.");
    choices.sire_of[*dam] = *sire;
  }
  // Sires are checked only after the whole form is read, because the exception for the promoted
  // bull depends on the promote field, which may come after the sire fields. Example: a sire equal
  // to promoted_id with no promotion sent is refused with "unless the yearling is promoted."
  for (const auto& [dam, sire] : choices.sire_of)
    if (sires.count(sire) == 0 && !(choices.promote != 0 && sire == view.promoted_id))
      return matings_answer(
          c, 400, "",
          "Sire " + std::to_string(sire) + " is not an AI sire on offer" +
              (sire == view.promoted_id ? " unless the yearling is promoted." : "."));
  try {
    submit_choices(dir, view, choices, save_guard(c, name, view.next_run));
  } catch (const SaveRefused& r) {
    return refused_save(c, r, choices, view.next_run);
  } catch (const common::Stop& e) {
    return matings_answer(c, 400, "", e.what());
  }
  // Every key of sire_of passed the dams check, so `mated` never exceeds view.dams.size(), and the
  // unsigned subtraction cannot wrap. With 30 dams and 25 nonzero sires, the audit reads "25
  // matings, 5 unmated".
  int mated = 0;
  for (const auto& [dam, sire] : choices.sire_of) mated += sire != 0;
  audit(c, "submission",
        std::to_string(mated) + " matings, " + std::to_string(view.dams.size() - mated) +
            " unmated, promotion " +
            (choices.promote ? std::to_string(choices.promote) : std::string("none")) +
            ", for run " + std::to_string(view.next_run) + ", class directory " + name);
  // The redirect turns the POST into a GET, and "saved" makes get_matings show the saved notice.
  return redirect("/matings?saved=1");
}

Response App::post_plan(Context& c) {
  if (advancing())
    return matings_answer(c, 409, "", "The year is being advanced; nothing was changed.");
  const std::string name = directory(c);
  const fs::path dir = course_.class_dir(name);
  const MatingsView view = matings_view(dir);
  std::int32_t promote = 0;
  if (!c.form["promote"].empty()) {
    const auto y = id_value(c.form["promote"]);
    bool known = false;
    // `known` becomes true only when the value parsed and matches a yearling, so `y` holds a value
    // when it is dereferenced below.
    for (const YearlingRow& r : view.yearlings) known = known || (y && r.id == *y);
    if (!known)
      return matings_answer(c, 400, "", "The bull to promote is not a yearling of your herd.");
    promote = *y;
  }
  // A missing plan field is refused here. An empty one goes on to submit_plan.
  if (c.form.count("plan") == 0)
    return matings_answer(c, 400, "", "No " + std::string(common::kPlanFile) + " was sent.");
  try {
    submit_plan(dir, c.form["plan"], promote, view.next_run, save_guard(c, name, view.next_run));
  } catch (const SaveRefused& r) {
    // The plan's matings as far as they read as IDs, to be shown beside the saved ones.
    Choices sent;
    sent.promote = promote;
    for (const common::PlanRow& row : common::plan_rows(c.form["plan"], common::kPlanFile)) {
      const auto dam = id_value(row.cow), sire = id_value(row.sire);
      // Rows whose cow does not read as an ID are left out; a sire that does not read as one is
      // shown as 0.
      if (dam) sent.sire_of[*dam] = sire.value_or(0);
    }
    return refused_save(c, r, sent, view.next_run);
  } catch (const common::Stop& e) {
    return matings_answer(c, 400, "", e.what());
  }
  // The plan is not parsed here, so the audit records its size in bytes rather than counts of
  // matings.
  audit(c, "submission",
        std::string(common::kPlanFile) + " of " + std::to_string(c.form["plan"].size()) +
            " bytes, promotion " + (promote ? std::to_string(promote) : std::string("none")) +
            ", for run " + std::to_string(view.next_run) + ", class directory " + name);
  return redirect("/matings?saved=1");
}

// Each dam's current choice, including dams with none, is written out as a plan under the plan
// download's name, in the form post_plan accepts back.
Response App::get_plan(Context& c) {
  const fs::path dir = course_.class_dir(directory(c));
  const MatingsView view = matings_view(dir);
  Choices choices;
  for (const DamRow& d : view.dams) choices.sire_of[d.id] = d.chosen;
  return attachment(c.route.type, plan_csv(view, choices), download_name(dir, c.route.download));
}

}  // namespace server
