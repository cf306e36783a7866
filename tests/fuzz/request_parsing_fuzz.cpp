// The course server's parsers of a request's text on any bytes: the input is a header's text
// (Content-Type, Cookie, X-Forwarded-For), a NUL byte, then a body. Each parser must answer
// without a fault, and what it answers must hold: an urlencoded form, encoded again, reads back
// the same; every value a parser takes out of its input is a piece of that input.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "server/request_parsing.h"
#include "tests/fuzz/harness.h"

namespace {

void require(bool holds) {
  if (!holds) std::abort();
}

bool inside(const std::string& piece, const std::string& whole) {
  return whole.find(piece) != std::string::npos;
}

// Every byte escaped: the field reads back as it is.
std::string escaped(const std::string& s) {
  static const char* const kHex = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : s) out += {'%', kHex[c >> 4], kHex[c & 15]};
  return out;
}

void check_urlencoded(const std::string& body) {
  const auto form = server::urlencoded(body);
  if (!form) return;
  std::string again;
  for (const auto& [name, value] : *form)
    again += (again.empty() ? "" : "&") + escaped(name) + "=" + escaped(value);
  require(server::urlencoded(again) == form);
}

void check_multipart(const std::string& type, const std::string& body) {
  const auto form = server::multipart(type, body);
  if (!form) return;
  for (const auto& [name, value] : *form) require(inside(name, body) && inside(value, body));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto [head_view, body_view] = fuzz::split_at_nul(fuzz::text_of(data, size));
  const std::string head(head_view), body(body_view);
  check_urlencoded(body);
  check_multipart(head, body);
  server::form_fields(head, body);
  if (const auto decoded = server::url_decoded(body)) require(decoded->size() <= body.size());
  require(inside(server::cookie_value(head, "kalvo_session"), head));
  const std::string address = server::last_forwarded_address(head);
  require(address.size() <= 64 && inside(address, head));
  if (const auto id = server::id_value(body)) require(*id >= 0 && *id <= 999'999'999);
  server::is_token(body);
  return 0;
}
