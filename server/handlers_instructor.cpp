// The instructor's pages: the class at a glance, the advance of the year, the class dashboard,
// the course's spreadsheet for grading and the audit log.
#include <map>
#include <set>

#include "common/errors.h"
#include "dashboard/assets.h"
#include "dashboard/page.h"
#include "dashboard/spreadsheets.h"
#include "server/advance.h"
#include "server/app.h"
#include "server/class_dir.h"
#include "server/responses.h"

namespace server {
namespace fs = std::filesystem;

std::vector<OverviewRow> App::overview() {
  // Each call rebuilds everything from the store: the teams, the years grouped by directory, and
  // the herd summaries, which are cached per directory.
  const std::map<std::string, std::string> teams = store_.directories();
  const std::string fallback = fallback_text(course_fallback(store_));
  std::map<std::string, std::vector<YearRecord>> years;
  for (const YearRecord& y : store_.years("")) years[y.directory].push_back(y);
  std::map<std::string, HerdSummary> herds;
  std::map<std::string, std::string> errors;
  std::vector<OverviewRow> rows;
  for (const Account& a : store_.students()) {
    OverviewRow r;
    r.login = a.login;
    r.name = a.name;
    const auto t = teams.find(a.login);
    const std::string name = t == teams.end() ? a.login : t->second;
    if (t != teams.end()) r.team = t->second;
    r.last_login = a.last_login;
    // A team's directory is read once for all its members.
    if (!herds.count(name) && !errors.count(name)) try {
        herds[name] = herd_summary(course_.class_dir(name));
      } catch (const common::Stop& e) {
        errors[name] = e.what();
      }
    if (errors.count(name)) r.error = errors[name];
    if (herds.count(name)) r.herd = herds[name];
    // A directory with submitted decisions keeps them; otherwise the row names the course's
    // default.
    r.will_apply = r.herd.submitted ? "own decisions" : "default: " + fallback;
    // Rows hold one origin per run, keyed by run.
    for (const YearRecord& y : years[name]) r.years[y.run] = year_origin(y);
    rows.push_back(std::move(r));
  }
  return rows;
}

Response App::get_instructor(Context& c) {
  InstructorPage p;
  p.viewer = viewer(c);
  p.rows = overview();
  // The next run shown is the one in the viewer's term.
  p.next_run = p.viewer.term.run;
  p.other_herds = store_.setting(kOtherHerds).value_or("");
  p.fallback_text = fallback_text(course_fallback(store_));
  p.advancing = advancing();
  // Shows a warning while either file written by new_course is still on disk.
  p.secrets_on_disk = fs::exists(course_.root / common::kPasswordsFile) ||
                      fs::exists(course_.root / common::kLoginSlipsFile);
  return page(200, instructor_page(p));
}

Response App::post_advance(Context& c) {
  // When start() refuses, an advance is already running; the answer is 409 and no audit line is
  // written.
  if (!advance_.start()) return plain(409, "an advance is running already");
  audit(c, "advance", "started");
  return redirect("/instructor/advance");
}

namespace {

// The advance's rows: each item with its students and its decisions (the year's record once
// written; before, what will apply).
std::vector<AdvanceRow> advance_rows(const Course& course, Store& store) {
  const std::map<std::string, std::string> students = students_by_directory(store);
  const std::string fallback = fallback_text(course_fallback(store));
  std::vector<AdvanceRow> rows;
  for (const AdvanceItem& i : store.advance_items()) {
    // i.login is the item's class directory name, which is also the key of students_by_directory.
    AdvanceRow r{i, students.count(i.login) ? students.at(i.login) : "", ""};
    r.item.message = message_without_paths(i.message);
    // A written year's record wins. Before that, a run of 2 or more shows own decisions when the
    // directory has a matings file, and run 1 shows nothing.
    if (const std::optional<YearRecord> y = store.year(i.login, i.from_run))
      r.decisions = y->own ? "own decisions" : "default: " + year_origin(*y).fallback_text;
    else if (i.from_run >= 2)
      r.decisions = fs::exists(course.class_dir(i.login) / common::kMatingsFile)
                        ? "own decisions"
                        : "default: " + fallback;
    rows.push_back(std::move(r));
  }
  return rows;
}

}  // namespace

Response App::get_advance(Context& c) {
  AdvancePage p;
  p.viewer = viewer(c);
  p.rows = advance_rows(course_, store_);
  p.running = advance_.running();
  // A "text" query parameter, with any value, returns the plain-text form of the same rows.
  if (c.request.query.count("text")) return plain(200, advance_text(p));
  // The directories that will fall back to the default, those without a matings file, are listed
  // only when no advance is running or left unfinished.
  if (!p.running && !store_.advance_unfinished()) {
    const std::map<std::string, std::string> students = students_by_directory(store_);
    for (const std::string& name : class_directories(store_))
      if (!fs::exists(course_.class_dir(name) / common::kMatingsFile))
        p.next_defaults.emplace_back(name, students.count(name) ? students.at(name) : "");
    p.fallback_text = fallback_text(course_fallback(store_));
  }
  return page(200, advance_page(p));
}

Response App::get_advance_json(Context& c) {
  // The JSON form has no viewer; it holds only the rows and whether the advance is running.
  AdvancePage p;
  p.rows = advance_rows(course_, store_);
  p.running = advance_.running();
  Response r;
  r.type = c.route.type;
  r.body = advance_json(p);
  return r;
}

Response App::get_dashboard(Context& c) {
  // The page of kalvo-dashboard for every class directory, taking its script and style from
  // this site and showing the instructor's other pages above it, the students named and their
  // decisions noted; a directory that cannot be read is a row of the ranking with its reason.
  const std::map<std::string, std::string> students = students_by_directory(store_);
  std::vector<fs::path> dirs;
  std::vector<dashboard::Shown> shown;
  // dirs and shown stay aligned by index, with one entry per class directory.
  for (const std::string& name : class_directories(store_)) {
    dirs.push_back(course_.class_dir(name));
    dashboard::Shown s;
    s.names = students.count(name) ? students.at(name) : "";
    s.decisions = decisions_note(store_.years(name), s.on_default);
    shown.push_back(s);
  }
  dashboard::AssetLinks links{asset_path(dashboard::assets::kChartLibrary),
                              asset_path(dashboard::assets::kScript),
                              asset_path(dashboard::assets::kStyle)};
  for (const Link& l : navigation(Access::instructor, ranking_open(store_)))
    if (l.first != c.route.path) links.nav.push_back(l);
  const dashboard::CoursePage p = dashboard::render_course_page(dirs, &links, &shown);
  // An empty page from the renderer means no directory had a herd to draw.
  if (p.html.empty())
    return page(200, message_page(viewer(c), "Class dashboard", "No herd can be drawn yet."));
  return page(200, p.html);
}

Response App::get_export(Context& c) {
  // The course's spreadsheet: kalvo-dashboard --csv-course's lines, one per student and year,
  // with the course's columns (name, login, team, own decisions or the default, when saved).
  const std::vector<std::string> names = class_directories(store_);
  std::vector<fs::path> dirs;
  for (const std::string& name : names) dirs.push_back(course_.class_dir(name));
  const dashboard::Course read = dashboard::read_course(dirs);
  std::map<std::string, std::size_t> index;
  // Read students are matched by their directory's last path component, which is the login or the
  // team.
  for (std::size_t i = 0; i < read.students.size(); ++i)
    index[read.students[i].dir.filename().string()] = i;
  std::vector<dashboard::CourseStudent> roster;
  // Each overview row is one student, so team members each get a spreadsheet entry with their
  // shared directory's index; a student whose directory was not read is skipped.
  for (const OverviewRow& r : overview()) {
    const std::string name = r.team.empty() ? r.login : r.team;
    if (!index.count(name)) continue;
    dashboard::CourseStudent s{index[name], r.name, r.login, r.team, {}, {}};
    // One decision and one time for each run in the directory's trend; a run with no record gives
    // empty cells, and a record with time 0 gives an empty time.
    for (std::int32_t run = 1;
         run <= static_cast<std::int32_t>(read.students[index[name]].trend.size()); ++run) {
      const auto y = r.years.find(run);
      s.decisions.push_back(y == r.years.end() ? ""
                            : y->second.own    ? "own"
                                               : "default " + y->second.fallback);
      s.submitted.push_back(
          y == r.years.end() || y->second.at == 0 ? "" : local_time_text(y->second.at));
    }
    roster.push_back(std::move(s));
  }
  return attachment(c.route.type,
                    dashboard::course_csv_text(dashboard::course_csv(read.students, &roster)),
                    "course.csv");
}

Response App::get_audit(Context& c) {
  // The audit page gets the log from store_.audit_log with 1000 as its argument.
  return page(200, audit_page(viewer(c), store_.audit_log(1000)));
}

}  // namespace server
