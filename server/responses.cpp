/*
 * Builds each kind of answer by filling status, content type, headers and body on a fresh
 * Response, leaving whatever else it holds at the defaults of server/http.h. unavailable starts
 * from plain and adds one header. cookie returns only a Set-Cookie value, which the caller puts on
 * a Response itself.
 */
#include "server/responses.h"

#include <utility>

namespace server {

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
  // The trailing newline ends the one line of text, so a client that reads by lines gets it whole.
  r.body = text + "\n";
  return r;
}

Response unavailable(int seconds, const std::string& text) {
  Response r = plain(503, text);
  r.headers.emplace_back("Retry-After", std::to_string(seconds));
  return r;
}

Response attachment(const std::string& type, std::string body, const std::string& name) {
  Response r;
  r.type = type;
  r.body = std::move(body);
  r.headers.emplace_back("Content-Disposition", "attachment; filename=\"" + name + "\"");
  return r;
}

std::string cookie(const std::string& name, const std::string& value, std::int64_t max_age,
                   bool secure) {
  // Max-Age is in seconds, and Path=/ sends the cookie with every page of the site, not only with
  // the page that set it.
  return name + "=" + value + "; Path=/; Max-Age=" + std::to_string(max_age) +
         "; HttpOnly; SameSite=Strict" + (secure ? "; Secure" : "");
}

}  // namespace server
