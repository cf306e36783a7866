/*
 * Keeps in memory, under one mutex per object, the failure counts of login attempts per source and
 * per login within a source, and the login form's pre-sessions keyed by the hash of their cookie
 * token. An attempt is judged twice: by arrival, which counts nothing, and by turn when its
 * check's turn comes, which counts it as running when it goes. Each check that went must then end
 * in failed or succeeded, the only calls that take it off the running count; a count with a
 * running check is never forgotten or evicted. Pre-sessions are opened, read for their CSRF token
 * and closed, always looked up by hash.
 */
#include "server/login_guard.h"

#include <algorithm>
#include <vector>

#include "server/secrets.h"

namespace server {

// ---- The slow-down ----------------------------------------------------------------------------

LoginGuard::Verdict LoginGuard::arrival(const std::string& source, const std::string& login,
                                        std::int64_t now) {
  std::lock_guard lock(m_);
  return judge(source, login, now, false);
}

LoginGuard::Verdict LoginGuard::turn(const std::string& source, const std::string& login,
                                     std::int64_t now) {
  std::lock_guard lock(m_);
  return judge(source, login, now, true);
}

LoginGuard::Verdict LoginGuard::judge(const std::string& source, const std::string& login,
                                      std::int64_t now, bool count) {
  // A full table makes room only for a source it does not hold yet; a known source is never the
  // reason for an eviction.
  if (sources_.size() >= kSources && sources_.count(source) == 0) forget_oldest(now);
  Source& s = sources_[source];
  const auto forget = [now](Count& c) {
    // No running check and no failure for over kForget seconds (900 000 ms): the count starts
    // afresh. A running check keeps it.
    if (c.running == 0 && now - c.last > kForget * 1000) c = Count{};
  };
  forget(s.all);
  // The logins a source tried: the one tried longest ago goes when there are many.
  if (s.logins.size() >= 64 && s.logins.count(login) == 0) {
    auto oldest = s.logins.end();
    for (auto it = s.logins.begin(); it != s.logins.end(); ++it)
      if (it->second.running == 0 &&
          (oldest == s.logins.end() || it->second.last < oldest->second.last))
        oldest = it;
    if (oldest != s.logins.end()) s.logins.erase(oldest);
  }
  Count& one = s.logins[login];
  forget(one);
  // Past `free` failures: 1 s, doubling with each further one, up to kMaxWait, from the last
  // failure. Below them, while the failures and the running checks leave room (else a second,
  // for the running ones to end).
  const auto wait = [now, count](const Count& c, int free) -> std::int64_t {
    if (c.failures >= free) {
      // From the last failure: with free = 5, seven failures wait 1 << 2 = 4 s; twenty wait 1 << 9
      // = 512 s, held to kMaxWait, 300 s. The shift is capped at 9 so it never overflows.
      const std::int64_t needed =
          1000 *
          std::min<std::int64_t>(kMaxWait, std::int64_t{1} << std::min(c.failures - free, 9));
      const std::int64_t left = needed - (now - c.last);
      if (left > 0) return left;
    }
    if (!count) return 0;
    // Below `free`, running checks use up room: with free = 5, three failures and two running
    // leave none, so a new one waits 1 s. At or past `free`, only one check runs at a time.
    const bool room = c.failures < free ? c.failures + c.running < free : c.running == 0;
    return room ? 0 : 1000;
  };
  const std::int64_t left = std::max(wait(s.all, kSourceFailures), wait(one, kAccountFailures));
  // Milliseconds rounded up to whole seconds: 1 ms left gives 1 s, 1500 ms gives 2 s.
  if (left > 0) return {false, (left + 999) / 1000};
  if (count) {
    ++s.all.running;
    ++one.running;
  }
  return {true, 0};
}

bool LoginGuard::clean(const std::string& source) {
  std::lock_guard lock(m_);
  const auto s = sources_.find(source);
  // A source never seen counts as clean.
  return s == sources_.end() || s->second.all.failures == 0;
}

void LoginGuard::failed(const std::string& source, const std::string& login, std::int64_t now) {
  std::lock_guard lock(m_);
  Source& s = sources_[source];
  for (Count* c : {&s.all, &s.logins[login]}) {
    // Held at zero so an outcome without a matching turn cannot make the count negative.
    c->running = std::max(0, c->running - 1);
    ++c->failures;
    c->last = now;
  }
}

void LoginGuard::succeeded(const std::string& source, const std::string& login) {
  std::lock_guard lock(m_);
  Source& s = sources_[source];
  for (Count* c : {&s.all, &s.logins[login]}) {
    c->running = std::max(0, c->running - 1);
    // Clears the source's failures and this login's, so the next check from the same gateway goes
    // at once; the other logins of the source keep their counts.
    c->failures = 0;
  }
}

// Room for a new source: the sources quiet for kForget go, and when too many are left, the half
// quiet the longest.
void LoginGuard::forget_oldest(std::int64_t now) {
  std::erase_if(sources_, [now](const auto& s) {
    return s.second.all.running == 0 && now - s.second.all.last > kForget * 1000;
  });
  if (sources_.size() < kSources) return;
  std::vector<std::int64_t> last;
  for (const auto& [source, s] : sources_) last.push_back(s.all.last);
  std::nth_element(last.begin(), last.begin() + static_cast<std::ptrdiff_t>(last.size() / 2),
                   last.end());
  // Every source not running whose last failure is at or before the median goes, ties included;
  // running ones stay, so the table may still hold kSources or more.
  const std::int64_t median = last[last.size() / 2];
  std::erase_if(sources_, [median](const auto& s) {
    return s.second.all.running == 0 && s.second.all.last <= median;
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
  // A source holding kPerSource pre-sessions loses its oldest until there is room; their hashes
  // remain in order_ until they reach its front.
  for (auto s = by_source_.find(source); s != by_source_.end() && s->second.size() >= kPerSource;
       s = by_source_.find(source)) {
    const std::string oldest = s->second.front();
    drop(oldest);
  }
  std::pair<std::string, std::string> out{random_token(), random_token()};
  // Only the hash of the cookie's token is kept; lookups hash what the browser brings.
  const std::string hash = token_hash(out.first);
  entries_[hash] = {out.second, source, now};
  order_.push_back(hash);
  by_source_[source].push_back(hash);
  return out;
}

std::string PreSessions::csrf(const std::string& token, std::int64_t now) {
  std::lock_guard lock(m_);
  const auto e = entries_.find(token_hash(token));
  // An expired pre-session answers "" but stays until open sweeps it from the front of order_.
  if (e == entries_.end() || now - e->second.opened > kLifetime) return "";
  return e->second.csrf;
}

void PreSessions::close(const std::string& token) {
  std::lock_guard lock(m_);
  drop(token_hash(token));
}

void PreSessions::drop(const std::string& hash) {
  const auto e = entries_.find(hash);
  // A hash already dropped is ignored, which lets open's sweep drop stale hashes without checking.
  if (e == entries_.end()) return;
  const auto s = by_source_.find(e->second.source);
  if (s != by_source_.end()) {
    std::erase(s->second, hash);
    if (s->second.empty()) by_source_.erase(s);
  }
  entries_.erase(e);
}

}  // namespace server
