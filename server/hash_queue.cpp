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

FairQueue::Admission FairQueue::push(std::uint64_t id, const std::string& source,
                                     const std::string& account) {
  Admission a;
  if (size_ >= capacity_) {
    const auto own = waiting_.find(source);
    const std::size_t held = own == waiting_.end() ? 0 : own->second.size();
    auto most = waiting_.end();
    for (auto it = waiting_.begin(); it != waiting_.end(); ++it)
      if (most == waiting_.end() || it->second.size() > most->second.size()) most = it;
    if (most == waiting_.end() || most->second.size() < held + 2) return a;
    a.dropped = most->second.back().id;
    most->second.pop_back();
    if (most->second.empty()) waiting_.erase(most);
    --size_;
  }
  waiting_[source].push_back({id, account});
  ++size_;
  a.accepted = true;
  return a;
}

std::optional<FairQueue::Next> FairQueue::pop() {
  if (waiting_.empty()) return std::nullopt;
  // The sources after the one served last, then from the first again.
  auto start = served_ ? waiting_.upper_bound(last_) : waiting_.begin();
  for (std::size_t n = 0; n < waiting_.size(); ++n, ++start) {
    if (start == waiting_.end()) start = waiting_.begin();
    std::deque<Job>& jobs = start->second;
    const auto free = std::find_if(jobs.begin(), jobs.end(), [&](const Job& j) {
      return j.account.empty() || running_.count(j.account) == 0;
    });
    if (free == jobs.end()) continue;
    Next next{free->id, free->account};
    jobs.erase(free);
    last_ = start->first;
    served_ = true;
    if (jobs.empty()) waiting_.erase(start);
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
  bool run(const std::string& source, const std::string& account,
           const std::function<void()>& work) {
    Waiting w{&work};
    std::unique_lock lock(m_);
    const std::uint64_t id = ++last_id_;
    const FairQueue::Admission a = queue_.push(id, source, account);
    if (!a.accepted) return false;
    waiting_[id] = &w;
    if (a.dropped) {
      waiting_.at(*a.dropped)->state = State::dropped;
      waiting_.erase(*a.dropped);
      done_.notify_all();
    }
    work_.notify_one();
    done_.wait(lock, [&] { return w.state != State::waiting; });
    return w.state == State::done;
  }

 private:
  enum class State { waiting, done, dropped };
  struct Waiting {
    const std::function<void()>* work;
    State state = State::waiting;
  };
  std::mutex m_;
  std::condition_variable work_, done_;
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
      done_.notify_all();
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

Check check_password(const std::string& source, const std::string& account, const std::string& hash,
                     std::string_view password, std::string* rehashed) {
  bool match = false;
  const bool ran = pool().run(source, account, [&] {
    match = verify_password(hash, password);
    if (!match || rehashed == nullptr || !needs_rehash(hash)) return;
    try {
      *rehashed = hash_password(password);
    } catch (const std::exception&) {
      // No memory for the new hash now: the old one stays, and the next login tries again.
    }
  });
  if (!ran) return Check::busy;
  return match ? Check::match : Check::mismatch;
}

}  // namespace server
