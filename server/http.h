// The HTTP side of the server, over libmicrohttpd: one thread per connection (a slow request
// holds up only its own connection), the connections shared out between addresses and held to
// deadlines (server/connection_policy.h), a time limit on an idle connection, a memory limit
// per connection (which bounds the request line and headers), and limits on the request body:
// 1 MB for a request of a known session, 16 KB before login, and 4 MB for all the bodies before
// login together. Each request is handed whole to one function, with what it needs to know of
// its framing: a request whose length is given twice, or both as a length and as chunks, or as
// chunks in HTTP/1.0, is answered and its connection closed, so that nothing after it is read
// as a request of its own.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

struct MHD_Daemon;

namespace server {

class ConnectionPolicy;

struct Request {
  std::string method, path, address;
  std::map<std::string, std::string> query;
  std::string cookie, content_type;
  // Every X-Forwarded-For line, in the order received, joined by ", "; the last
  // X-Forwarded-Proto line.
  std::string forwarded_for, forwarded_proto;
  std::string body;
  std::size_t body_limit = 0;     // the most this request may bring
  bool too_large = false;         // the body went past body_limit; it was not kept
  bool bodies_full = false;       // the bodies before login fill their memory; not kept
  bool odd_query = false;         // a query argument given twice
  bool ambiguous_length = false;  // Content-Length twice, with Transfer-Encoding, or chunks
                                  // in HTTP/1.0: the connection is closed after the answer
  std::size_t held = 0;           // bytes counted against the bodies before login
};

struct Response {
  int status = 200;
  std::string type = "text/html; charset=utf-8";
  std::string body;
  std::vector<std::pair<std::string, std::string>> headers;
};

struct Limits {
  // A browser keeps up to six connections open to a site: room for 200 students' browsers.
  unsigned connections = 1024;
  unsigned per_address = 64;
  unsigned timeout_seconds = 20;
  std::size_t connection_memory = 64 * 1024;
  std::size_t body = 1024 * 1024;
  // Before login: the login form is a few hundred bytes.
  std::size_t anonymous_body = 16 * 1024;
  std::size_t anonymous_bodies = 4 * 1024 * 1024;
};

// Where to listen: an IPv4 address and port (0: any free port), or a Unix socket's path.
struct Listen {
  std::string address = "127.0.0.1";
  std::uint16_t port = 8080;
  std::string unix_path;  // not empty: the socket made there, mode 0660
};

class HttpServer {
 public:
  using Handler = std::function<Response(Request&)>;
  // Whether a request comes with a session that may bring a body of Limits::body (else it may
  // bring Limits::anonymous_body). Called with the request's head, before its body is read.
  using Known = std::function<bool(const Request&)>;
  // Listens at `where`. A failure is a common::Stop.
  HttpServer(const Listen& where, const Limits& limits, Handler handler, Known known);
  ~HttpServer();
  HttpServer(const HttpServer&) = delete;
  HttpServer& operator=(const HttpServer&) = delete;
  std::uint16_t port() const;
  const Limits& limits() const { return limits_; }

  // For the callbacks of libmicrohttpd (http.cpp).
  struct Parts;

 private:
  Limits limits_;
  std::unique_ptr<Parts> parts_;
  MHD_Daemon* daemon_ = nullptr;
  std::atomic<bool> stopping_{false};
  std::thread watchdog_;
};

}  // namespace server
