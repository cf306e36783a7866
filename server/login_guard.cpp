#include "server/login_guard.h"

#include <algorithm>
#include <vector>

#include "server/secrets.h"

namespace server {

// ---- The slow-down ----------------------------------------------------------------------------

std::int64_t LoginGuard::admit(const std::string& source, const std::string& login,
                               std::int64_t now) {
  std::lock_guard lock(m_);
  if (sources_.size() >= kSources && sources_.count(source) == 0) forget_oldest(now);
  Source& s = sources_[source];
  if (now - s.all.last > kForget * 1000) s = Source{};
  // The logins a source tried: the one tried longest ago goes when there are many.
  if (s.logins.size() >= 64 && s.logins.count(login) == 0)
    s.logins.erase(std::min_element(s.logins.begin(), s.logins.end(), [](auto& a, auto& b) {
      return a.second.last < b.second.last;
    }));
  Count& one = s.logins[login];
  if (now - one.last > kForget * 1000) one = Count{};
  // The wait after `free` failures: 1 s, doubling with each further one, up to kMaxWait, from
  // the last failure; in milliseconds.
  const auto wait = [now](const Count& c, int free) -> std::int64_t {
    if (c.failures < free) return 0;
    const std::int64_t needed =
        1000 * std::min<std::int64_t>(kMaxWait, std::int64_t{1} << std::min(c.failures - free, 9));
    return std::max<std::int64_t>(0, needed - (now - c.last));
  };
  const std::int64_t w = std::max(wait(s.all, kSourceFailures), wait(one, kAccountFailures));
  if (w > 0) return (w + 999) / 1000;
  for (Count* c : {&s.all, &one}) {
    ++c->failures;
    c->last = now;
  }
  return 0;
}

void LoginGuard::withdraw(const std::string& source, const std::string& login) {
  std::lock_guard lock(m_);
  const auto s = sources_.find(source);
  if (s == sources_.end()) return;
  s->second.all.failures = std::max(0, s->second.all.failures - 1);
  const auto one = s->second.logins.find(login);
  if (one != s->second.logins.end()) one->second.failures = std::max(0, one->second.failures - 1);
}

void LoginGuard::succeeded(const std::string& source, const std::string& login) {
  std::lock_guard lock(m_);
  const auto s = sources_.find(source);
  if (s == sources_.end()) return;
  s->second.all = Count{};
  s->second.logins.erase(login);
}

// Room for a new source: the sources quiet for kForget go, and when too many are left, the half
// quiet the longest.
void LoginGuard::forget_oldest(std::int64_t now) {
  std::erase_if(sources_,
                [now](const auto& s) { return now - s.second.all.last > kForget * 1000; });
  if (sources_.size() < kSources) return;
  std::vector<std::int64_t> last;
  for (const auto& [source, s] : sources_) last.push_back(s.all.last);
  std::nth_element(last.begin(), last.begin() + static_cast<std::ptrdiff_t>(last.size() / 2),
                   last.end());
  const std::int64_t median = last[last.size() / 2];
  std::erase_if(sources_, [median](const auto& s) { return s.second.all.last <= median; });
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
