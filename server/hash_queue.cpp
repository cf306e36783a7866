#include "server/hash_queue.h"

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <unordered_map>

#include "server/secrets.h"

namespace server {

std::size_t FairQueue::held(const std::string& source) const {
  std::size_t n = 0;
  for (const Level& level : levels_)
    if (const auto it = level.waiting.find(source); it != level.waiting.end())
      n += it->second.size();
  return n;
}

FairQueue::Admission FairQueue::push(std::uint64_t id, const std::string& source,
                                     const std::string& account, bool first) {
  Admission a;
  if (size_ >= capacity_) {
    // The source holding the most, and its newest job among those that go last if it has any.
    const std::size_t own = held(source);
    std::string most;
    std::size_t most_held = 0;
    for (const Level& level : levels_)
      for (const auto& [s, jobs] : level.waiting)
        if (const std::size_t n = held(s); n > most_held) {
          most = s;
          most_held = n;
        }
    if (most_held < own + 2) return a;
    Level& from = levels_[1].waiting.count(most) ? levels_[1] : levels_[0];
    const auto it = from.waiting.find(most);
    a.dropped = it->second.back().id;
    it->second.pop_back();
    if (it->second.empty()) from.waiting.erase(it);
    --size_;
  }
  levels_[first ? 0 : 1].waiting[source].push_back({id, account});
  ++size_;
  a.accepted = true;
  return a;
}

std::optional<FairQueue::Next> FairQueue::pop() {
  for (Level& level : levels_)
    if (std::optional<Next> next = pop(level)) return next;
  return std::nullopt;
}

std::optional<FairQueue::Next> FairQueue::pop(Level& level) {
  Sources& waiting = level.waiting;
  if (waiting.empty()) return std::nullopt;
  // The sources after the one served last, then from the first again.
  auto start = level.served ? waiting.upper_bound(level.last) : waiting.begin();
  for (std::size_t n = 0; n < waiting.size(); ++n, ++start) {
    if (start == waiting.end()) start = waiting.begin();
    std::deque<Job>& jobs = start->second;
    const auto free = std::find_if(jobs.begin(), jobs.end(), [&](const Job& j) {
      return j.account.empty() || running_.count(j.account) == 0;
    });
    if (free == jobs.end()) continue;
    Next next{free->id, free->account};
    jobs.erase(free);
    level.last = start->first;
    level.served = true;
    if (jobs.empty()) waiting.erase(start);
    if (!next.account.empty()) running_.insert(next.account);
    --size_;
    return next;
  }
  return std::nullopt;
}

void FairQueue::done(const std::string& account) {
  running_.erase(account);
}

namespace {

// The pool: its threads take the queue's next job as soon as one may start. A request's thread
// queues its check and waits for its outcome.
class CheckPool {
 public:
  CheckPool() {
    const unsigned n = std::max(1u, std::thread::hardware_concurrency());
    for (unsigned i = 0; i < n; ++i) std::thread([this] { serve(); }).detach();
  }

  // Runs `work` in its turn; false when the queue had no room for it or dropped it.
  bool run(const std::string& source, const std::string& account, bool first,
           const std::function<void()>& work) {
    Waiting w{&work, State::waiting, {}};
    std::unique_lock lock(m_);
    const std::uint64_t id = ++last_id_;
    const FairQueue::Admission a = queue_.push(id, source, account, first);
    if (!a.accepted) return false;
    waiting_[id] = &w;
    if (a.dropped) {
      Waiting* out = waiting_.at(*a.dropped);
      waiting_.erase(*a.dropped);
      out->state = State::dropped;
      out->ended.notify_one();
    }
    work_.notify_one();
    w.ended.wait(lock, [&] { return w.state != State::waiting; });
    return w.state == State::done;
  }

 private:
  enum class State { waiting, done, dropped };
  // A request's thread waiting for its check: woken alone when the check has ended.
  struct Waiting {
    const std::function<void()>* work;
    State state = State::waiting;
    std::condition_variable ended;
  };
  std::mutex m_;
  std::condition_variable work_;
  FairQueue queue_{kChecksWaiting};
  std::unordered_map<std::uint64_t, Waiting*> waiting_;
  std::uint64_t last_id_ = 0;

  void serve() {
    // Lower priority for this thread only (Linux: a thread's nice value is its own): while a
    // class logs in at once, the checks take the time the pages leave.
    ::setpriority(PRIO_PROCESS, static_cast<id_t>(::syscall(SYS_gettid)), 10);
    std::unique_lock lock(m_);
    for (;;) {
      std::optional<FairQueue::Next> next;
      work_.wait(lock, [&] { return (next = queue_.pop()).has_value(); });
      Waiting* w = waiting_.at(next->id);
      waiting_.erase(next->id);
      lock.unlock();
      (*w->work)();
      lock.lock();
      queue_.done(next->account);
      w->state = State::done;
      w->ended.notify_one();
      // A check of the account just done may start now.
      work_.notify_all();
    }
  }
};

CheckPool& pool() {
  static CheckPool* p = new CheckPool;  // its threads live as long as the process
  return *p;
}

}  // namespace

Check check_password(const PasswordCheck& check, std::string* rehashed) {
  bool turned = false, match = false;
  const bool ran = pool().run(check.source, check.account, check.first, [&] {
    turned = check.turn();
    if (!turned) return;
    match = verify_password(check.hash, check.password);
    check.outcome(match);
    if (!match || rehashed == nullptr || !needs_rehash(check.hash)) return;
    try {
      *rehashed = hash_password(check.password);
    } catch (const std::exception&) {
      // No memory for the new hash now: the old one stays, and the next login tries again.
    }
  });
  if (!ran) return Check::busy;
  if (!turned) return Check::left_out;
  return match ? Check::match : Check::mismatch;
}

}  // namespace server
