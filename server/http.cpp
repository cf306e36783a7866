/*
 * Serves HTTP through libmicrohttpd, with one thread per connection, on either a Unix socket or an
 * IPv4 address, and hands each complete request to the Handler. For each request on_request is
 * called three ways: first with the head, where a Request is created and its framing and body
 * limit are settled; then once per body chunk; then a last time, when answer() runs the handler
 * and sends the Response. ConnectionPolicy hears of each stage (admit, opened, head_read,
 * handling, answered, request_done, closed), and a watchdog thread sweeps it every 250 ms. Bodies
 * of requests that `known` does not accept share one total byte budget, counted in
 * Parts::anonymous and returned by give_back().
 */
#include "server/http.h"

#include <arpa/inet.h>
#include <microhttpd.h>
#include <netinet/in.h>
#include <strings.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

#include "common/errors.h"
#include "server/connection_policy.h"

namespace server {

// Shared by every callback through the cls pointer they are registered with; the HttpServer owns
// it for the daemon's whole life.
struct HttpServer::Parts {
  Parts(const Limits& l, Handler h, Known k)
      : limits(l),
        handler(std::move(h)),
        known(std::move(k)),
        policy(l.connections, l.per_address) {}
  Limits limits;
  Handler handler;
  Known known;
  ConnectionPolicy policy;
  // Bytes of the bodies of requests before login, held at once.
  std::atomic<std::size_t> anonymous{0};
  // Stays -1 and the path empty when listening on TCP; port() and the destructor tell the two
  // modes apart by the path.
  int unix_socket = -1;
  std::string unix_path;
};

namespace {

using Parts = HttpServer::Parts;

// Null keys or values become empty strings; when emplace finds the name already present, the first
// value stays and odd_query marks the request.
MHD_Result collect_argument(void* cls, MHD_ValueKind, const char* key, const char* value) {
  auto* r = static_cast<Request*>(cls);
  if (!r->query.emplace(key ? key : "", value ? value : "").second) r->odd_query = true;
  return MHD_YES;
}

std::string header(MHD_Connection* c, const char* name) {
  const char* v = MHD_lookup_connection_value(c, MHD_HEADER_KIND, name);
  return v ? v : "";
}

// Only IPv4 and IPv6 addresses get text; a null address or any other family, such as a Unix-socket
// client, yields "".
std::string address_text(const sockaddr* a) {
  char text[INET6_ADDRSTRLEN] = "";
  if (a == nullptr) return "";
  if (a->sa_family == AF_INET)
    inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(a)->sin_addr, text, sizeof text);
  else if (a->sa_family == AF_INET6)
    inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6*>(a)->sin6_addr, text, sizeof text);
  return text;
}

std::string client_address(MHD_Connection* c) {
  const MHD_ConnectionInfo* info = MHD_get_connection_info(c, MHD_CONNECTION_INFO_CLIENT_ADDRESS);
  return info == nullptr ? "" : address_text(info->client_addr);
}

// Reads back the pointer that on_connection stored as the connection's context; this is null when
// libmicrohttpd gives no information.
ConnectionPolicy::Connection* connection_of(MHD_Connection* c) {
  const MHD_ConnectionInfo* info = MHD_get_connection_info(c, MHD_CONNECTION_INFO_SOCKET_CONTEXT);
  return info == nullptr ? nullptr
                         : static_cast<ConnectionPolicy::Connection*>(info->socket_context);
}

// What the head says of the body's framing and of the proxy, from every header line: a header
// given on several lines is one entry each (libmicrohttpd's lookup gives only the first).
struct Head {
  Request* request;
  int lengths = 0, encodings = 0;
};

// A Content-Length that is empty or holds a non-digit counts twice, so by itself it makes the
// request ambiguous; repeated X-Forwarded-For lines are joined with ", ", and the last
// X-Forwarded-Proto wins.
MHD_Result read_header(void* cls, MHD_ValueKind, const char* key, const char* value) {
  auto* h = static_cast<Head*>(cls);
  const std::string v = value ? value : "";
  if (key == nullptr) return MHD_YES;
  if (strcasecmp(key, MHD_HTTP_HEADER_CONTENT_LENGTH) == 0) {
    ++h->lengths;
    if (v.empty() || v.find_first_not_of("0123456789") != std::string::npos) ++h->lengths;
  } else if (strcasecmp(key, MHD_HTTP_HEADER_TRANSFER_ENCODING) == 0) {
    ++h->encodings;
  } else if (strcasecmp(key, "X-Forwarded-For") == 0) {
    std::string& f = h->request->forwarded_for;
    f += (f.empty() ? "" : ", ") + v;
  } else if (strcasecmp(key, "X-Forwarded-Proto") == 0) {
    h->request->forwarded_proto = v;
  }
  return MHD_YES;
}

// MUST_COPY copies the body into the response, so `r` may go away once this returns; the local
// reference is dropped right after queueing.
MHD_Result send(MHD_Connection* c, const Response& r, bool close) {
  MHD_Response* m = MHD_create_response_from_buffer(r.body.size(), const_cast<char*>(r.body.data()),
                                                    MHD_RESPMEM_MUST_COPY);
  if (m == nullptr) return MHD_NO;
  MHD_add_response_header(m, "Content-Type", r.type.c_str());
  for (const auto& [name, value] : r.headers)
    MHD_add_response_header(m, name.c_str(), value.c_str());
  if (close) MHD_add_response_header(m, MHD_HTTP_HEADER_CONNECTION, "close");
  const MHD_Result ok = MHD_queue_response(c, static_cast<unsigned>(r.status), m);
  MHD_destroy_response(m);
  return ok;
}

// The body's bytes counted against the memory of the bodies before login given back.
void give_back(Parts& p, Request& r) {
  p.anonymous -= r.held;
  r.held = 0;
  std::string().swap(r.body);
}

// The body is given back only after the handler has run, so its bytes still count against the
// budget while the handler uses them.
MHD_Result answer(Parts& p, MHD_Connection* c, Request& r) {
  ConnectionPolicy::Connection* conn = connection_of(c);
  if (conn != nullptr) p.policy.handling(conn);
  const Response response = p.handler(r);
  give_back(p, r);
  if (conn != nullptr) p.policy.answered(conn);
  // A request whose body could not be framed, or was not read to its end, ends its connection:
  // what follows it on the connection is never read as a request.
  return send(c, response, r.ambiguous_length || r.too_large || r.bodies_full);
}

// The request's head: its fields, its framing, and the most its body may hold.
void read_head(Parts& p, MHD_Connection* c, const char* url, const char* method,
               const char* version, Request& r) {
  r.method = method ? method : "";
  r.path = url ? url : "";
  r.address = client_address(c);
  MHD_get_connection_values(c, MHD_GET_ARGUMENT_KIND, collect_argument, &r);
  r.cookie = header(c, MHD_HTTP_HEADER_COOKIE);
  r.content_type = header(c, MHD_HTTP_HEADER_CONTENT_TYPE);
  Head h{&r};
  MHD_get_connection_values(c, MHD_HEADER_KIND, read_header, &h);
  // An HTTP/1.0 request with any Transfer-Encoding counts as ambiguous. So does, for example, a
  // request with one Content-Length plus one Transfer-Encoding.
  const bool old = version != nullptr && std::strcmp(version, MHD_HTTP_VERSION_1_0) == 0;
  r.ambiguous_length = h.lengths > 1 || h.encodings > 1 || (h.lengths > 0 && h.encodings > 0) ||
                       (old && h.encodings > 0);
  // With neither header there is no body, and body_limit keeps its default.
  if (h.lengths == 0 && h.encodings == 0) return;  // no body
  // A limit below limits.body is what marks the request as anonymous when its chunks arrive.
  r.body_limit = p.known(r) ? p.limits.body : p.limits.anonymous_body;
  const std::string length = header(c, MHD_HTTP_HEADER_CONTENT_LENGTH);
  // The declared length is checked before any byte is read; more than 12 digits is refused without
  // parsing. Example: "5000000" against a limit of 1048576 sets too_large.
  if (!length.empty() &&
      (length.size() > 12 || std::strtoull(length.c_str(), nullptr, 10) > r.body_limit))
    r.too_large = true;
}

MHD_Result on_request(void* cls, MHD_Connection* c, const char* url, const char* method,
                      const char* version, const char* upload, std::size_t* upload_size,
                      void** state) {
  Parts& p = *static_cast<Parts*>(cls);
  auto* r = static_cast<Request*>(*state);
  // The first call for a request brings only its head; the Request lives in *state until
  // on_completed deletes it.
  if (r == nullptr) {
    r = new Request;
    *state = r;
    read_head(p, c, url, method, version, *r);
    if (ConnectionPolicy::Connection* conn = connection_of(c)) p.policy.head_read(conn);
    // A body announced too large, or framed two ways, is refused before it is read.
    if (r->too_large || r->ambiguous_length) return answer(p, c, *r);
    return MHD_YES;
  }
  // Setting *upload_size to 0 tells libmicrohttpd the whole chunk was consumed.
  if (*upload_size != 0) {
    const std::size_t n = *upload_size;
    *upload_size = 0;
    // After a refusal the bytes are still consumed but dropped, so the request reaches its final
    // call and gets its answer; that answer closes the connection.
    if (r->too_large || r->bodies_full) return MHD_YES;
    if (r->body.size() + n > r->body_limit) {
      r->too_large = true;
      give_back(p, *r);
    } else if (r->body_limit < p.limits.body && (p.anonymous += n) > p.limits.anonymous_bodies) {
      p.anonymous -= n;
      r->bodies_full = true;
      give_back(p, *r);
    } else {
      // Only anonymous bytes are added to `held`, so give_back subtracts exactly what this request
      // added.
      if (r->body_limit < p.limits.body) r->held += n;
      r->body.append(upload, n);
    }
    return MHD_YES;
  }
  // The final call comes with no upload bytes and marks the end of the body.
  return answer(p, c, *r);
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
    // "%41" becomes 'A'; a '%' without two hex digits, and "%00", are copied as they are. The
    // output never runs ahead of the input, so decoding in place is sound.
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

// Runs for every request that ends, including on error or timeout, so held bytes are always
// returned before the Request is freed.
void on_completed(void* cls, MHD_Connection* c, void** state, MHD_RequestTerminationCode) {
  Parts& p = *static_cast<Parts*>(cls);
  if (auto* r = static_cast<Request*>(*state)) {
    give_back(p, *r);
    delete r;
  }
  *state = nullptr;
  if (ConnectionPolicy::Connection* conn = connection_of(c)) p.policy.request_done(conn);
}

// The context stored at start is what connection_of later reads; on close it is released to the
// policy once and then cleared.
void on_connection(void* cls, MHD_Connection* c, void** context,
                   MHD_ConnectionNotificationCode code) {
  Parts& p = *static_cast<Parts*>(cls);
  if (code == MHD_CONNECTION_NOTIFY_STARTED) {
    const MHD_ConnectionInfo* fd = MHD_get_connection_info(c, MHD_CONNECTION_INFO_CONNECTION_FD);
    *context = p.policy.opened(client_address(c), fd ? fd->connect_fd : -1);
  } else if (*context != nullptr) {
    p.policy.closed(static_cast<ConnectionPolicy::Connection*>(*context));
    *context = nullptr;
  }
}

// Refuses a connection by its address before any request on it is read.
MHD_Result on_accept(void* cls, const sockaddr* address, socklen_t) {
  return static_cast<Parts*>(cls)->policy.admit(address_text(address)) ? MHD_YES : MHD_NO;
}

// A listening Unix socket at `path`, mode 0660; a socket left there by a server that was
// killed is replaced, anything else is refused.
int unix_socket(const std::string& path) {
  sockaddr_un where{};
  // The path must fit together with its terminating NUL, hence >=.
  if (path.size() >= sizeof where.sun_path)
    common::stop("--listen: the socket's path '" + common::printable(path) + "' is too long");
  struct stat st {};
  // lstat does not follow a symbolic link; only an existing socket is removed, and anything else
  // stops the start-up.
  if (::lstat(path.c_str(), &st) == 0) {
    if (!S_ISSOCK(st.st_mode)) common::stop("--listen: " + path + " exists and is not a socket");
    ::unlink(path.c_str());
  }
  where.sun_family = AF_UNIX;
  std::memcpy(where.sun_path, path.c_str(), path.size() + 1);
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  // At the first failing step the errno text is saved before close can change it, and the
  // descriptor is closed.
  if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&where), sizeof where) != 0 ||
      ::chmod(path.c_str(), 0660) != 0 || ::listen(fd, SOMAXCONN) != 0) {
    const std::string why = std::strerror(errno);
    if (fd >= 0) ::close(fd);
    common::stop("cannot listen on " + path + " (" + why + ")");
  }
  return fd;
}

}  // namespace

HttpServer::HttpServer(const Listen& where, const Limits& limits, Handler handler, Known known)
    : limits_(limits),
      parts_(std::make_unique<Parts>(limits, std::move(handler), std::move(known))) {
  Parts* p = parts_.get();
  // MHD_OptionItem carries values as intptr_t, so the callbacks' function pointers are cast to
  // fit.
  const auto fn = [](auto f) { return reinterpret_cast<intptr_t>(f); };
  MHD_OptionItem options[] = {{MHD_OPTION_CONNECTION_LIMIT, limits_.connections, nullptr},
                              {MHD_OPTION_CONNECTION_TIMEOUT, limits_.timeout_seconds, nullptr},
                              {MHD_OPTION_CONNECTION_MEMORY_LIMIT,
                               static_cast<intptr_t>(limits_.connection_memory), nullptr},
                              {MHD_OPTION_THREAD_STACK_SIZE, 1024 * 1024, nullptr},
                              {MHD_OPTION_LISTEN_BACKLOG_SIZE, SOMAXCONN, nullptr},
                              {MHD_OPTION_UNESCAPE_CALLBACK, fn(&unescape), nullptr},
                              {MHD_OPTION_NOTIFY_COMPLETED, fn(&on_completed), p},
                              {MHD_OPTION_NOTIFY_CONNECTION, fn(&on_connection), p},
                              {MHD_OPTION_END, 0, nullptr}};
  const unsigned flags =
      MHD_USE_THREAD_PER_CONNECTION | MHD_USE_INTERNAL_POLLING_THREAD | MHD_USE_POLL;
  if (!where.unix_path.empty()) {
    p->unix_socket = unix_socket(where.unix_path);
    p->unix_path = where.unix_path;
    // libmicrohttpd is handed the socket made above; if the daemon fails, the socket is closed and
    // its file removed.
    daemon_ = MHD_start_daemon(flags, 0, &on_accept, p, &on_request, p, MHD_OPTION_LISTEN_SOCKET,
                               p->unix_socket, MHD_OPTION_ARRAY, options, MHD_OPTION_END);
    if (daemon_ == nullptr) {
      ::close(p->unix_socket);
      ::unlink(where.unix_path.c_str());
      common::stop("cannot listen on " + where.unix_path);
    }
  } else {
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_port = htons(where.port);
    if (inet_pton(AF_INET, where.address.c_str(), &at.sin_addr) != 1)
      common::stop("--listen: '" + where.address + "' is not an IPv4 address");
    daemon_ =
        MHD_start_daemon(flags, where.port, &on_accept, p, &on_request, p, MHD_OPTION_SOCK_ADDR,
                         &at, MHD_OPTION_ARRAY, options, MHD_OPTION_END);
    if (daemon_ == nullptr)
      common::stop("cannot listen on " + where.address + ":" + std::to_string(where.port) +
                   " (in use, or not an address of this machine)");
  }
  // The deadlines' watchdog.
  watchdog_ = std::thread([this] {
    // The stop flag is checked every 250 ms, so the destructor waits at most about that long, plus
    // one sweep.
    while (!stopping_) {
      std::this_thread::sleep_for(std::chrono::milliseconds(250));
      parts_->policy.sweep(ConnectionPolicy::Clock::now());
    }
  });
}

// The watchdog is joined before the daemon stops, so no sweep runs while connections are being
// closed; the socket file is removed last.
HttpServer::~HttpServer() {
  stopping_ = true;
  if (watchdog_.joinable()) watchdog_.join();
  // libmicrohttpd closes the listening socket as it stops.
  if (daemon_ != nullptr) MHD_stop_daemon(daemon_);
  if (!parts_->unix_path.empty()) ::unlink(parts_->unix_path.c_str());
}

std::uint16_t HttpServer::port() const {
  // The port is 0 on a Unix socket; otherwise it is the port the daemon reports as bound, or 0 if
  // libmicrohttpd gives no information.
  if (!parts_->unix_path.empty()) return 0;
  const MHD_DaemonInfo* info = MHD_get_daemon_info(daemon_, MHD_DAEMON_INFO_BIND_PORT);
  return info ? info->port : 0;
}

}  // namespace server
