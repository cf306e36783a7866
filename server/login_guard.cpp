#include "server/login_guard.h"

#include <algorithm>
#include <vector>

#include "server/secrets.h"

namespace server {

// ---- The slow-down ----------------------------------------------------------------------------

namespace {

std::int64_t clock_ms() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// One pending check ended.
void ended(int& pending) {
  pending = std::max(0, pending - 1);
}

}  // namespace

LoginGuard::Verdict LoginGuard::admit(const std::string& source, const std::string& login,
                                      std::int64_t now) {
  std::lock_guard lock(m_);
  return judge(source, login, now);
}

LoginGuard::Verdict LoginGuard::judge(const std::string& source, const std::string& login,
                                      std::int64_t now) {
  if (sources_.size() >= kSources && sources_.count(source) == 0) forget_oldest(now);
  Source& s = sources_[source];
  const auto forget = [now](Count& c) {
    if (c.pending == 0 && now - c.last > kForget * 1000) c = Count{};
  };
  forget(s.all);
  // The logins a source tried: the one tried longest ago goes when there are many.
  if (s.logins.size() >= 64 && s.logins.count(login) == 0) {
    auto oldest = s.logins.end();
    for (auto it = s.logins.begin(); it != s.logins.end(); ++it)
      if (it->second.pending == 0 &&
          (oldest == s.logins.end() || it->second.last < oldest->second.last))
        oldest = it;
    if (oldest != s.logins.end()) s.logins.erase(oldest);
  }
  Count& one = s.logins[login];
  forget(one);
  // Past `free` failures: 1 s, doubling with each further one, up to kMaxWait, from the last
  // failure, and one check at a time. Below them: while the failures and the pending checks
  // leave room.
  const auto verdict = [now](const Count& c, int free) -> Verdict {
    if (c.failures >= free) {
      const std::int64_t needed =
          1000 *
          std::min<std::int64_t>(kMaxWait, std::int64_t{1} << std::min(c.failures - free, 9));
      const std::int64_t left = needed - (now - c.last);
      if (left > 0) return {Kind::slowed, (left + 999) / 1000};
      return {c.pending == 0 ? Kind::go : Kind::wait, 0};
    }
    return {c.failures + c.pending < free ? Kind::go : Kind::wait, 0};
  };
  const Verdict a = verdict(s.all, kSourceFailures), b = verdict(one, kAccountFailures);
  if (a.kind == Kind::slowed || b.kind == Kind::slowed)
    return {Kind::slowed, std::max(a.seconds, b.seconds)};
  if (a.kind == Kind::wait || b.kind == Kind::wait) return {Kind::wait, 0};
  ++s.all.pending;
  ++one.pending;
  return {Kind::go, 0};
}

LoginGuard::Verdict LoginGuard::admit_in_turn(const std::string& source, const std::string& login,
                                              std::chrono::milliseconds patience) {
  const auto until = std::chrono::steady_clock::now() + patience;
  std::unique_lock lock(m_);
  for (;;) {
    const Verdict v = judge(source, login, clock_ms());
    if (v.kind != Kind::wait) return v;
    if (ended_.wait_until(lock, until) == std::cv_status::timeout) return {Kind::busy, 5};
  }
}

void LoginGuard::failed(const std::string& source, const std::string& login, std::int64_t now) {
  {
    std::lock_guard lock(m_);
    Source& s = sources_[source];
    for (Count* c : {&s.all, &s.logins[login]}) {
      ended(c->pending);
      ++c->failures;
      c->last = now;
    }
  }
  ended_.notify_all();
}

void LoginGuard::succeeded(const std::string& source, const std::string& login) {
  {
    std::lock_guard lock(m_);
    Source& s = sources_[source];
    for (Count* c : {&s.all, &s.logins[login]}) {
      ended(c->pending);
      c->failures = 0;
    }
  }
  ended_.notify_all();
}

void LoginGuard::withdraw(const std::string& source, const std::string& login) {
  {
    std::lock_guard lock(m_);
    Source& s = sources_[source];
    for (Count* c : {&s.all, &s.logins[login]}) ended(c->pending);
  }
  ended_.notify_all();
}

LoginGuard::Attempt::~Attempt() {
  if (!done_) guard_.withdraw(source_, login_);
}

void LoginGuard::Attempt::failed() {
  done_ = true;
  guard_.failed(source_, login_, clock_ms());
}

void LoginGuard::Attempt::succeeded() {
  done_ = true;
  guard_.succeeded(source_, login_);
}

// Room for a new source: the sources quiet for kForget go, and when too many are left, the half
// quiet the longest.
void LoginGuard::forget_oldest(std::int64_t now) {
  std::erase_if(sources_, [now](const auto& s) {
    return s.second.all.pending == 0 && now - s.second.all.last > kForget * 1000;
  });
  if (sources_.size() < kSources) return;
  std::vector<std::int64_t> last;
  for (const auto& [source, s] : sources_) last.push_back(s.all.last);
  std::nth_element(last.begin(), last.begin() + static_cast<std::ptrdiff_t>(last.size() / 2),
                   last.end());
  const std::int64_t median = last[last.size() / 2];
  std::erase_if(sources_, [median](const auto& s) {
    return s.second.all.pending == 0 && s.second.all.last <= median;
  });
}

// ---- The pre-sessions -------------------------------------------------------------------------

std::pair<std::string, std::string> PreSessions::open(const std::string& source, std::int64_t now) {
  std::lock_guard lock(m_);
  // The expired, and the oldest while there are too many.
  while (!order_.empty()) {
    const auto e = entries_.find(order_.front());
    if (e != entries_.end() && now - e->second.opened <= kLifetime &&
        entries_.size() < kPreSessions)
      break;
    const std::string oldest = order_.front();
    order_.pop_front();
    drop(oldest);
  }
  for (auto s = by_source_.find(source); s != by_source_.end() && s->second.size() >= kPerSource;
       s = by_source_.find(source)) {
    const std::string oldest = s->second.front();
    drop(oldest);
  }
  std::pair<std::string, std::string> out{random_token(), random_token()};
  const std::string hash = token_hash(out.first);
  entries_[hash] = {out.second, source, now};
  order_.push_back(hash);
  by_source_[source].push_back(hash);
  return out;
}

std::string PreSessions::csrf(const std::string& token, std::int64_t now) {
  std::lock_guard lock(m_);
  const auto e = entries_.find(token_hash(token));
  if (e == entries_.end() || now - e->second.opened > kLifetime) return "";
  return e->second.csrf;
}

void PreSessions::close(const std::string& token) {
  std::lock_guard lock(m_);
  drop(token_hash(token));
}

void PreSessions::drop(const std::string& hash) {
  const auto e = entries_.find(hash);
  if (e == entries_.end()) return;
  const auto s = by_source_.find(e->second.source);
  if (s != by_source_.end()) {
    std::erase(s->second, hash);
    if (s->second.empty()) by_source_.erase(s);
  }
  entries_.erase(e);
}

}  // namespace server
