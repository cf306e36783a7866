// What the pipeline reads out of a request's text: the fields of a form (urlencoded or
// multipart/form-data), a cookie, the client's address as a reverse proxy gives it, and the
// shapes of the values a client sends (a session token, an ID). Every function takes any bytes
// a client may send and answers nothing (nullopt, "" or false) for what it cannot read; none
// trusts its input or throws.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace server {

// The fields of a form by name.
using Form = std::map<std::string, std::string>;

// `s` with %XX escapes and '+' decoded; nullopt for a malformed escape.
std::optional<std::string> url_decoded(std::string_view s);

// The fields of an application/x-www-form-urlencoded body; nullopt when an escape is malformed
// or a field is given twice.
std::optional<Form> urlencoded(const std::string& body);

// The fields of a multipart/form-data body whose Content-Type header is `type` (a file's
// content as its field's value); nullopt when the boundary is missing or longer than 70
// characters, a part is malformed or a field is given twice.
std::optional<Form> multipart(const std::string& type, const std::string& body);

// The fields of a POST's body: multipart/form-data when its Content-Type `type` says so,
// urlencoded otherwise.
std::optional<Form> form_fields(const std::string& type, const std::string& body);

// The value of cookie `name` in a Cookie header ("" when it is not there).
std::string cookie_value(const std::string& header, const std::string& name);

// The client's address that a reverse proxy appends to X-Forwarded-For: the header's last
// entry, without the blanks around it, at most 64 characters ("" when there is none). The same
// for the proxy's X-Forwarded-Proto.
std::string last_forwarded_address(const std::string& header);

// A session token as the server hands it out: 64 lowercase hexadecimal digits.
bool is_token(const std::string& s);

// An ID given by the client: digits only, at most 9 of them.
std::optional<std::int32_t> id_value(const std::string& s);

}  // namespace server
