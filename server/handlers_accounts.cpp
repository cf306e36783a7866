// The accounts: logging out of every session, the instructor's list of students, a password
// reset and a student added, each after a confirmation and answered with a login slip that
// shows the password once; no password is kept anywhere in clear text.
#include <set>

#include "common/errors.h"
#include "server/app.h"
#include "server/responses.h"

namespace server {

Response App::post_logout_everywhere(Context& c) {
  // Without a session there is nothing to end, so the request just goes to the login page.
  if (!c.session) return redirect("/login");
  // Ends every session of the user, not only this browser's.
  store_.end_sessions_of(c.session->login);
  audit(c, "logout everywhere", "");
  Response r = redirect("/login");
  // The session cookie is overwritten with an empty value so this browser drops it too.
  r.headers.emplace_back("Set-Cookie", cookie(kSessionCookie, "", "/", 0, c.secure));
  return r;
}

Response App::students_answer(Context& c, int status, const std::string& confirm,
                              const RosterLine& pending, const std::string& error) {
  StudentsPage p;
  p.viewer = viewer(c);
  // The teams offered on the page are the overview's distinct teams, sorted by the std::set.
  p.rows = overview();
  std::set<std::string> teams;
  for (const OverviewRow& r : p.rows)
    if (!r.team.empty()) teams.insert(r.team);
  p.teams.assign(teams.begin(), teams.end());
  p.confirm = confirm;
  p.pending = pending;
  p.error = error;
  return page(status, students_page(p));
}

Response App::get_students(Context& c) {
  return students_answer(c, 200, "", {}, "");
}

Response App::post_password(Context& c) {
  const std::string login = c.form["login"];
  // An invalid login is never looked up; an unknown login and the instructor's both get the answer
  // "No such student."
  const std::optional<Account> a = valid_login(login) ? store_.account(login) : std::nullopt;
  if (!a || a->instructor) return students_answer(c, 400, "", {}, "No such student.");
  // The first post only asks for confirmation; the password changes only when the form comes back
  // with confirm=yes.
  if (c.form["confirm"] != "yes")
    return students_answer(c, 200, "password", {login, a->name, ""}, "");
  const std::string password = reset_password(store_, login);
  audit(c, "password reset", login);
  return page(200,
              slips_page(viewer(c), "New password",
                         {{login, a->name,
                           directory_of(store_, login) == login ? "" : directory_of(store_, login),
                           password}}));
}

Response App::post_student(Context& c) {
  const RosterLine s{c.form["login"], c.form["name"], c.form["team"]};
  if (c.form["confirm"] != "yes") {
    // The first step checks only the login; the name and team are checked by add_student on
    // confirmation, and any Stop it raises is shown with status 400.
    if (!valid_login(s.login) || store_.account(s.login))
      return students_answer(c, 400, "", {},
                             "The login is not 1 to 32 of a-z, 0-9, _ and -, or is taken.");
    return students_answer(c, 200, "student", s, "");
  }
  try {
    const std::string password = add_student(course_, store_, s);
    audit(c, "student added", s.login + (s.team.empty() ? "" : " in team " + s.team));
    return page(200, slips_page(viewer(c), "New student", {{s.login, s.name, s.team, password}}));
  } catch (const common::Stop& e) {
    return students_answer(c, 400, "", {}, e.what());
  }
}

}  // namespace server
