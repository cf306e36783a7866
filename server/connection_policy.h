// Who may hold the server's connections, and for how long. Each connection has a thread of its
// own, so a client that holds many, or holds them long, can keep every other client out; two
// rules keep a share for the others.
//
// Share: a new connection from an address is taken while the address holds fewer than
// --per-address, and, when other addresses hold connections too, fewer than there are free
// slots. An address alone may take up to --per-address; a newcomer (holding none) gets a slot
// while any is free; a group of g addresses that tries to take them all stops with about
// 1/(g + 1) of them free, of which a newcomer gets about half: 17 addresses against 1024
// connections leave 55 free, and a newcomer 27 of them, more than a browser opens.
//
// Deadlines: a connection must bring a request's whole head within kHeadSeconds of opening (or
// of its previous answer), and the request's whole body within kBodySeconds of its head; the
// answer must be taken within kAnswerSeconds. These run whatever the client sends meanwhile, so
// a client trickling a byte at a time (slowloris) is cut off; the idle timeout of
// libmicrohttpd, which restarts at each byte, only closes connections that send nothing. A
// connection past its deadline is shut down by a watchdog thread; a request being handled has
// none.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <set>
#include <string>

namespace server {

// The share rule on its own: may an address holding `held` of the `in_use` connections (of
// `capacity`) open one more?
bool may_connect(unsigned held, unsigned in_use, unsigned capacity, unsigned per_address);

class ConnectionPolicy {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr std::chrono::seconds kHeadSeconds{10};
  static constexpr std::chrono::seconds kBodySeconds{60};
  static constexpr std::chrono::seconds kAnswerSeconds{60};

  ConnectionPolicy(unsigned capacity, unsigned per_address)
      : capacity_(capacity), per_address_(per_address) {}

  // The accept policy: may a connection from `address` be taken now?
  bool admit(const std::string& address);

  // A connection's life: opened (socket `fd`), its request's head read, being handled, its
  // answer queued, its request done (the next request's head awaited), closed. The handle is
  // what opened() returns.
  struct Connection;
  Connection* opened(const std::string& address, int fd);
  void head_read(Connection* c);
  void handling(Connection* c);
  void answered(Connection* c);
  void request_done(Connection* c);
  void closed(Connection* c);

  // Shuts down every connection past its deadline at `now`; the number shut down.
  int sweep(Clock::time_point now);

 private:
  unsigned capacity_, per_address_;
  std::mutex m_;
  std::map<std::string, unsigned> held_;  // connections by address
  unsigned in_use_ = 0;
  std::set<Connection*> open_;
  void set_deadline(Connection* c, Clock::duration after);
};

struct ConnectionPolicy::Connection {
  std::string address;
  int fd = -1;
  Clock::time_point deadline = Clock::time_point::max();
};

}  // namespace server
