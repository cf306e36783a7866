// The request pipeline of kalvo-server and its handlers. Every request passes the same steps,
// in App::serve: limit (body size, route and method), authenticate (the session cookie),
// authorise (the route's role), check the CSRF token (every POST), handle, and the answer's
// security headers; what changes something is written to the audit log by its handler.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "server/course.h"
#include "server/http.h"
#include "server/pages.h"
#include "server/store.h"

namespace server {

struct ServeOptions {
  // Behind a reverse proxy: the client's address is the last X-Forwarded-For entry, and the
  // cookies are Secure when X-Forwarded-Proto is https.
  bool behind_proxy = false;
  bool secure_cookies = false;  // Secure cookies always (the server is reached by TLS only)
  std::int64_t idle_seconds = 2 * 3600;
  std::int64_t absolute_seconds = 12 * 3600;
};

class App {
 public:
  App(Course course, Store& store, Advance& advance, ServeOptions options);
  Response serve(Request& request);

  // A request's state through the pipeline.
  struct Context {
    Request& request;
    std::string address;
    std::optional<Session> session;
    std::string token_hash;
    std::map<std::string, std::string> form;  // the urlencoded or multipart fields
    bool secure = false;                      // cookies get the Secure attribute
  };
  enum class Access { anyone, student, instructor };
  struct Route {
    const char* method;
    const char* path;
    Access access;
    Response (App::*handle)(Context&);
  };

 private:
  Course course_;
  Store& store_;
  Advance& advance_;
  ServeOptions options_;

  std::optional<Session> authenticate(Context& c);
  Viewer viewer(const Context& c);
  void audit(const Context& c, const std::string& action, const std::string& detail);

  Response get_login(Context& c);
  Response post_login(Context& c);
  Response post_logout(Context& c);
  Response get_home(Context& c);
  Response get_file(Context& c);
  Response get_matings(Context& c);
  Response post_matings(Context& c);
  Response post_plan(Context& c);
  Response get_plan(Context& c);
  Response get_instructor(Context& c);
  Response post_advance(Context& c);
  Response get_advance(Context& c);
  Response get_dashboard(Context& c);
  Response get_export(Context& c);
  Response get_audit(Context& c);
  Response post_password(Context& c);
  Response post_student(Context& c);
  Response get_static(Context& c);

  Response matings_answer(Context& c, int status, const std::string& notice,
                          const std::string& error);
  std::vector<OverviewRow> overview();

 public:
  static const Route kRoutes[];
};

}  // namespace server
