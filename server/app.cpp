// The pipeline and the pages' handlers.
#include "server/app.h"

#include <chrono>
#include <iostream>
#include <set>

#include "common/errors.h"
#include "common/file_names.h"
#include "dashboard/assets.h"
#include "dashboard/class_data.h"
#include "dashboard/page.h"
#include "server/assets.h"
#include "server/herd.h"
#include "server/secrets.h"

namespace server {
namespace fs = std::filesystem;

namespace {

constexpr const char* kSessionCookie = "kalvo_session";
constexpr const char* kLoginCookie = "kalvo_login";
// Failed logins in a row before the next attempt must wait; the wait doubles with each further
// failure, up to kMaxWait. An address's count is forgotten after kForget quiet seconds.
constexpr int kFreeFailures = 5;
// An address may be shared by a class (one network's gateway): it is given more.
constexpr int kFreeAddressFailures = 20;
constexpr std::int64_t kMaxWait = 300;
constexpr std::int64_t kForget = 900;

std::int64_t now() {
  return std::chrono::duration_cast<std::chrono::seconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

int hex(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// %XX and '+' decoded; nullopt for a malformed escape.
std::optional<std::string> url_decoded(std::string_view s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '+') {
      out += ' ';
    } else if (s[i] == '%') {
      if (i + 2 >= s.size() || hex(s[i + 1]) < 0 || hex(s[i + 2]) < 0) return std::nullopt;
      out += static_cast<char>(hex(s[i + 1]) * 16 + hex(s[i + 2]));
      i += 2;
    } else {
      out += s[i];
    }
  }
  return out;
}

// The fields of an urlencoded body; nullopt when malformed or a field is given twice.
std::optional<std::map<std::string, std::string>> urlencoded(const std::string& body) {
  std::map<std::string, std::string> out;
  std::size_t start = 0;
  while (start <= body.size()) {
    std::size_t end = body.find('&', start);
    if (end == std::string::npos) end = body.size();
    const std::string_view pair(body.data() + start, end - start);
    if (!pair.empty()) {
      const std::size_t eq = pair.find('=');
      auto k = url_decoded(pair.substr(0, eq));
      auto v = url_decoded(eq == std::string_view::npos ? "" : pair.substr(eq + 1));
      if (!k || !v || !out.emplace(*k, *v).second) return std::nullopt;
    }
    start = end + 1;
  }
  return out;
}

// The fields of a multipart/form-data body (a file's content as its field's value).
std::optional<std::map<std::string, std::string>> multipart(const std::string& type,
                                                            const std::string& body) {
  const std::size_t b = type.find("boundary=");
  if (b == std::string::npos) return std::nullopt;
  std::string boundary = type.substr(b + 9);
  if (const std::size_t semi = boundary.find(';'); semi != std::string::npos) boundary.resize(semi);
  if (boundary.size() >= 2 && boundary.front() == '"' && boundary.back() == '"')
    boundary = boundary.substr(1, boundary.size() - 2);
  if (boundary.empty() || boundary.size() > 70) return std::nullopt;
  const std::string delimiter = "--" + boundary;
  std::map<std::string, std::string> out;
  std::size_t at = body.find(delimiter);
  if (at == std::string::npos) return std::nullopt;
  for (;;) {
    at += delimiter.size();
    if (body.compare(at, 2, "--") == 0) return out;
    if (body.compare(at, 2, "\r\n") != 0) return std::nullopt;
    at += 2;
    const std::size_t head_end = body.find("\r\n\r\n", at);
    if (head_end == std::string::npos) return std::nullopt;
    const std::string head = body.substr(at, head_end - at);
    const std::size_t next = body.find("\r\n" + delimiter, head_end + 4);
    if (next == std::string::npos) return std::nullopt;
    const std::size_t n = head.find("name=\"");
    if (n == std::string::npos) return std::nullopt;
    const std::size_t n_end = head.find('"', n + 6);
    if (n_end == std::string::npos) return std::nullopt;
    if (!out.emplace(head.substr(n + 6, n_end - n - 6),
                     body.substr(head_end + 4, next - head_end - 4))
             .second)
      return std::nullopt;
    at = next + 2;
  }
}

std::string cookie_value(const std::string& header, const std::string& name) {
  std::size_t at = 0;
  while (at < header.size()) {
    std::size_t end = header.find(';', at);
    if (end == std::string::npos) end = header.size();
    std::string part = header.substr(at, end - at);
    part.erase(0, part.find_first_not_of(' '));
    if (part.rfind(name + "=", 0) == 0) return part.substr(name.size() + 1);
    at = end + 1;
  }
  return "";
}

bool hex64(const std::string& s) {
  return s.size() == 64 && s.find_first_not_of("0123456789abcdef") == std::string::npos;
}

Response page(int status, std::string body) {
  Response r;
  r.status = status;
  r.body = std::move(body);
  return r;
}

Response redirect(const std::string& to) {
  Response r;
  r.status = 303;
  r.headers.emplace_back("Location", to);
  r.body = "";
  return r;
}

Response plain(int status, const std::string& text) {
  Response r;
  r.status = status;
  r.type = "text/plain; charset=utf-8";
  r.body = text + "\n";
  return r;
}

std::string cookie(const std::string& name, const std::string& value, const std::string& path,
                   std::int64_t max_age, bool secure) {
  return name + "=" + value + "; Path=" + path + "; Max-Age=" + std::to_string(max_age) +
         "; HttpOnly; SameSite=Strict" + (secure ? "; Secure" : "");
}

// An ID given by the client: digits only, at most 9 of them.
std::optional<std::int32_t> id_value(const std::string& s) {
  if (s.empty() || s.size() > 9 || s.find_first_not_of("0123456789") != std::string::npos)
    return std::nullopt;
  return std::stoi(s);
}

}  // namespace

const App::Route App::kRoutes[] = {
    {"GET", "/login", Access::anyone, &App::get_login},
    {"POST", "/login", Access::anyone, &App::post_login},
    {"POST", "/logout", Access::anyone, &App::post_logout},
    {"GET", "/", Access::student, &App::get_home},
    {"GET", "/files/herd-report", Access::student, &App::get_file},
    {"GET", "/files/sires-report", Access::student, &App::get_file},
    {"GET", "/files/cows", Access::student, &App::get_file},
    {"GET", "/matings", Access::student, &App::get_matings},
    {"POST", "/matings", Access::student, &App::post_matings},
    {"POST", "/matings/plan", Access::student, &App::post_plan},
    {"GET", "/matings/plan.csv", Access::student, &App::get_plan},
    {"GET", "/instructor", Access::instructor, &App::get_instructor},
    {"POST", "/instructor/advance", Access::instructor, &App::post_advance},
    {"GET", "/instructor/advance", Access::instructor, &App::get_advance},
    {"GET", "/instructor/dashboard", Access::instructor, &App::get_dashboard},
    {"GET", "/instructor/export.csv", Access::instructor, &App::get_export},
    {"GET", "/instructor/audit", Access::instructor, &App::get_audit},
    {"POST", "/instructor/password", Access::instructor, &App::post_password},
    {"POST", "/instructor/student", Access::instructor, &App::post_student},
    {"GET", "/static/kalvo.js", Access::anyone, &App::get_static},
    {"GET", "/static/kalvo.css", Access::anyone, &App::get_static},
    {"GET", "/static/d3.js", Access::anyone, &App::get_static},
    {"GET", "/static/dashboard.js", Access::anyone, &App::get_static},
    {"GET", "/static/dashboard.css", Access::anyone, &App::get_static},
};

App::App(Course course, Store& store, Advance& advance, ServeOptions options)
    : course_(std::move(course)), store_(store), advance_(advance), options_(options) {}

Response App::serve(Request& request) {
  Context c{request, request.address, std::nullopt, "", {}, options_.secure_cookies};
  if (options_.behind_proxy) {
    // The proxy appends the address it was reached from: the last entry is the one to trust.
    const std::string& f = request.forwarded_for;
    std::string last =
        f.substr(f.find_last_of(',') == std::string::npos ? 0 : f.find_last_of(',') + 1);
    last.erase(0, last.find_first_not_of(' '));
    if (!last.empty()) c.address = last.substr(0, 64);
    if (request.forwarded_proto == "https") c.secure = true;
  }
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
    if (route == nullptr) {
      if (!path_known) return plain(404, "no such page");
      Response r405 = plain(405, "method not allowed");
      return r405;
    }
    // 2. Authenticate.
    c.session = authenticate(c);
    // 3. Authorise: students reach their own pages, the instructor the instructor's.
    if (route->access != Access::anyone) {
      if (!c.session)
        return request.method == "GET" ? redirect("/login") : plain(403, "log in first");
      if (route->access == Access::instructor && !c.session->instructor) {
        audit(c, "refused", std::string(route->method) + " " + route->path);
        return plain(403, "for the instructor only");
      }
      if (route->access == Access::student && c.session->instructor)
        return request.method == "GET" ? redirect("/instructor") : plain(403, "for students only");
    }
    // 4. Every POST carries the form's CSRF token: the session's, or before login the one of
    // the login cookie.
    if (request.method == "POST") {
      auto form = request.content_type.rfind("multipart/form-data", 0) == 0
                      ? multipart(request.content_type, request.body)
                      : urlencoded(request.body);
      if (!form) return plain(400, "the form cannot be read");
      c.form = std::move(*form);
      const std::string given = c.form.count("csrf") ? c.form["csrf"] : "";
      const std::string expected =
          c.session ? c.session->csrf : cookie_value(request.cookie, kLoginCookie);
      if (!same_secret(given, expected)) {
        audit(c, "refused", std::string("no valid CSRF token: ") + route->path);
        return plain(403, "the form has expired; load the page again");
      }
    }
    // 5. Handle. A class directory that cannot be read is the server's failure, not the
    // client's: it is logged for the instructor and answered without detail.
    try {
      return (this->*route->handle)(c);
    } catch (const std::exception& e) {
      std::cerr << "kalvo-server: " << request.method << " " << request.path << ": " << e.what()
                << "\n";
      return plain(500, "the page cannot be made now; the instructor is told");
    }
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

std::optional<Session> App::authenticate(Context& c) {
  const std::string token = cookie_value(c.request.cookie, kSessionCookie);
  if (!hex64(token)) return std::nullopt;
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
  return v;
}

void App::audit(const Context& c, const std::string& action, const std::string& detail) {
  store_.audit(now(), c.session ? c.session->login : "", c.address, action, detail);
}

Response App::get_login(Context& c) {
  if (c.session) return redirect(c.session->instructor ? "/instructor" : "/");
  const std::string token = random_token();
  Response r = page(200, login_page(token, ""));
  r.headers.emplace_back("Set-Cookie", cookie(kLoginCookie, token, "/login", 3600, c.secure));
  return r;
}

Response App::post_login(Context& c) {
  const std::string login = c.form["login"];
  const std::string password = c.form["password"];
  const std::int64_t t = now();
  const bool valid = valid_login(login);
  const std::string account_key = "account:" + login;
  const std::string address_key = "address:" + c.address;
  // Slowed after repeated failures: by account and by address.
  std::int64_t wait = 0;
  const auto waiting = [&](const std::string& key, bool address) {
    auto [count, last] = store_.failures(key);
    if (address && t - last > kForget) return std::int64_t{0};
    const int free = address ? kFreeAddressFailures : kFreeFailures;
    if (count < free) return std::int64_t{0};
    const std::int64_t needed =
        std::min<std::int64_t>(kMaxWait, std::int64_t{1} << std::min(count - free, 9));
    return std::max<std::int64_t>(0, needed - (t - last));
  };
  if (valid) wait = waiting(account_key, false);
  wait = std::max(wait, waiting(address_key, true));
  const std::string shown_login = valid ? login : "(not a login)";
  if (wait > 0) {
    store_.audit(t, shown_login, c.address, "login slowed", "");
    Response r =
        page(429, login_page(c.form["csrf"], "Too many failed logins: wait " +
                                                 std::to_string(wait) + " seconds and try again."));
    r.headers.emplace_back("Retry-After", std::to_string(wait));
    return r;
  }
  std::optional<Account> account = valid ? store_.account(login) : std::nullopt;
  const bool ok = verify_password(account ? account->hash : decoy_hash(), password) && account;
  if (!ok) {
    if (valid) store_.add_failure(account_key, t);
    if (t - store_.failures(address_key).second > kForget) store_.clear_failures(address_key);
    store_.add_failure(address_key, t);
    store_.audit(t, shown_login, c.address, "login failed", "");
    return page(401, login_page(c.form["csrf"], "Wrong login or password."));
  }
  store_.clear_failures(account_key);
  if (c.session) store_.end_session(c.token_hash);
  const std::string token = random_token();
  store_.add_session(token_hash(token), login, random_token(), t);
  store_.set_last_login(login, t);
  store_.audit(t, login, c.address, "login", "");
  Response r = redirect(account->instructor ? "/instructor" : "/");
  r.headers.emplace_back("Set-Cookie",
                         cookie(kSessionCookie, token, "/", options_.absolute_seconds, c.secure));
  r.headers.emplace_back("Set-Cookie", cookie(kLoginCookie, "", "/login", 0, c.secure));
  return r;
}

Response App::post_logout(Context& c) {
  if (c.session) {
    audit(c, "logout", "");
    store_.end_session(c.token_hash);
  }
  Response r = redirect("/login");
  r.headers.emplace_back("Set-Cookie", cookie(kSessionCookie, "", "/", 0, c.secure));
  return r;
}

Response App::get_home(Context& c) {
  const fs::path dir = course_.class_dir(c.session->login);
  HomePage p;
  p.viewer = viewer(c);
  p.herd = herd_summary(dir);
  p.figures_json = dashboard::figures({dashboard::read_class(dir)}).dump(-1, ' ', true);
  p.herd_tables = report_tables(read_whole(herd_report(dir)));
  p.sire_tables = report_tables(read_whole(sires_report(dir)));
  p.herd_report_name = herd_report(dir).filename().string();
  p.sires_report_name = sires_report(dir).filename().string();
  return page(200, home_page(p));
}

Response App::get_file(Context& c) {
  // The three files are named here; nothing of the request names a file.
  const fs::path dir = course_.class_dir(c.session->login);
  fs::path file;
  std::string type = "text/plain; charset=utf-8";
  if (c.request.path == "/files/herd-report") {
    file = herd_report(dir);
  } else if (c.request.path == "/files/sires-report") {
    file = sires_report(dir);
  } else {
    file = dir / common::kCowsCsvFile;
    type = "text/csv; charset=utf-8";
  }
  Response r;
  r.type = type;
  r.body = read_whole(file);
  r.headers.emplace_back("Content-Disposition",
                         "attachment; filename=\"" + file.filename().string() + "\"");
  return r;
}

Response App::matings_answer(Context& c, int status, const std::string& notice,
                             const std::string& error) {
  MatingsPage p;
  p.viewer = viewer(c);
  p.view = matings_view(course_.class_dir(c.session->login));
  p.notice = notice;
  p.error = error;
  p.advancing = advance_.running() || store_.advance_unfinished();
  return page(status, matings_page(p));
}

Response App::get_matings(Context& c) {
  return matings_answer(c, 200, c.request.query.count("saved") ? "Your matings are saved." : "",
                        "");
}

Response App::post_matings(Context& c) {
  if (advance_.running() || store_.advance_unfinished())
    return matings_answer(c, 409, "", "The year is being advanced; nothing was changed.");
  const fs::path dir = course_.class_dir(c.session->login);
  const MatingsView view = matings_view(dir);
  std::set<std::int32_t> dams, sires, yearlings;
  for (const DamRow& d : view.dams) dams.insert(d.id);
  for (const SireOffer& s : view.sires)
    if (!s.promoted) sires.insert(s.id);
  for (const YearlingRow& y : view.yearlings) yearlings.insert(y.id);
  Choices choices;
  // Every field is checked against the directory's lists before anything is written.
  for (const auto& [name, value] : c.form) {
    if (name == "csrf") continue;
    if (name == "promote") {
      if (value.empty()) continue;
      const auto y = id_value(value);
      if (!y || yearlings.count(*y) == 0)
        return matings_answer(c, 400, "", "The bull to promote is not a yearling of your herd.");
      choices.promote = *y;
      continue;
    }
    if (name.rfind("sire-", 0) != 0)
      return matings_answer(c, 400, "", "The form holds a field it should not.");
    const auto dam = id_value(name.substr(5));
    if (!dam || dams.count(*dam) == 0)
      return matings_answer(c, 400, "", "A dam of the form is not a dam of your herd.");
    if (value.empty()) continue;
    const auto sire = id_value(value);
    if (!sire) return matings_answer(c, 400, "", "A sire of the form is not an AI sire on offer.");
    choices.sire_of[*dam] = *sire;
  }
  for (const auto& [dam, sire] : choices.sire_of)
    if (sires.count(sire) == 0 && !(choices.promote != 0 && sire == view.promoted_id))
      return matings_answer(
          c, 400, "",
          "Sire " + std::to_string(sire) + " is not an AI sire on offer" +
              (sire == view.promoted_id ? " unless the yearling is promoted." : "."));
  try {
    submit_choices(dir, view, choices);
  } catch (const common::Stop& e) {
    return matings_answer(c, 400, "", e.what());
  }
  int mated = 0;
  for (const auto& [dam, sire] : choices.sire_of) mated += sire != 0;
  audit(c, "submission",
        std::to_string(mated) + " matings, " + std::to_string(view.dams.size() - mated) +
            " unmated, promotion " +
            (choices.promote ? std::to_string(choices.promote) : std::string("none")) +
            ", for run " + std::to_string(view.next_run));
  return redirect("/matings?saved=1");
}

Response App::post_plan(Context& c) {
  if (advance_.running() || store_.advance_unfinished())
    return matings_answer(c, 409, "", "The year is being advanced; nothing was changed.");
  const fs::path dir = course_.class_dir(c.session->login);
  const MatingsView view = matings_view(dir);
  std::int32_t promote = 0;
  if (!c.form["promote"].empty()) {
    const auto y = id_value(c.form["promote"]);
    bool known = false;
    for (const YearlingRow& r : view.yearlings) known = known || (y && r.id == *y);
    if (!known)
      return matings_answer(c, 400, "", "The bull to promote is not a yearling of your herd.");
    promote = *y;
  }
  if (c.form.count("plan") == 0)
    return matings_answer(c, 400, "", "No " + std::string(common::kPlanFile) + " was sent.");
  try {
    submit_plan(dir, c.form["plan"], promote, view.next_run);
  } catch (const common::Stop& e) {
    return matings_answer(c, 400, "", e.what());
  }
  audit(c, "submission",
        std::string(common::kPlanFile) + " of " + std::to_string(c.form["plan"].size()) +
            " bytes, promotion " + (promote ? std::to_string(promote) : std::string("none")) +
            ", for run " + std::to_string(view.next_run));
  return redirect("/matings?saved=1");
}

Response App::get_plan(Context& c) {
  const MatingsView view = matings_view(course_.class_dir(c.session->login));
  Choices choices;
  for (const DamRow& d : view.dams) choices.sire_of[d.id] = d.chosen;
  Response r;
  r.type = "text/csv; charset=utf-8";
  r.body = plan_csv(view, choices);
  r.headers.emplace_back("Content-Disposition",
                         "attachment; filename=\"" + std::string(common::kPlanFile) + "\"");
  return r;
}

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
  p.advancing = advance_.running() || store_.advance_unfinished();
  return page(200, instructor_page(p));
}

Response App::post_advance(Context& c) {
  if (!advance_.start()) return plain(409, "an advance is running already");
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
  // this site; a directory that cannot be read is a row of the ranking with its reason.
  std::vector<fs::path> dirs;
  for (const Account& a : store_.students()) dirs.push_back(course_.class_dir(a.login));
  const dashboard::AssetLinks links{"/static/d3.js",
                                    "/static/dashboard.js",
                                    "/static/dashboard.css",
                                    {{"/instructor", "Overview"},
                                     {"/instructor/advance", "Advance"},
                                     {"/instructor/audit", "Audit log"},
                                     {"/instructor/export.csv", "Class CSV"}}};
  const dashboard::CoursePage p = dashboard::render_course_page(dirs, &links);
  if (p.html.empty())
    return page(200, message_page(viewer(c), "Class dashboard", "No herd can be drawn yet."));
  return page(200, p.html);
}

Response App::get_export(Context&) {
  Response r;
  r.type = "text/csv; charset=utf-8";
  r.body = class_csv(overview());
  r.headers.emplace_back("Content-Disposition", "attachment; filename=\"class.csv\"");
  return r;
}

Response App::get_audit(Context& c) {
  return page(200, audit_page(viewer(c), store_.audit_log(1000)));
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
  } catch (const common::Stop& e) {
    return page(400, message_page(viewer(c), "Add a student", e.what()));
  }
}

Response App::get_static(Context& c) {
  Response r;
  const std::string& p = c.request.path;
  if (p == "/static/kalvo.js") {
    r.type = "text/javascript; charset=utf-8";
    r.body = assets::kScript;
  } else if (p == "/static/kalvo.css") {
    r.type = "text/css; charset=utf-8";
    r.body = assets::kStyle;
  } else if (p == "/static/d3.js") {
    r.type = "text/javascript; charset=utf-8";
    r.body = dashboard::assets::kChartLibrary;
  } else if (p == "/static/dashboard.js") {
    r.type = "text/javascript; charset=utf-8";
    r.body = dashboard::assets::kScript;
  } else {
    r.type = "text/css; charset=utf-8";
    r.body = dashboard::assets::kStyle;
  }
  r.headers.emplace_back("Cache-Control", "max-age=3600");
  return r;
}

}  // namespace server
