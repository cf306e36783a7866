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

std::int64_t clock_ms() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

}  // namespace

Response App::slowed(Context& c, std::int64_t seconds) {
  refused(c, "login slowed", valid_login(c.form["login"]) ? c.form["login"] : "(not a login)");
  Response r = page(
      429, login_page(c.form["csrf"], "Too many failed logins: wait " + std::to_string(seconds) +
                                          " seconds and try again."));
  r.headers.emplace_back("Retry-After", std::to_string(seconds));
  return r;
}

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
  // 1. The source's slow-down, as the attempt arrives.
  if (const LoginGuard::Verdict v = guard_.arrival(c.address, shown, clock_ms()); !v.go)
    return slowed(c, v.seconds);
  // 2. The password, checked in the source's turn, where the attempt is counted before the
  // hash; a login that does not exist is checked against a decoy, so the answer takes as long.
  const std::optional<Account> account = valid ? store_.account(login) : std::nullopt;
  LoginGuard::Verdict at_turn;
  const PasswordCheck check{
      c.address,
      shown,
      guard_.clean(c.address),
      account ? account->hash : decoy_hash(),
      password,
      [&] { return (at_turn = guard_.turn(c.address, shown, clock_ms())).go; },
      [&](bool match) {
        if (match && account)
          guard_.succeeded(c.address, shown);
        else
          guard_.failed(c.address, shown, clock_ms());
      }};
  std::string rehashed;
  const Check outcome = check_password(check, account ? &rehashed : nullptr);
  if (outcome == Check::left_out) return slowed(c, at_turn.seconds);
  if (outcome == Check::busy) {
    refused(c, "login not checked: too many at once", shown);
    Response r = page(
        503, login_page(c.form["csrf"], "Too many logins at once: try again in a few seconds."));
    r.headers.emplace_back("Retry-After", "5");
    return r;
  }
  if (outcome == Check::mismatch || !account) {
    refused(c, "login failed", shown);
    return page(401, login_page(c.form["csrf"], "Wrong login or password."));
  }
  // 3. In (the source started afresh at the check): a new session replaces any other of this
  // browser, and the login page's pre-session is used up.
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
