#include "server/http.h"

#include <arpa/inet.h>
#include <microhttpd.h>
#include <netinet/in.h>

#include <cstring>
#include <iostream>

#include "common/errors.h"

namespace server {
namespace {

MHD_Result collect_argument(void* cls, MHD_ValueKind, const char* key, const char* value) {
  auto* r = static_cast<Request*>(cls);
  if (!r->query.emplace(key ? key : "", value ? value : "").second) r->odd_query = true;
  return MHD_YES;
}

std::string header(MHD_Connection* c, const char* name) {
  const char* v = MHD_lookup_connection_value(c, MHD_HEADER_KIND, name);
  return v ? v : "";
}

std::string client_address(MHD_Connection* c) {
  const MHD_ConnectionInfo* info = MHD_get_connection_info(c, MHD_CONNECTION_INFO_CLIENT_ADDRESS);
  if (info == nullptr || info->client_addr == nullptr) return "";
  char text[INET6_ADDRSTRLEN] = "";
  const sockaddr* a = info->client_addr;
  if (a->sa_family == AF_INET)
    inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(a)->sin_addr, text, sizeof text);
  else if (a->sa_family == AF_INET6)
    inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6*>(a)->sin6_addr, text, sizeof text);
  return text;
}

MHD_Result send(MHD_Connection* c, const Response& r) {
  MHD_Response* m = MHD_create_response_from_buffer(r.body.size(), const_cast<char*>(r.body.data()),
                                                    MHD_RESPMEM_MUST_COPY);
  if (m == nullptr) return MHD_NO;
  MHD_add_response_header(m, "Content-Type", r.type.c_str());
  for (const auto& [name, value] : r.headers)
    MHD_add_response_header(m, name.c_str(), value.c_str());
  const MHD_Result ok = MHD_queue_response(c, static_cast<unsigned>(r.status), m);
  MHD_destroy_response(m);
  return ok;
}

MHD_Result on_request(void* cls, MHD_Connection* c, const char* url, const char* method,
                      const char*, const char* upload, std::size_t* upload_size, void** state) {
  auto* self = static_cast<HttpServer*>(cls);
  auto* r = static_cast<Request*>(*state);
  if (r == nullptr) {
    r = new Request;
    *state = r;
    r->method = method ? method : "";
    r->path = url ? url : "";
    r->address = client_address(c);
    MHD_get_connection_values(c, MHD_GET_ARGUMENT_KIND, collect_argument, r);
    r->cookie = header(c, MHD_HTTP_HEADER_COOKIE);
    r->content_type = header(c, MHD_HTTP_HEADER_CONTENT_TYPE);
    r->forwarded_for = header(c, "X-Forwarded-For");
    r->forwarded_proto = header(c, "X-Forwarded-Proto");
    const std::string length = header(c, MHD_HTTP_HEADER_CONTENT_LENGTH);
    if (!length.empty() &&
        (length.size() > 12 || std::strtoull(length.c_str(), nullptr, 10) > self->limits().body))
      r->too_large = true;
    // A body announced too large is refused before it is read.
    if (r->too_large) {
      Request copy = *r;
      return send(c, self->handler()(copy));
    }
    return MHD_YES;
  }
  if (*upload_size != 0) {
    if (r->body.size() + *upload_size > self->limits().body) {
      r->too_large = true;
      r->body.clear();
      r->body.shrink_to_fit();
    } else if (!r->too_large) {
      r->body.append(upload, *upload_size);
    }
    *upload_size = 0;
    return MHD_YES;
  }
  return send(c, self->handler()(*r));
}

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The URL's path and arguments decoded in place, %XX by %XX; "%00" stays as it is, so a NUL
// never cuts a path or a value short.
std::size_t unescape(void*, MHD_Connection*, char* s) {
  char* out = s;
  for (const char* in = s; *in != '\0'; ++in) {
    const int hi = in[0] == '%' ? hex_digit(in[1]) : -1;
    const int lo = hi >= 0 ? hex_digit(in[2]) : -1;
    if (lo >= 0 && (hi != 0 || lo != 0)) {
      *out++ = static_cast<char>(hi * 16 + lo);
      in += 2;
    } else {
      *out++ = *in;
    }
  }
  *out = '\0';
  return static_cast<std::size_t>(out - s);
}

void on_completed(void*, MHD_Connection*, void** state, MHD_RequestTerminationCode) {
  delete static_cast<Request*>(*state);
  *state = nullptr;
}

}  // namespace

HttpServer::HttpServer(const std::string& address, std::uint16_t port, const Limits& limits,
                       Handler handler)
    : limits_(limits), handler_(std::move(handler)) {
  sockaddr_in where{};
  where.sin_family = AF_INET;
  where.sin_port = htons(port);
  if (inet_pton(AF_INET, address.c_str(), &where.sin_addr) != 1)
    common::stop("--listen: '" + address + "' is not an IPv4 address");
  daemon_ = MHD_start_daemon(
      MHD_USE_THREAD_PER_CONNECTION | MHD_USE_INTERNAL_POLLING_THREAD | MHD_USE_POLL, port, nullptr,
      nullptr, &on_request, this, MHD_OPTION_SOCK_ADDR, &where, MHD_OPTION_CONNECTION_LIMIT,
      limits_.connections, MHD_OPTION_PER_IP_CONNECTION_LIMIT, limits_.per_address,
      MHD_OPTION_CONNECTION_TIMEOUT, limits_.timeout_seconds, MHD_OPTION_CONNECTION_MEMORY_LIMIT,
      limits_.connection_memory, MHD_OPTION_THREAD_STACK_SIZE,
      static_cast<std::size_t>(1024 * 1024), MHD_OPTION_UNESCAPE_CALLBACK, &unescape, nullptr,
      MHD_OPTION_NOTIFY_COMPLETED, &on_completed, nullptr, MHD_OPTION_END);
  if (daemon_ == nullptr)
    common::stop("cannot listen on " + address + ":" + std::to_string(port) +
                 " (in use, or not an address of this machine)");
}

HttpServer::~HttpServer() {
  if (daemon_ != nullptr) MHD_stop_daemon(daemon_);
}

std::uint16_t HttpServer::port() const {
  const MHD_DaemonInfo* info = MHD_get_daemon_info(daemon_, MHD_DAEMON_INFO_BIND_PORT);
  return info ? info->port : 0;
}

}  // namespace server
