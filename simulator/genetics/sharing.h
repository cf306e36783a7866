// How two threads share the passes of an iteration: a pass cut into pieces that the threads take
// as they come free, one from each end, and the meeting point where they wait for each other
// between passes. Used by the genetic evaluation, whose equations within a pass do not read each
// other, so that which thread solves a piece, and when, changes no result.
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

namespace genetics {

// A pass over items first .. last cut into pieces of about equal work. Between rounds (while
// no thread takes pieces) `renew` makes every piece available again.
//
// One thread takes pieces from the front, the other from the back, until they meet: each thread
// then solves much the same items round after round, and the rows it writes stay in its own
// core's cache instead of passing between the cores every round.
class Pieces {
 public:
  static constexpr long long kPieces = 32;
  enum class End { kFront, kBack };

  // Cuts items first .. last into at most kPieces runs of about equal `work(i)` (one run when
  // there is no work); no items, no pieces.
  template <class Work>
  void cut(int first, int last, Work work) {
    long long total = 0;
    for (int i = first; i <= last; ++i) total += work(i);
    cuts_.assign(1, first - 1);
    if (last < first) return;
    if (total == 0) {
      cuts_.push_back(last);
      return;
    }
    long long sum = 0, closed = 0;  // work so far; pieces of it closed
    for (int i = first; i <= last; ++i) {
      sum += work(i);
      const long long reached = sum * kPieces / total;  // whole pieces' worth of work so far
      if (reached > closed || i == last) {
        cuts_.push_back(i);
        closed = reached;
      }
    }
  }

  // Calls solve(first, last) for pieces not yet taken this round, the next one from `end` each
  // time, until none is left.
  template <class Solve>
  void take(End end, Solve solve) {
    const std::uint64_t pieces = static_cast<std::uint64_t>(count());
    std::uint64_t taken = taken_.load(std::memory_order_relaxed);
    for (;;) {
      const std::uint64_t front = taken & kFrontMask, back = taken >> 32;
      if (front + back >= pieces) return;
      const std::uint64_t next = end == End::kFront ? taken + 1 : taken + (std::uint64_t{1} << 32);
      if (!taken_.compare_exchange_weak(taken, next, std::memory_order_relaxed)) continue;
      const std::uint64_t k = end == End::kFront ? front : pieces - 1 - back;
      solve(cuts_[k] + 1, cuts_[k + 1]);
      taken = taken_.load(std::memory_order_relaxed);
    }
  }

  void renew() { taken_.store(0, std::memory_order_relaxed); }
  int count() const { return static_cast<int>(cuts_.size()) - 1; }
  // Piece k: items first(k) .. last(k).
  int first(int k) const { return cuts_[k] + 1; }
  int last(int k) const { return cuts_[k + 1]; }

 private:
  static constexpr std::uint64_t kFrontMask = 0xffff'ffff;
  std::vector<int> cuts_{0};
  // Pieces taken this round: from the front in the low 32 bits, from the back in the high ones.
  std::atomic<std::uint64_t> taken_{0};
};

// Where two threads meet: each call returns once both have called it, and what either wrote
// before its call is seen by the other after. The one that arrives first spins for a while, as
// the other is usually a few microseconds behind, and only then sleeps: a sleeping thread takes
// longer to wake than most of these waits last.
class Meeting {
 public:
  void arrive_and_wait() {
    const unsigned phase = phase_.load(std::memory_order_acquire);
    if (arrived_.fetch_add(1, std::memory_order_acq_rel) == 1) {  // the second: both are here
      arrived_.store(0, std::memory_order_relaxed);
      phase_.fetch_add(1, std::memory_order_release);
      phase_.notify_one();
      return;
    }
    for (int i = 0; i < kSpins; ++i) {
      if (phase_.load(std::memory_order_acquire) != phase) return;
#if defined(__x86_64__) || defined(__i386__)
      __builtin_ia32_pause();
#endif
    }
    while (phase_.load(std::memory_order_acquire) == phase)
      phase_.wait(phase, std::memory_order_acquire);
  }

 private:
  static constexpr int kSpins = 20'000;  // a few tens of microseconds
  std::atomic<unsigned> phase_{0};       // meetings completed
  std::atomic<int> arrived_{0};          // threads at the current one
};

}  // namespace genetics
