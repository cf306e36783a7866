// What guards the login form, in the server's memory: the slow-down of failed logins by source,
// and the pre-sessions that bind the login form's CSRF token to the browser that loaded it.
//
// The slow-down is by source (the client's address), never by account alone: a classmate's
// wrong guesses from her own address never keep the right password out from another. A source
// may fail 20 times (an address may be a lab's gateway), and 5 times for one account, before its
// next attempt waits 1 s, doubling with each further failure up to 300 s; a source quiet for 15
// minutes starts afresh, and a right password clears its source.
//
// An attempt counts from the moment its check's turn comes in the hash queue, before its
// password is checked: the checks running count with the failures, and a check whose turn
// comes when they leave no room is left out and slowed. As the queue never checks one account
// twice at once, 40 wrong passwords for one account sent together from one address get 5
// checks and the rest are slowed; and as the queue takes a source's checks one by one, a class
// of 200 behind one gateway, logging in at once, goes through, each right password clearing
// the way for the next.
//
// A pre-session is what GET /login hands out: a random token in a cookie, and kept here, by the
// token's hash, the CSRF token the form carries. POST /login must bring both: a form posted from
// another site, or with a cookie planted by one, has no pre-session of its own.
//
// Both are bounded: at most kSources sources and kPreSessions pre-sessions (the oldest go first),
// and 1024 pre-sessions per source (a class behind one gateway loads the form at once). Both
// are forgotten when the server stops.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <unordered_map>
#include <utility>

namespace server {

class LoginGuard {
 public:
  static constexpr int kSourceFailures = 20;
  static constexpr int kAccountFailures = 5;
  static constexpr std::int64_t kMaxWait = 300;
  static constexpr std::int64_t kForget = 900;
  static constexpr std::size_t kSources = 100000;

  // What becomes of an attempt: checked now, or slowed (`seconds` to wait).
  struct Verdict {
    bool go = true;
    std::int64_t seconds = 0;
  };

  // Times are in milliseconds: a wait of 1 s is a whole second, whatever the second it
  // started in.
  //
  // An attempt at `login` from `source` at `now_ms` as it arrives: slowed when the source is
  // waiting out its failures; nothing is counted.
  Verdict arrival(const std::string& source, const std::string& login, std::int64_t now_ms);
  // The same when its check's turn has come, and counted as running when it goes.
  Verdict turn(const std::string& source, const std::string& login, std::int64_t now_ms);
  // The outcome of a running check: a wrong password (a failure at `now_ms`), or a right one
  // (the source starts afresh).
  void failed(const std::string& source, const std::string& login, std::int64_t now_ms);
  void succeeded(const std::string& source, const std::string& login);
  // Whether no login from `source` has failed lately: its checks go first in the queue.
  bool clean(const std::string& source);

 private:
  struct Count {
    int failures = 0;
    int running = 0;
    std::int64_t last = 0;  // the last failure, ms
  };
  struct Source {
    Count all;
    std::map<std::string, Count> logins;
  };
  std::mutex m_;
  std::unordered_map<std::string, Source> sources_;
  Verdict judge(const std::string& source, const std::string& login, std::int64_t now_ms,
                bool count);
  void forget_oldest(std::int64_t now_ms);
};

class PreSessions {
 public:
  static constexpr std::int64_t kLifetime = 3600;
  static constexpr std::size_t kPerSource = 1024;
  static constexpr std::size_t kPreSessions = 100000;

  // A new pre-session of `source`: {the cookie's token, the form's CSRF token}.
  std::pair<std::string, std::string> open(const std::string& source, std::int64_t now);
  // The CSRF token of the pre-session whose cookie holds `token` ("" when there is none).
  std::string csrf(const std::string& token, std::int64_t now);
  // The pre-session of `token` used up (a login made with it).
  void close(const std::string& token);

 private:
  struct Entry {
    std::string csrf, source;
    std::int64_t opened = 0;
  };
  std::mutex m_;
  std::unordered_map<std::string, Entry> entries_;  // by the hash of the cookie's token
  std::deque<std::string> order_;                   // the hashes, oldest first
  std::unordered_map<std::string, std::deque<std::string>> by_source_;
  void drop(const std::string& hash);
};

}  // namespace server
