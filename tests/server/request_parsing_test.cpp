// The parsers of a request's text on their own, as tables of what a client may send: forms
// urlencoded and multipart, cookies, the proxy's address header, tokens and IDs. Whatever the
// bytes, a parser gives the fields or nothing; it never throws.
#include "server/request_parsing.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace server {
namespace {

// A form as "name=value;name=value" in name order, or "(none)".
std::string shown(const std::optional<Form>& form) {
  // A rejected body prints "(none)", kept apart from a valid empty form, which prints "".
  if (!form) return "(none)";
  std::string out;
  // Because the form iterates in name order, "promote" is expected before "sire-7" even though the
  // body gives them the other way round.
  for (const auto& [name, value] : *form) out += (out.empty() ? "" : ";") + name + "=" + value;
  return out;
}

TEST(RequestParsing, UrlencodedForms) {
  const struct {
    // '+' becomes a space, and %XX is decoded in either letter case, so "%3D%3d" is "==". Empty
    // pieces between '&' are skipped, a name without '=' gets an empty value, and only the first
    // '=' splits. %00 stays a NUL inside the strings. A repeated name, or any cut or non-hex
    // escape, rejects the whole body.
    std::string body, fields;
  } cases[] = {
      {"", ""},
      {"a=1&b=2", "a=1;b=2"},
      {"csrf=ab&sire-7=900001&promote=", "csrf=ab;promote=;sire-7=900001"},
      {"name=Ann+Smith%2C+A%26B", "name=Ann Smith, A&B"},
      {"a", "a="},
      {"a=1&&b=2&", "a=1;b=2"},
      {"a=%3D%3d", "a==="},
      {"a=x=y", "a=x=y"},
      {"%00=%00", std::string("\0=\0", 3)},
      {"a=1&a=2", "(none)"},  // a field given twice
      {"a=%2", "(none)"},     // a cut escape
      {"a=%zz", "(none)"},
      {"%=1", "(none)"},
  };
  for (const auto& c : cases) EXPECT_EQ(shown(urlencoded(c.body)), c.fields) << c.body;
}

TEST(RequestParsing, MultipartForms) {
  const std::string type = "multipart/form-data; boundary=XyZ";
  // This builds one field part. Its value is followed by the CRLF that comes before the next
  // delimiter.
  const auto part = [](const std::string& name, const std::string& value) {
    return "--XyZ\r\nContent-Disposition: form-data; name=\"" + name + "\"\r\n\r\n" + value +
           "\r\n";
  };
  // The body ends in two CRLFs, but only the last one belongs to the delimiter. So the expected
  // value keeps the CRLF after "7,900002" as well as the inner one.
  const std::string upload =
      "--XyZ\r\nContent-Disposition: form-data; name=\"plan\"; "
      "filename=\"PLAN.CSV\"\r\nContent-Type: text/csv\r\n\r\n"
      "cow,sire\r\n7,900002\r\n\r\n";
  // The boundary may be quoted and followed by other parameters, and the closing "--XyZ--" needs
  // no CRLF after it. These reject the form: a missing or empty boundary, a boundary over 70
  // characters, no delimiter, an unterminated part, a nameless part, a repeated name, and junk
  // after a delimiter.
  const struct {
    std::string what, type, body, fields;
  } cases[] = {
      {"fields", type, part("csrf", "ab") + part("promote", "") + "--XyZ--\r\n",
       "csrf=ab;promote="},
      {"a file keeps its line ends", type, upload + "--XyZ--\r\n", "plan=cow,sire\r\n7,900002\r\n"},
      {"a quoted boundary", "multipart/form-data; boundary=\"XyZ\"; charset=x",
       part("a", "1") + "--XyZ--", "a=1"},
      {"no part", type, "--XyZ--", ""},
      {"no boundary", "multipart/form-data", part("a", "1") + "--XyZ--", "(none)"},
      {"an empty boundary", "multipart/form-data; boundary=", "----", "(none)"},
      {"a boundary over 70", "multipart/form-data; boundary=" + std::string(71, 'b'), "", "(none)"},
      {"no delimiter", type, "a=1", "(none)"},
      {"a part without its end", type, "--XyZ\r\nContent-Disposition: form-data; name=\"a\"",
       "(none)"},
      {"a part without a name", type, "--XyZ\r\nX: y\r\n\r\n1\r\n--XyZ--", "(none)"},
      {"a field given twice", type, part("a", "1") + part("a", "2") + "--XyZ--", "(none)"},
      {"junk after a delimiter", type, "--XyZjunk", "(none)"},
  };
  for (const auto& c : cases) EXPECT_EQ(shown(multipart(c.type, c.body)), c.fields) << c.what;
  // The content type chooses the parser.
  EXPECT_EQ(shown(form_fields(type, part("a", "1") + "--XyZ--")), "a=1");
  // The explicit urlencoded type gives the same fields as the urlencoded parser.
  EXPECT_EQ(shown(form_fields("application/x-www-form-urlencoded", "a=1")), "a=1");
  // An empty content type is read as urlencoded too.
  EXPECT_EQ(shown(form_fields("", "a=1")), "a=1");
}

TEST(RequestParsing, Cookies) {
  // The name must match a whole pair name, so "xkalvo_session" does not count. A pair without '='
  // or with an empty value gives "". When the name appears twice, the first wins. Pairs may be
  // separated by ';' with or without a space.
  const struct {
    std::string header, name, value;
  } cases[] = {
      {"kalvo_session=abc", "kalvo_session", "abc"},
      {"a=1; kalvo_session=abc; b=2", "kalvo_session", "abc"},
      {"a=1;kalvo_login=x", "kalvo_login", "x"},
      {"xkalvo_session=abc", "kalvo_session", ""},
      {"kalvo_session", "kalvo_session", ""},
      {"kalvo_session=", "kalvo_session", ""},
      {"", "kalvo_session", ""},
      {"kalvo_session=a; kalvo_session=b", "kalvo_session", "a"},  // the first
  };
  for (const auto& c : cases) EXPECT_EQ(cookie_value(c.header, c.name), c.value) << c.header;
}

TEST(RequestParsing, ForwardedAddress) {
  // Only the last comma-separated entry counts, trimmed of spaces and tabs. An empty last entry
  // gives "" rather than an earlier address. The result is capped at 64 characters.
  const struct {
    std::string header, address;
  } cases[] = {
      {"", ""},
      {"10.0.0.7", "10.0.0.7"},
      {"1.2.3.4, 10.0.0.7", "10.0.0.7"},  // the proxy appends the address it was reached from
      {"1.2.3.4,   10.0.0.7", "10.0.0.7"},
      {"1.2.3.4, ", ""},
      {"1.2.3.4,\t10.0.0.7 \t", "10.0.0.7"},
      // Two header lines, joined as the server joins them: the nearest proxy's line is last.
      {"6.6.6.6, 1.2.3.4, 10.0.0.7", "10.0.0.7"},
      {std::string(100, '9'), std::string(64, '9')},
  };
  for (const auto& c : cases) EXPECT_EQ(last_forwarded_address(c.header), c.address) << c.header;
}

TEST(RequestParsing, TokensAndIds) {
  // A token is exactly 64 lowercase hexadecimal characters. Uppercase letters or a 'g' fail.
  EXPECT_TRUE(is_token(std::string(64, 'a')));
  EXPECT_TRUE(is_token("0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef"));
  EXPECT_FALSE(is_token(std::string(63, 'a')));
  EXPECT_FALSE(is_token(std::string(65, 'a')));
  EXPECT_FALSE(is_token(std::string(64, 'A')));
  EXPECT_FALSE(is_token(std::string(63, 'a') + "g"));
  const struct {
    // Only plain decimal digits are accepted, up to 999999999. Nine digits pass, and ten, a sign,
    // a space, an exponent or "0x" are rejected.
    std::string text;
    std::optional<std::int32_t> id;
  } cases[] = {
      {"0", 0},
      {"900001", 900001},
      {"999999999", 999999999},
      {"1000000000", std::nullopt},
      {"", std::nullopt},
      {"-1", std::nullopt},
      {" 1", std::nullopt},
      {"1e3", std::nullopt},
      {"0x10", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(id_value(c.text), c.id) << c.text;
}

}  // namespace
}  // namespace server
