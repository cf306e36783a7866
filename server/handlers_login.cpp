// The login page, the login and the logout: a session is a random token in a cookie, stored as
// its hash. A login is admitted by the slow-down of its source, then its password is checked in
// the hash queue, in its source's turn (server/login_guard.h, server/hash_queue.h).
#include <chrono>
#include <iostream>

#include "common/errors.h"
#include "server/app.h"
#include "server/hash_queue.h"
#include "server/responses.h"
#include "server/secrets.h"

namespace server {
namespace {

// How long a login waits behind its source's pending checks before it is turned away.
constexpr std::chrono::milliseconds kPatience{60000};
constexpr const char* kTooMany = "Too many logins at once: try again in a few seconds.";

}  // namespace

Response App::get_login(Context& c) {
  if (c.session) return redirect(c.session->instructor ? "/instructor" : "/");
  const auto [token, csrf] = pre_sessions_.open(c.address, now());
  Response r = page(200, login_page(csrf, ""));
  r.headers.emplace_back(
      "Set-Cookie", cookie(cookie_name(c, kLoginCookie), token, PreSessions::kLifetime, c.secure));
  return r;
}

Response App::post_login(Context& c) {
  const std::string login = c.form["login"];
  const std::string password = c.form["password"];
  const std::int64_t t = now();
  const bool valid = valid_login(login);
  const std::string shown = valid ? login : "(not a login)";
  // 1. The source's slow-down, which counts the attempt from here, before its password is
  // checked; behind its source's pending checks when they might use up the source's room.
  const LoginGuard::Verdict verdict = guard_.admit_in_turn(c.address, shown, kPatience);
  if (verdict.kind != LoginGuard::Kind::go) {
    const bool slowed = verdict.kind == LoginGuard::Kind::slowed;
    refused(c, slowed ? "login slowed" : "login not checked: too many at once", shown);
    Response r = page(slowed ? 429 : 503,
                      login_page(c.form["csrf"], slowed ? "Too many failed logins: wait " +
                                                              std::to_string(verdict.seconds) +
                                                              " seconds and try again."
                                                        : kTooMany));
    r.headers.emplace_back("Retry-After", std::to_string(verdict.seconds));
    return r;
  }
  LoginGuard::Attempt attempt(guard_, c.address, shown);
  // 2. The password, checked in the source's turn; a login that does not exist is checked
  // against a decoy, so that the answer takes as long.
  const std::optional<Account> account = valid ? store_.account(login) : std::nullopt;
  std::string rehashed;
  const Check check = check_password(c.address, shown, account ? account->hash : decoy_hash(),
                                     password, account ? &rehashed : nullptr);
  if (check == Check::busy) {
    refused(c, "login not checked: too many at once", shown);
    Response r = page(503, login_page(c.form["csrf"], kTooMany));
    r.headers.emplace_back("Retry-After", "5");
    return r;
  }
  if (check == Check::mismatch || !account) {
    attempt.failed();
    refused(c, "login failed", shown);
    return page(401, login_page(c.form["csrf"], "Wrong login or password."));
  }
  // 3. In: the source starts afresh, a new session replaces any other of this browser, and the
  // login page's pre-session is used up.
  attempt.succeeded();
  if (c.session) store_.end_session(c.token_hash);
  const std::string token = random_token();
  store_.add_session(token_hash(token), login, random_token(), t);
  pre_sessions_.close(cookie_value(c.request.cookie, cookie_name(c, kLoginCookie)));
  try {
    // A hash of older parameters made anew; the time of the login.
    if (!rehashed.empty()) store_.set_hash(login, rehashed);
    store_.set_last_login(login, t);
    store_.audit(t, login, c.address, "login", rehashed.empty() ? "" : "password hash renewed");
  } catch (const common::FileFault& e) {
    std::cerr << "kalvo-server: the login of " << login << " is not recorded: " << e.what() << "\n";
  }
  Response r = redirect(account->instructor ? "/instructor" : "/");
  r.headers.emplace_back("Set-Cookie", cookie(cookie_name(c, kSessionCookie), token,
                                              options_.absolute_seconds, c.secure));
  r.headers.emplace_back("Set-Cookie", cookie(cookie_name(c, kLoginCookie), "", 0, c.secure));
  return r;
}

Response App::post_logout(Context& c) {
  if (c.session) {
    store_.end_session(c.token_hash);
    audit(c, "logout", "");
  }
  Response r = redirect("/login");
  r.headers.emplace_back("Set-Cookie", cookie(cookie_name(c, kSessionCookie), "", 0, c.secure));
  return r;
}

}  // namespace server
