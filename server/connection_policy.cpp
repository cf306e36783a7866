/*
 * Counts the open connections per address under one mutex, admits new ones by the share rule, and
 * moves each connection's deadline as its request goes through its stages. opened allocates the
 * handle and closed frees it; a watchdog calls sweep to shut down sockets past their deadline.
 */
#include "server/connection_policy.h"

#include <sys/socket.h>

namespace server {

bool may_connect(unsigned held, unsigned in_use, unsigned capacity, unsigned per_address) {
  if (in_use >= capacity || held >= per_address) return false;
  const unsigned others = in_use - held;
  // With capacity 10, in_use 6 and held 3, the 3 other connections let it in only while 3 < 4 free
  // slots; holding 4, it would be refused.
  return held == 0 || others == 0 || held < capacity - in_use;
}

bool ConnectionPolicy::admit(const std::string& address) {
  std::lock_guard lock(m_);
  const auto h = held_.find(address);
  return may_connect(h == held_.end() ? 0 : h->second, in_use_, capacity_, per_address_);
}

ConnectionPolicy::Connection* ConnectionPolicy::opened(const std::string& address, int fd) {
  // The first deadline is for the request's head, counted from opening.
  auto* c = new Connection{address, fd, Clock::now() + kHeadSeconds};
  std::lock_guard lock(m_);
  ++held_[address];
  ++in_use_;
  open_.insert(c);
  return c;
}

void ConnectionPolicy::set_deadline(Connection* c, Clock::duration after) {
  std::lock_guard lock(m_);
  // The maximum duration maps to the maximum time point, since adding it to now would overflow; a
  // request being handled has no deadline.
  c->deadline = after == Clock::duration::max() ? Clock::time_point::max() : Clock::now() + after;
}

void ConnectionPolicy::head_read(Connection* c) {
  set_deadline(c, kBodySeconds);
}

void ConnectionPolicy::handling(Connection* c) {
  set_deadline(c, Clock::duration::max());
}

void ConnectionPolicy::answered(Connection* c) {
  set_deadline(c, kAnswerSeconds);
}

void ConnectionPolicy::request_done(Connection* c) {
  set_deadline(c, kHeadSeconds);
}

void ConnectionPolicy::closed(Connection* c) {
  {
    std::lock_guard lock(m_);
    open_.erase(c);
    --in_use_;
    // An address is dropped once it holds none, so the map keeps only addresses with open
    // connections.
    if (--held_[c->address] == 0) held_.erase(c->address);
  }
  delete c;
}

int ConnectionPolicy::sweep(Clock::time_point now) {
  // Under the lock: a connection is closed (its socket given back) only after closed() has
  // taken it out, so the socket shut down here is still the connection's own.
  std::lock_guard lock(m_);
  int n = 0;
  for (Connection* c : open_)
    if (c->deadline <= now) {
      ::shutdown(c->fd, SHUT_RDWR);
      // The connection stays in the set until closed(); the maximum deadline keeps later sweeps
      // from shutting it down again.
      c->deadline = Clock::time_point::max();
      ++n;
    }
  return n;
}

}  // namespace server
