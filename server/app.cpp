// The route table and the pipeline.
#include "server/app.h"

#include <iostream>

#include "dashboard/assets.h"
#include "server/assets.h"
#include "server/responses.h"
#include "server/secrets.h"
#include "server/term.h"

namespace server {

namespace {

constexpr const char* kText = "text/plain; charset=utf-8";
constexpr const char* kCsv = "text/csv; charset=utf-8";
constexpr const char* kScript = "text/javascript; charset=utf-8";
constexpr const char* kStyle = "text/css; charset=utf-8";
constexpr const char* kJson = "application/json";

using Handler = Response (App::*)(Context&);

// A page of `access`, linked from its audience's navigation by `nav` (nullptr: not linked);
// `type` when it answers with something else than HTML.
constexpr Route page(const char* method, const char* path, Access access, Handler handle,
                     const char* nav = nullptr, const char* type = nullptr) {
  return {method, path, access, handle, nav, Download::none, "", nullptr, type};
}

// A download of the student's, linked from her home page with `note` after its name.
constexpr Route download(const char* path, Handler handle, Download file, const char* note,
                         const char* type) {
  return {"GET", path, Access::student, handle, nullptr, file, note, nullptr, type};
}

// A page of `access` linked from its navigation only while `gate` is open.
constexpr Route gated(const char* method, const char* path, Access access, Handler handle,
                      const char* nav, Gate gate) {
  return {method, path, access, handle, nav, Download::none, "", nullptr, nullptr, gate};
}

// A built-in script or style, served to anyone as it is.
constexpr Route asset(const char* path, const std::string_view& text, const char* type) {
  return {"GET", path, Access::anyone, &App::get_static, nullptr, Download::none, "", &text, type};
}

// Every page of the server. The navigation and the downloads follow the table's order.
const Route kRoutes[] = {
    page("GET", "/login", Access::anyone, &App::get_login),
    page("POST", "/login", Access::anyone, &App::post_login),
    page("POST", "/logout", Access::anyone, &App::post_logout),
    page("POST", "/logout/everywhere", Access::anyone, &App::post_logout_everywhere),
    // The student's pages: her own class directory (her team's).
    page("GET", "/", Access::student, &App::get_home, "Herd"),
    page("GET", "/matings", Access::student, &App::get_matings, "Matings"),
    page("POST", "/matings", Access::student, &App::post_matings),
    page("POST", "/matings/plan", Access::student, &App::post_plan),
    page("GET", "/years", Access::student, &App::get_years, "Years"),
    page("GET", "/years/file", Access::student, &App::get_year_file),
    gated("GET", "/ranking", Access::student, &App::get_ranking, "Ranking", Gate::ranking),
    download("/files/herd-report", &App::get_file, Download::herd_report, "herd report", kText),
    download("/files/sires-report", &App::get_file, Download::sires_report, "sires report", kText),
    download("/files/cows", &App::get_file, Download::cows, "", kCsv),
    download("/matings/plan.csv", &App::get_plan, Download::plan, "the matings as chosen now",
             kCsv),
    // The instructor's pages: the whole course.
    page("GET", "/instructor", Access::instructor, &App::get_instructor, "Overview"),
    page("GET", "/instructor/term", Access::instructor, &App::get_term, "Term"),
    page("POST", "/instructor/deadline", Access::instructor, &App::post_deadline),
    page("POST", "/instructor/settings", Access::instructor, &App::post_settings),
    page("POST", "/instructor/announcement", Access::instructor, &App::post_announcement),
    page("GET", "/instructor/advance", Access::instructor, &App::get_advance, "Advance"),
    page("POST", "/instructor/advance", Access::instructor, &App::post_advance),
    page("GET", "/instructor/advance.json", Access::instructor, &App::get_advance_json, nullptr,
         kJson),
    page("GET", "/instructor/dashboard", Access::instructor, &App::get_dashboard, "Dashboard"),
    page("GET", "/instructor/students", Access::instructor, &App::get_students, "Students"),
    page("GET", "/instructor/student", Access::instructor, &App::get_student),
    page("GET", "/instructor/years/file", Access::instructor, &App::get_student_year_file),
    page("POST", "/instructor/password", Access::instructor, &App::post_password),
    page("POST", "/instructor/student", Access::instructor, &App::post_student),
    page("GET", "/instructor/audit", Access::instructor, &App::get_audit, "Audit log"),
    page("GET", "/instructor/export.csv", Access::instructor, &App::get_export, "Course CSV", kCsv),
    // The built-in script and style of the pages, and the dashboard's.
    asset("/static/kalvo.js", assets::kScript, kScript),
    asset("/static/kalvo.css", assets::kStyle, kStyle),
    asset("/static/d3.js", dashboard::assets::kChartLibrary, kScript),
    asset("/static/dashboard.js", dashboard::assets::kScript, kScript),
    asset("/static/dashboard.css", dashboard::assets::kStyle, kStyle),
};

}  // namespace

std::span<const Route> routes() {
  return kRoutes;
}

const char* access_name(Access access) {
  switch (access) {
    case Access::anyone:
      return "anyone";
    case Access::student:
      return "student";
    case Access::instructor:
      return "instructor";
  }
  return "";
}

std::vector<Link> navigation(Access access, bool ranking_open) {
  std::vector<Link> links;
  for (const Route& r : kRoutes)
    if (r.access == access && r.nav != nullptr && (r.gate == Gate::none || ranking_open))
      links.emplace_back(r.path, r.nav);
  return links;
}

std::string asset_path(const std::string_view& asset) {
  for (const Route& r : kRoutes)
    if (r.asset == &asset) return r.path;
  return "";
}

App::App(Course course, Store& store, Advance& advance, ServeOptions options)
    : course_(std::move(course)), store_(store), advance_(advance), options_(options) {}

Response App::serve(Request& request) {
  Response r = [&]() -> Response {
    // 1. Limits: the body's size, then a known route and method.
    if (request.too_large) return plain(413, "the request is larger than 1 MB");
    if (request.odd_query) return plain(400, "a query argument is given twice");
    const Route* route = nullptr;
    bool path_known = false;
    for (const Route& x : kRoutes)
      if (request.path == x.path) {
        path_known = true;
        if (request.method == x.method) route = &x;
      }
    if (route == nullptr)
      return path_known ? plain(405, "method not allowed") : plain(404, "no such page");
    Context c{request, *route, request.address, std::nullopt, "", {}, options_.secure_cookies};
    if (options_.behind_proxy) {
      // The proxy appends the address it was reached from: the last entry is the one to trust.
      const std::string last = last_forwarded_address(request.forwarded_for);
      if (!last.empty()) c.address = last;
      if (request.forwarded_proto == "https") c.secure = true;
    }
    return pipeline(c);
  }();
  // 6. Security headers on every answer. Text was escaped as the page was rendered.
  r.headers.emplace_back("Content-Security-Policy",
                         "default-src 'self'; script-src 'self'; style-src 'self'; "
                         "img-src 'self' data:; object-src 'none'; base-uri 'none'; "
                         "form-action 'self'; frame-ancestors 'none'");
  r.headers.emplace_back("X-Content-Type-Options", "nosniff");
  r.headers.emplace_back("Referrer-Policy", "same-origin");
  r.headers.emplace_back("X-Frame-Options", "DENY");
  if (request.path.rfind("/static/", 0) != 0) r.headers.emplace_back("Cache-Control", "no-store");
  return r;
}

Response App::pipeline(Context& c) {
  const Route& route = c.route;
  const Request& request = c.request;
  // 2. Authenticate.
  c.session = authenticate(c);
  // 3. Authorise: students reach their own pages, the instructor the instructor's.
  if (route.access != Access::anyone) {
    if (!c.session)
      return request.method == "GET" ? redirect("/login") : plain(403, "log in first");
    if (route.access == Access::instructor && !c.session->instructor) {
      audit(c, "refused", std::string(route.method) + " " + route.path);
      return plain(403, "for the instructor only");
    }
    if (route.access == Access::student && c.session->instructor)
      return request.method == "GET" ? redirect("/instructor") : plain(403, "for students only");
  }
  // 4. Every POST carries the form's CSRF token: the session's, or before login the one of
  // the login cookie.
  if (request.method == "POST") {
    auto form = form_fields(request.content_type, request.body);
    if (!form) return plain(400, "the form cannot be read");
    c.form = std::move(*form);
    const std::string given = c.form.count("csrf") ? c.form["csrf"] : "";
    const std::string expected =
        c.session ? c.session->csrf : cookie_value(request.cookie, kLoginCookie);
    if (!same_secret(given, expected)) {
      audit(c, "refused", std::string("no valid CSRF token: ") + route.path);
      return plain(403, "the form has expired; load the page again");
    }
  }
  // 5. Handle. A class directory that cannot be read is the server's failure, not the
  // client's: it is logged for the instructor and answered without detail.
  try {
    return (this->*route.handle)(c);
  } catch (const std::exception& e) {
    std::cerr << "kalvo-server: " << request.method << " " << request.path << ": " << e.what()
              << "\n";
    return plain(500, "the page cannot be made now; the instructor is told");
  }
}

std::optional<Session> App::authenticate(Context& c) {
  const std::string token = cookie_value(c.request.cookie, kSessionCookie);
  if (!is_token(token)) return std::nullopt;
  c.token_hash = token_hash(token);
  std::optional<Session> s = store_.session(c.token_hash);
  if (!s) return std::nullopt;
  const std::int64_t t = now();
  if (t - s->seen > options_.idle_seconds || t - s->created > options_.absolute_seconds) {
    store_.end_session(c.token_hash);
    return std::nullopt;
  }
  if (t - s->seen > 60) store_.touch_session(c.token_hash, t);
  return s;
}

Viewer App::viewer(const Context& c) {
  Viewer v;
  if (!c.session) return v;
  v.login = c.session->login;
  v.instructor = c.session->instructor;
  v.csrf = c.session->csrf;
  if (auto a = store_.account(v.login)) v.name = a->name;
  v.nav = navigation(v.instructor ? Access::instructor : Access::student, ranking_open(store_));
  // The term: the deadline of the decisions being made now, and that year's announcements.
  v.term.run = v.instructor ? course_next_run(course_, store_)
                            : runs_done(course_.class_dir(directory_of(store_, v.login))) + 1;
  if (const std::optional<Deadline> d = store_.deadline(v.term.run); d && d->open)
    v.term.deadline = d->at;
  v.term.now = now();
  v.term.announcements = store_.announcements(v.term.run);
  return v;
}

void App::audit(const Context& c, const std::string& action, const std::string& detail) {
  store_.audit(now(), c.session ? c.session->login : "", c.address, action, detail);
}

bool App::advancing() {
  return advance_.running() || store_.advance_unfinished();
}

}  // namespace server
