// The advance of the year: kalvo run in every class directory of a course, as separate
// processes, recorded in the course database as it goes, so that an advance cut short (a server
// killed) is taken up again where it stopped. It starts at the instructor's word or at the
// deadline of the year's decisions, once: the deadline is closed in the same transaction that
// records the advance. Each year's decisions (the students' own or the course's default) and
// what the run wrote are kept in the course database.
#pragma once

#include <algorithm>
#include <atomic>
#include <condition_variable>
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
#include "server/term.h"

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
// The program `name`: next to this program, else on PATH; a common::Stop when neither has it.
std::string program_beside(const std::string& name);

// Where the advance runs kalvo: as processes of this machine, or as one Slurm array job (in
// the partition named, or Slurm's default), through kalvo-slurm.
struct AdvanceWith {
  bool slurm = false;
  std::string partition;
};
// The value of --advance-with: "local", "slurm" or "slurm:PARTITION"; a common::Stop else.
AdvanceWith advance_with_named(const std::string& value);

// What every class directory's year follows: the matings of the other herds, and the course's
// default decision where the students submitted nothing.
struct YearRules {
  std::optional<decisions::Strategy> other_herds;
  Fallback fallback = Fallback::kAdvice;
};
// The course's rules, from its settings; a bad setting is a common::Stop.
YearRules course_rules(Store& store);

// The advance of the year over every class directory: kalvo in each, as separate processes,
// at most one per core, each with one evaluation thread. A directory without the students'
// decisions gets the course's default. A directory whose next run is past the one recorded at
// the start is done already: an advance interrupted by a crash is taken up again where it
// stopped.
//
// An advance holds the course's lock from its record to its end, so it never runs beside
// another or beside the addition of a student. Its progress is written to the course database
// as it goes; a write that fails (a full disk, a lock of another process) is tried again for a
// while and then left: the directories are the truth, and the advance taken up again later
// passes over those already advanced.
class Advance {
 public:
  Advance(Course course, Store& store, AdvanceWith with = {});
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
  // Watches the deadlines on a thread of its own, until the object ends: when the course's
  // open deadline has passed (also while the server was down), the advance begins, once.
  void watch_deadlines();
  // Waits for the thread of start() or resume().
  void join();
  ~Advance();

 private:
  Course course_;
  Store& store_;
  AdvanceWith with_;
  std::atomic<bool> running_{false};
  std::thread thread_;
  std::mutex start_mutex_;
  // The deadlines' watch and its end.
  std::thread watch_;
  std::mutex watch_mutex_;
  std::condition_variable watch_wake_;
  bool watch_stop_ = false;
  // Records an advance of every class directory without running it; at the deadline `due`
  // only while that deadline is open. False when nothing was recorded.
  bool record(const std::optional<Deadline>& due);
  // The advance at the deadline `due`, if it is still the course's and open.
  void start_at(const Deadline& due);
  void launch(CourseLock lock);
  void work(std::ostream* out, CourseLock& lock);
  // The directories of `items` run as one Slurm array job, followed to its end.
  // false when the advance is left unfinished.
  bool work_on_slurm(const std::vector<AdvanceItem>& items, const YearRules& rules,
                     std::ostream* out);
  // The Slurm job of the advance (its records' folder, stored in the course database) followed
  // until every task has ended; false when Slurm did not answer for ten minutes.
  bool follow_job(const std::filesystem::path& jobdir, const std::vector<AdvanceItem>& items,
                  std::ostream* out);
  void tell(std::ostream* out, const std::string& login, const std::string& failure);
  void set_state(const std::string& login, AdvanceState state, const std::string& message);
};

// Every class directory of the course with its interrupted commit finished or discarded (a
// server killed during a submission), under each directory's lock.
void recover_course(const Course& course, Store& store, std::ostream& err);

// kalvo run once in the class directory `dir`, with one evaluation thread, started again while
// another program holds the directory for a moment: "" when the year is done, else kalvo's
// message. The one step of an advance that runs the simulation; another way to run kalvo (a
// cluster's) takes the place of this function.
std::string run_year(const std::filesystem::path& dir);

// The class directory `name` of `course` brought from its next run `from_run` one year on:
// under the directory's lock, an interrupted commit finished; from the second run on, the
// year's decisions recorded as the students' own or the course's default (written now where
// the students made none), the other herds' matings added and the decisions kept; then
// run_year, and the files the run wrote kept in the course database. A directory already past
// `from_run` is done (its year's files kept if they were not). "" when done, else the message.
std::string advance_directory(const Course& course, Store& store, const std::string& name,
                              std::int32_t from_run, const YearRules& rules);

// The year of `name` made ready for its run of kalvo, under the directory's lock (the first
// steps of advance_directory): nothing when kalvo is to run; "" when the directory is past
// `from_run` already (its year's files kept); else the message.
std::optional<std::string> prepare_directory(const Course& course, Store& store,
                                             const std::string& name, std::int32_t from_run,
                                             const YearRules& rules);
// The reports and exports of run `run` of `name` kept in the course database, unless they were.
void keep_year_files(Store& store, const std::filesystem::path& dir, const std::string& name,
                     std::int32_t run);

// kalvo's message with every absolute path cut to its last part, as the pages show it.
std::string message_without_paths(const std::string& message);

}  // namespace server
