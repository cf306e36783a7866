// The advance of the year: kalvo run in every class directory of a course, as separate
// processes, recorded in the course database as it goes, so that an advance cut short (a server
// killed) is taken up again where it stopped.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "decisions/decisions.h"
#include "server/course.h"
#include "server/store.h"

namespace server {

// Runs f(0) ... f(n - 1) on at most one thread per core.
template <class F>
void on_every_core(std::size_t n, F&& f) {
  const std::size_t threads =
      std::min<std::size_t>(n, std::max(1u, std::thread::hardware_concurrency()));
  std::atomic<std::size_t> next{0};
  std::vector<std::thread> pool;
  for (std::size_t t = 0; t < threads; ++t)
    pool.emplace_back([&] {
      for (std::size_t i; (i = next++) < n;) f(i);
    });
  for (std::thread& t : pool) t.join();
}

// The program kalvo: next to this program, else on PATH.
std::string kalvo_program();

// The advance of the year over every class directory: kalvo in each, as separate processes,
// at most one per core, each with one evaluation thread. A directory without the student's
// decisions gets the decisions file of no matings, so kalvo mates its cows automatically. A
// directory whose next run is past the one recorded at the start is done already: an advance
// interrupted by a crash is taken up again where it stopped.
//
// An advance holds the course's lock from its record to its end, so it never runs beside
// another or beside the addition of a student. Its progress is written to the course database
// as it goes; a write that fails (a full disk, a lock of another process) is tried again for a
// while and then left: the directories are the truth, and the advance taken up again later
// passes over those already advanced.
class Advance {
 public:
  Advance(Course course, Store& store);
  // Records and begins an advance of every class directory on a thread of its own (or takes up
  // one that was cut short); false when an advance or the addition of a student holds the
  // course's lock. A failure to record it is a common::FileFault.
  bool start();
  // Takes up an advance that was interrupted, on a thread of its own (nothing when none was).
  void resume();
  // Runs the recorded advance to its end on this thread (the command line's advance); false,
  // with a line on `out`, when another holds the course's lock.
  bool run_to_end(std::ostream& out);
  bool running() const { return running_; }
  // Waits for the thread of start() or resume().
  void join();
  ~Advance();

 private:
  Course course_;
  Store& store_;
  std::atomic<bool> running_{false};
  std::thread thread_;
  std::mutex start_mutex_;
  // Records an advance of every class directory without running it.
  void record();
  void launch(CourseLock lock);
  void work(std::ostream* out, CourseLock& lock);
  void set_state(const std::string& login, AdvanceState state, const std::string& message);
};

// Every class directory of the course with its interrupted commit finished or discarded (a
// server killed during a submission), under each directory's lock.
void recover_course(const Course& course, Store& store, std::ostream& err);

// One directory brought from its next run `from_run` one year on: the directory's lock taken
// and an interrupted commit finished, the matings of the other herds added by `other_herds`
// (runs after the first), then kalvo. "" when done, else kalvo's message.
std::string advance_directory(const std::filesystem::path& dir, std::int32_t from_run,
                              std::optional<decisions::Strategy> other_herds = std::nullopt);

}  // namespace server
