// The login page, the login and the logout: a session is a random token in a cookie, stored as
// its hash; failed logins slow the next attempt, by account and by address.
#include <algorithm>

#include "server/app.h"
#include "server/responses.h"
#include "server/secrets.h"

namespace server {
namespace {

// Failed logins in a row before the next attempt must wait; the wait doubles with each further
// failure, up to kMaxWait. An address's count is forgotten after kForget quiet seconds.
constexpr int kFreeFailures = 5;
// An address may be shared by a class (one network's gateway): it is given more.
constexpr int kFreeAddressFailures = 20;
constexpr std::int64_t kMaxWait = 300;
constexpr std::int64_t kForget = 900;

}  // namespace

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

}  // namespace server
