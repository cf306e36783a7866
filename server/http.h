// The HTTP side of the server, over libmicrohttpd: one thread per connection (a slow request
// holds up only its own connection), a limit on connections in all and per address, a time
// limit on an idle connection, a memory limit per connection (which bounds the request line and
// headers), and a limit on the request body. Each request is handed whole to one function.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

struct MHD_Daemon;

namespace server {

struct Request {
  std::string method, path, address;
  std::map<std::string, std::string> query;
  std::string cookie, content_type, forwarded_for, forwarded_proto;
  std::string body;
  bool too_large = false;  // the body went past the limit; it was not kept
  bool odd_query = false;  // a query argument given twice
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
};

class HttpServer {
 public:
  using Handler = std::function<Response(Request&)>;
  // Listens on `address` (an IPv4 address) and `port` (0: any free port). A failure is a
  // common::Stop.
  HttpServer(const std::string& address, std::uint16_t port, const Limits& limits, Handler handler);
  ~HttpServer();
  HttpServer(const HttpServer&) = delete;
  HttpServer& operator=(const HttpServer&) = delete;
  std::uint16_t port() const;
  const Limits& limits() const { return limits_; }
  const Handler& handler() const { return handler_; }

 private:
  MHD_Daemon* daemon_ = nullptr;
  Limits limits_;
  Handler handler_;
};

}  // namespace server
