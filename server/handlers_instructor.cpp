// The instructor's pages: the class at a glance, the advance of the year, the class dashboard,
// the export, the audit log, and the forms that reset a password and add a student.
#include "common/errors.h"
#include "dashboard/assets.h"
#include "dashboard/page.h"
#include "server/app.h"
#include "server/class_dir.h"
#include "server/responses.h"

namespace server {
namespace fs = std::filesystem;

std::vector<OverviewRow> App::overview() {
  std::vector<OverviewRow> rows;
  for (const Account& a : store_.students()) {
    OverviewRow r;
    r.login = a.login;
    r.name = a.name;
    r.last_login = a.last_login;
    try {
      r.herd = herd_summary(course_.class_dir(a.login));
    } catch (const common::Stop& e) {
      r.error = e.what();
    }
    rows.push_back(std::move(r));
  }
  return rows;
}

Response App::get_instructor(Context& c) {
  InstructorPage p;
  p.viewer = viewer(c);
  p.rows = overview();
  p.other_herds = store_.setting(kOtherHerds).value_or("");
  p.advancing = advancing();
  return page(200, instructor_page(p));
}

Response App::post_advance(Context& c) {
  if (!advance_.start())
    return plain(409, "an advance of the year, or the addition of a student, is under way");
  audit(c, "advance", "started");
  return redirect("/instructor/advance");
}

Response App::get_advance(Context& c) {
  AdvancePage p;
  p.viewer = viewer(c);
  p.items = store_.advance_items();
  p.running = advance_.running();
  if (c.request.query.count("text")) return plain(200, advance_text(p));
  return page(200, advance_page(p));
}

Response App::get_dashboard(Context& c) {
  // The page of kalvo-dashboard for every class directory, taking its script and style from
  // this site and showing the instructor's other pages above it; a directory that cannot be
  // read is a row of the ranking with its reason.
  std::vector<fs::path> dirs;
  for (const Account& a : store_.students()) dirs.push_back(course_.class_dir(a.login));
  dashboard::AssetLinks links{asset_path(dashboard::assets::kChartLibrary),
                              asset_path(dashboard::assets::kScript),
                              asset_path(dashboard::assets::kStyle)};
  for (const Link& l : navigation(Access::instructor))
    if (l.first != c.route.path) links.nav.push_back(l);
  const dashboard::CoursePage p = dashboard::render_course_page(dirs, &links);
  if (p.html.empty())
    return page(200, message_page(viewer(c), "Class dashboard", "No herd can be drawn yet."));
  return page(200, p.html);
}

Response App::get_export(Context& c) {
  return attachment(c.route.type, class_csv(overview()), "class.csv");
}

Response App::get_audit(Context& c) {
  return page(200, audit_page(viewer(c), store_.audit_log(1000), store_.refusal_counts(1000)));
}

Response App::post_password(Context& c) {
  const std::string login = c.form["login"];
  if (!valid_login(login) || login == kInstructor || !store_.account(login))
    return page(400, message_page(viewer(c), "Reset a password", "No such student."));
  const std::string password = reset_password(store_, login);
  audit(c, "password reset", login);
  return page(200, message_page(viewer(c), "Reset a password",
                                "The new password of " + login + " is " + password));
}

Response App::post_student(Context& c) {
  RosterLine s{c.form["login"], c.form["name"]};
  try {
    const std::string password = add_student(course_, store_, s);
    audit(c, "student added", s.login);
    return page(200, message_page(viewer(c), "Add a student",
                                  "Student " + s.login + " added; the password is " + password));
  } catch (const common::FileFault&) {
    throw;  // the storage's fault: 503
  } catch (const common::Stop& e) {
    return page(400, message_page(viewer(c), "Add a student", e.what()));
  }
}

}  // namespace server
