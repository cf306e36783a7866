// The answers the handlers give, built in one place: a page, a redirect, a line of text, a
// download, and the cookies they set.
#pragma once

#include <cstdint>
#include <string>

#include "server/http.h"

namespace server {

// An HTML page with `status`.
Response page(int status, std::string body);
// 303 See Other to `to`.
Response redirect(const std::string& to);
// One line of text with `status`.
Response plain(int status, const std::string& text);
// 503 Service Unavailable: one line of text, and Retry-After `seconds`.
Response unavailable(int seconds, const std::string& text);
// A download of `body` as the file `name`, of content type `type`.
Response attachment(const std::string& type, std::string body, const std::string& name);
// A Set-Cookie value for the whole site: HttpOnly and SameSite=Strict always, Secure when
// `secure` (the name then carries the prefix __Host-, given by the caller).
std::string cookie(const std::string& name, const std::string& value, std::int64_t max_age,
                   bool secure);

}  // namespace server
