// The password checks of the logins, on a few threads of their own (one per core, at a lower
// priority than the pages): Argon2id takes tens of milliseconds and megabytes on purpose, so the
// checks wait in a queue, and the queue decides who gets the cores when a class logs in at once
// or a client floods the login form.
//
// The queue is fair between sources (the client's address): it holds the waiting checks of each
// source apart and takes them in turn, one per source, so that a source with one check waits
// for at most one check of each other source, however many those hold. It never runs two checks
// of one account at once: a check of an account whose check is running waits, and the next
// source's check goes first. It is bounded: when it is full, the newest check of the source
// holding the most is dropped for a source holding fewer, and otherwise the new check is turned
// away; a dropped or turned-away check is answered "busy" (503 with Retry-After).
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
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
  // Queues job `id` of `source` for `account`.
  Admission push(std::uint64_t id, const std::string& source, const std::string& account);

  struct Next {
    std::uint64_t id = 0;
    std::string account;
  };
  // The job to start now: the oldest job of the source after the one served last (in the order
  // of their names, round and round) whose account has no running job; nothing when no job may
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
  std::size_t capacity_;
  std::size_t size_ = 0;
  std::map<std::string, std::deque<Job>> waiting_;  // by source, oldest first
  std::set<std::string> running_;                   // accounts
  std::string last_;                                // the source served last
  bool served_ = false;
};

// The outcome of a password check.
enum class Check { match, mismatch, busy };

// How many checks may wait at once: room for a class of 200 logging in at the same second
// behind one address, with some to spare.
inline constexpr std::size_t kChecksWaiting = 256;

// Checks `password` against the stored `hash` of `account` (crypto_pwhash_str's text) on the
// pool, in the turn of `source`. After a match, when the hash was made with other parameters
// than today's (hash_cost), `*rehashed` gets a new hash of the password, made in the same turn.
Check check_password(const std::string& source, const std::string& account, const std::string& hash,
                     std::string_view password, std::string* rehashed);

}  // namespace server
