// The request pipeline of kalvo-server and its handlers. Every request passes the same steps,
// in App::serve: limit (body size, route and method), authenticate (the session cookie),
// authorise (the route's access), check the CSRF token (every POST), handle, and the answer's
// security headers; what changes something is written to the audit log by its handler. The
// route table and the pipeline are in app.cpp; the handlers, grouped by audience, in
// handlers_login.cpp, handlers_student.cpp, handlers_instructor.cpp, handlers_term.cpp (the
// calendar, the settings and the ranking), handlers_years.cpp (the years kept, for both
// sides), handlers_accounts.cpp and handlers_static.cpp.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "server/advance.h"
#include "server/course.h"
#include "server/http.h"
#include "server/pages.h"
#include "server/request_parsing.h"
#include "server/routes.h"
#include "server/store.h"

namespace server {

// The session cookie, and the login page's cookie that carries the CSRF token before login.
inline constexpr const char* kSessionCookie = "kalvo_session";
inline constexpr const char* kLoginCookie = "kalvo_login";

struct ServeOptions {
  // Behind a reverse proxy: the client's address is the last X-Forwarded-For entry, and the
  // cookies are Secure when X-Forwarded-Proto is https.
  bool behind_proxy = false;
  bool secure_cookies = false;  // Secure cookies always (the server is reached by TLS only)
  std::int64_t idle_seconds = 2 * 3600;
  std::int64_t absolute_seconds = 12 * 3600;
};

// A request's state through the pipeline.
struct Context {
  Request& request;
  const Route& route;
  std::string address;
  std::optional<Session> session;
  std::string token_hash;
  Form form;            // the urlencoded or multipart fields of a POST
  bool secure = false;  // cookies get the Secure attribute
};

class App {
 public:
  App(Course course, Store& store, Advance& advance, ServeOptions options);
  Response serve(Request& request);

  // handlers_login.cpp
  Response get_login(Context& c);
  Response post_login(Context& c);
  Response post_logout(Context& c);
  // handlers_student.cpp
  Response get_home(Context& c);
  Response get_file(Context& c);
  Response get_matings(Context& c);
  Response post_matings(Context& c);
  Response post_plan(Context& c);
  Response get_plan(Context& c);
  // handlers_instructor.cpp
  Response get_instructor(Context& c);
  Response post_advance(Context& c);
  Response get_advance(Context& c);
  Response get_advance_json(Context& c);
  Response get_dashboard(Context& c);
  Response get_export(Context& c);
  Response get_audit(Context& c);
  // handlers_term.cpp
  Response get_term(Context& c);
  Response post_deadline(Context& c);
  Response post_settings(Context& c);
  Response post_announcement(Context& c);
  Response get_ranking(Context& c);
  // handlers_years.cpp
  Response get_years(Context& c);
  Response get_year_file(Context& c);
  Response get_student(Context& c);
  Response get_student_year_file(Context& c);
  // handlers_accounts.cpp
  Response post_logout_everywhere(Context& c);
  Response get_students(Context& c);
  Response post_password(Context& c);
  Response post_student(Context& c);
  // handlers_static.cpp
  Response get_static(Context& c);

 private:
  Course course_;
  Store& store_;
  Advance& advance_;
  ServeOptions options_;

  Response pipeline(Context& c);
  std::optional<Session> authenticate(Context& c);
  Viewer viewer(const Context& c);
  void audit(const Context& c, const std::string& action, const std::string& detail);
  // The year is being advanced: no submission now.
  bool advancing();

  // The class directory of the session's student (her team's).
  std::string directory(const Context& c);
  Response matings_answer(Context& c, int status, const std::string& notice,
                          const std::string& error,
                          const std::optional<SaveConflict>& conflict = std::nullopt);
  // What guards a student's save: no advance running, and no save since her page was made.
  SaveGuard save_guard(const Context& c, const std::string& directory, std::int32_t next_run);
  // The answer to a save its guard refused: for a conflict, both versions.
  Response refused_save(Context& c, const SaveRefused& r, const Choices& sent,
                        std::int32_t next_run);
  std::vector<OverviewRow> overview();
  // The years kept of `directory`, their files linked at `file_path` (with `query` before the
  // year's arguments).
  std::vector<KeptYear> kept_years(const std::string& directory, const std::string& file_path,
                                   const std::string& query);
  Response year_file(const std::string& directory, const Context& c);
  Response term_answer(Context& c, int status, const std::string& notice, const std::string& error);
  Response students_answer(Context& c, int status, const std::string& confirm,
                           const RosterLine& pending, const std::string& error);
};

}  // namespace server
