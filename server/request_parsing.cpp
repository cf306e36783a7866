// The request's text read field by field. Nothing here looks at the file system or the course
// database: the parsers are tested on their own (tests/server) and fuzzed (tests/fuzz).
#include "server/request_parsing.h"

namespace server {
namespace {

// The value of one hexadecimal digit in either case, or -1 for any other character, which
// url_decoded takes as a malformed escape.
int hex(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

// Each '+' becomes a blank and each %XX its byte, so "a%2Fb+c" reads as "a/b c"; any other
// character is kept as it is.
std::optional<std::string> url_decoded(std::string_view s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '+') {
      out += ' ';
    } else if (s[i] == '%') {
      // An escape needs two hex digits after the '%': "%4" at the end or "%G1" gives nullopt
      // rather than a guess.
      if (i + 2 >= s.size() || hex(s[i + 1]) < 0 || hex(s[i + 2]) < 0) return std::nullopt;
      out += static_cast<char>(hex(s[i + 1]) * 16 + hex(s[i + 2]));
      i += 2;
    } else {
      out += s[i];
    }
  }
  return out;
}

std::optional<Form> urlencoded(const std::string& body) {
  Form out;
  std::size_t start = 0;
  // `<=` lets the piece after the last '&' be read too; empty pieces, as in "a=1&&b=2" or after a
  // trailing '&', are skipped.
  while (start <= body.size()) {
    std::size_t end = body.find('&', start);
    if (end == std::string::npos) end = body.size();
    const std::string_view pair(body.data() + start, end - start);
    if (!pair.empty()) {
      const std::size_t eq = pair.find('=');
      auto k = url_decoded(pair.substr(0, eq));
      // A field without '=' gets an empty value, so "flag" reads as flag = "".
      auto v = url_decoded(eq == std::string_view::npos ? "" : pair.substr(eq + 1));
      // emplace gives false for a name already present, so a repeated field fails the whole form.
      if (!k || !v || !out.emplace(*k, *v).second) return std::nullopt;
    }
    start = end + 1;
  }
  return out;
}

std::optional<Form> multipart(const std::string& type, const std::string& body) {
  const std::size_t b = type.find("boundary=");
  if (b == std::string::npos) return std::nullopt;
  // 9 is the length of "boundary="; the value runs to the next ';', and quotes around it are
  // dropped.
  std::string boundary = type.substr(b + 9);
  if (const std::size_t semi = boundary.find(';'); semi != std::string::npos) boundary.resize(semi);
  if (boundary.size() >= 2 && boundary.front() == '"' && boundary.back() == '"')
    boundary = boundary.substr(1, boundary.size() - 2);
  if (boundary.empty() || boundary.size() > 70) return std::nullopt;
  const std::string delimiter = "--" + boundary;
  Form out;
  // Anything before the first delimiter is preamble and is skipped.
  std::size_t at = body.find(delimiter);
  if (at == std::string::npos) return std::nullopt;
  for (;;) {
    at += delimiter.size();
    // After a delimiter, "--" closes the body and returns the fields read so far; "\r\n" starts
    // another part; anything else is malformed.
    if (body.compare(at, 2, "--") == 0) return out;
    if (body.compare(at, 2, "\r\n") != 0) return std::nullopt;
    at += 2;
    const std::size_t head_end = body.find("\r\n\r\n", at);
    if (head_end == std::string::npos) return std::nullopt;
    const std::string head = body.substr(at, head_end - at);
    // A part's content runs from the blank line after its headers up to the CRLF before the next
    // delimiter, so that CRLF is not in the value: with boundary XY, "--XY\r\nContent-Disposition:
    // form-data; name=\"a\"\r\n\r\n1\r\n--XY--" gives a = "1".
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
    // Stepping over the CRLF puts `at` on the next delimiter, which the loop's first step then
    // steps over.
    at = next + 2;
  }
}

std::optional<Form> form_fields(const std::string& type, const std::string& body) {
  // rfind at position 0 is a prefix test, so parameters after the media type, such as the
  // boundary, still match.
  return type.rfind("multipart/form-data", 0) == 0 ? multipart(type, body) : urlencoded(body);
}

std::string cookie_value(const std::string& header, const std::string& name) {
  std::size_t at = 0;
  while (at < header.size()) {
    std::size_t end = header.find(';', at);
    if (end == std::string::npos) end = header.size();
    std::string part = header.substr(at, end - at);
    part.erase(0, part.find_first_not_of(' '));
    // Leading blanks are dropped from each ';'-separated piece and the name is matched with its
    // '=', so "sid" does not match "sidx=1"; the first match wins: "a=1; sid=abc" gives "abc".
    if (part.rfind(name + "=", 0) == 0) return part.substr(name.size() + 1);
    at = end + 1;
  }
  return "";
}

std::string last_forwarded_address(const std::string& header) {
  // Only the text after the last comma counts, so "x, y " gives "y"; with no comma the whole
  // header is taken.
  const std::size_t comma = header.find_last_of(',');
  std::string last = header.substr(comma == std::string::npos ? 0 : comma + 1);
  last.erase(0, last.find_first_not_of(" \t"));
  last.erase(last.find_last_not_of(" \t") + 1);
  return last.substr(0, 64);
}

bool is_token(const std::string& s) {
  // The shape random_token produces: lowercase only, so an uppercase copy of a real token fails.
  return s.size() == 64 && s.find_first_not_of("0123456789abcdef") == std::string::npos;
}

// Nine digits at most keep the value within int32_t (999999999 at the top), so stoi cannot
// overflow; leading zeros are accepted ("007" is 7) and a sign is not.
std::optional<std::int32_t> id_value(const std::string& s) {
  if (s.empty() || s.size() > 9 || s.find_first_not_of("0123456789") != std::string::npos)
    return std::nullopt;
  return std::stoi(s);
}

}  // namespace server
