// The password checks of the logins, on a few threads of their own (one per core, at a lower
// priority than the pages): Argon2id takes tens of milliseconds and megabytes on purpose, so the
// checks wait in a queue, and the queue decides who gets the cores when a class logs in at once
// or a storm of logins comes from one address or from many.
//
// The queue is fair between sources (the client's address): it holds the waiting checks of each
// source apart and takes them in turn, one per source, so that a source with one check waits
// for at most one check of each other source, however many those hold. Sources whose logins
// have not failed lately go first: a storm's sources fail at once and wait behind them, while a
// class (each right password clearing its source) and a student who typed her password right
// keep their place ahead. It never runs two checks of one account at once: a check of an
// account whose check is running waits, and the next source's check goes first. It is bounded:
// when it is full, the newest check of the source holding the most is dropped for a source
// holding fewer, and otherwise the new check is turned away; a dropped or turned-away check is
// answered "busy" (503 with Retry-After).
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>

namespace server {

// The queue's order alone, without threads: what may start next, given the jobs waiting and
// the accounts whose checks are running.
class FairQueue {
 public:
  explicit FairQueue(std::size_t capacity) : capacity_(capacity) {}

  struct Admission {
    bool accepted = false;
    std::optional<std::uint64_t> dropped;  // a job taken out of the queue to make room
  };
  // Queues job `id` of `source` for `account`, among the sources that go first when `first`.
  Admission push(std::uint64_t id, const std::string& source, const std::string& account,
                 bool first = true);

  struct Next {
    std::uint64_t id = 0;
    std::string account;
  };
  // The job to start now: of the sources that go first if any of theirs may start, else of the
  // others; among them the oldest job of the source after the one served last (in the order of
  // their names, round and round) whose account has no running job. Nothing when no job may
  // start. Its account counts as running until done().
  std::optional<Next> pop();
  // A job of `account` has ended.
  void done(const std::string& account);

  std::size_t size() const { return size_; }

 private:
  struct Job {
    std::uint64_t id;
    std::string account;
  };
  using Sources = std::map<std::string, std::deque<Job>>;  // by source, oldest first
  struct Level {
    Sources waiting;
    std::string last;  // the source served last
    bool served = false;
  };
  std::size_t capacity_;
  std::size_t size_ = 0;
  Level levels_[2];                // [0]: the sources that go first
  std::set<std::string> running_;  // accounts
  std::optional<Next> pop(Level& level);
  std::size_t held(const std::string& source) const;
};

// The outcome of a password check.
enum class Check { match, mismatch, left_out, busy };

// How many checks may wait at once: room for a class of 200 logging in at the same second
// behind one address, with some to spare.
inline constexpr std::size_t kChecksWaiting = 256;

// A check of a login's password, and what the login's guard does around it on the pool's
// thread: `turn`() when the check's turn has come, before the hash (false leaves the check out:
// Check::left_out), and `outcome`(match) after it, before another check of the account starts.
struct PasswordCheck {
  std::string source, account;
  bool first = true;  // the source goes first (no failed login lately)
  std::string hash;   // crypto_pwhash_str's text
  std::string_view password;
  std::function<bool()> turn;
  std::function<void(bool)> outcome;
};

// Runs `check` on the pool in its turn. After a match, when the hash was made with other
// parameters than today's (hash_cost), `*rehashed` gets a new hash of the password, made in the
// same turn.
Check check_password(const PasswordCheck& check, std::string* rehashed);

}  // namespace server
