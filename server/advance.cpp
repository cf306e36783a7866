// The advance of the year, directory by directory: the directory's lock, an interrupted commit
// finished, the year's record and the course's default where the students made no decisions,
// the other herds' matings, then kalvo as a process of its own, and the year's files kept.
#include "server/advance.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <sstream>
#include <tuple>

#include "common/errors.h"
#include "common/file_names.h"
#include "common/files.h"
#include "server/class_dir.h"
#include "server/reports.h"
#include "server/submission.h"

extern char** environ;

namespace server {
namespace fs = std::filesystem;

namespace {

// kalvo run in `dir` with one evaluation thread: its exit status and its standard error.
std::pair<int, std::string> run_kalvo(const fs::path& dir) {
  const std::string program = kalvo_program();
  const std::string where = dir.string();
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e)
    if (std::strncmp(*e, "KALVO_THREADS=", 14) != 0) env.emplace_back(*e);
  env.emplace_back("KALVO_THREADS=1");
  std::vector<char*> envp;
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::string arg0 = "kalvo";
  char* argv[] = {arg0.data(), nullptr};
  int p[2];
  if (::pipe2(p, O_CLOEXEC) != 0) return {-1, "no pipe for kalvo's messages"};
  const pid_t pid = ::fork();
  if (pid < 0) {
    ::close(p[0]);
    ::close(p[1]);
    return {-1, "kalvo cannot be started"};
  }
  if (pid == 0) {
    // Only calls that are safe after fork in a threaded program. kalvo ends with the server.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::chdir(where.c_str()) != 0) ::_exit(127);
    const int null = ::open("/dev/null", O_RDWR);
    if (null < 0) ::_exit(127);
    ::dup2(null, 0);
    ::dup2(null, 1);
    ::dup2(p[1], 2);
    ::execve(program.c_str(), argv, envp.data());
    ::_exit(127);
  }
  ::close(p[1]);
  std::string err;
  char buf[4096];
  for (ssize_t n; (n = ::read(p[0], buf, sizeof buf)) != 0;) {
    if (n < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (err.size() < 65536) err.append(buf, static_cast<std::size_t>(n));
  }
  ::close(p[0]);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  const int code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return {code, err};
}

// The directory's lock, waited for: a kalvo left running by a server that was killed holds it
// until it has ended.
void wait_for_run_lock(std::optional<common::DirectoryLock>& lock, const fs::path& dir) {
  wait_for_lock(lock, dir, 1201, std::chrono::milliseconds(100));
}

// The last line of kalvo's standard error: its message.
std::string last_line(const std::string& text) {
  std::string t = text;
  while (!t.empty() && (t.back() == '\n' || t.back() == '\r')) t.pop_back();
  const std::size_t at = t.find_last_of('\n');
  return at == std::string::npos ? t : t.substr(at + 1);
}

}  // namespace

std::string program_beside(const std::string& name) {
  std::error_code ec;
  const fs::path self = fs::read_symlink("/proc/self/exe", ec);
  if (!ec) {
    const fs::path beside = self.parent_path() / name;
    if (::access(beside.c_str(), X_OK) == 0) return beside.string();
  }
  if (const char* path = std::getenv("PATH")) {
    std::istringstream dirs(path);
    for (std::string d; std::getline(dirs, d, ':');) {
      const fs::path p = fs::path(d.empty() ? "." : d) / name;
      if (::access(p.c_str(), X_OK) == 0) return fs::absolute(p).string();
    }
  }
  common::stop(name + " is neither beside kalvo-server nor on PATH");
}

std::string kalvo_program() {
  return program_beside("kalvo");
}

YearRules course_rules(Store& store) {
  return {other_herds(store), course_fallback(store)};
}

std::string message_without_paths(const std::string& message) {
  // A path starts at a '/' that begins a word and runs to the next blank; its last part stays.
  std::string out;
  for (std::size_t i = 0; i < message.size();) {
    const bool word_start = i == 0 || message[i - 1] == ' ' || message[i - 1] == '(' ||
                            message[i - 1] == '\'' || message[i - 1] == '"';
    if (message[i] != '/' || !word_start) {
      out += message[i++];
      continue;
    }
    std::size_t end = i;
    while (end < message.size() && message[end] != ' ' && message[end] != '\'' &&
           message[end] != '"' && message[end] != ')')
      ++end;
    const std::string path = message.substr(i, end - i);
    const std::size_t last = path.find_last_of('/', path.size() > 1 ? path.size() - 2 : 0);
    out += path.size() > 1 ? path.substr(last + 1) : path;
    i = end;
  }
  return out;
}

std::string run_year(const fs::path& dir) {
  // A lock file descriptor of this process, copied into another kalvo's process between its
  // fork and its exec, can hold the directory's lock for a moment after it was let go: kalvo
  // then stops at once, before touching anything, with the status that says so, and is started
  // again.
  auto [status, err] = run_kalvo(dir);
  for (int attempt = 0; status == common::kBusyStatus && attempt < 50; ++attempt) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    std::tie(status, err) = run_kalvo(dir);
  }
  if (status == 0) return "";
  const std::string message = last_line(err);
  return message.empty() ? "kalvo ended with status " + std::to_string(status) : message;
}

namespace {

// The year's record and decisions, for a caller that holds the directory's lock and has
// recovered the directory, which is at run `run` still. Where the record is written first, a
// default written after it is found again by an advance taken up after a crash, and never
// taken for the students' own.
void prepare_decisions(Store& store, const fs::path& dir, const std::string& name, std::int32_t run,
                       const YearRules& rules) {
  std::optional<YearRecord> year = store.year(name, run);
  if (!year) {
    YearRecord y{name, run, fs::exists(dir / common::kMatingsFile), "", "", 0};
    if (!y.own)
      y.fallback = fallback_name(rules.fallback);
    else if (const std::optional<Save> s = store.last_save(name, run))
      std::tie(y.login, y.at) = std::pair{s->login, s->at};
    store.add_year(y);
    year = y;
  }
  if (!year->own && !fs::exists(dir / common::kMatingsFile)) {
    const std::optional<Fallback> f = fallback_named(year->fallback);
    if (!f)
      common::stop("the year's default '" + common::printable(year->fallback) + "' is unknown");
    write_fallback(dir, *f, run);
  }
  // The other herds of the class mated too, so they keep their size; herd 1's lines stay as
  // they are. Herds that have lines already (an advance taken up again) get none.
  if (rules.other_herds)
    decisions::add_other_herds(dir, *rules.other_herds, static_cast<std::uint64_t>(run));
  store.put_year_file(name, run, YearFile::matings, read_whole(dir / common::kMatingsFile));
  store.put_year_file(name, run, YearFile::yearlings, read_whole(dir / common::kYearlingsFile));
}

}  // namespace

// The reports and exports of run `run` kept, unless they were already; the directory is at the
// next run still, whose run alone replaces the exports.
void keep_year_files(Store& store, const fs::path& dir, const std::string& name, std::int32_t run) {
  if (store.year_file(name, run, YearFile::census)) return;
  const std::pair<YearFile, std::string> files[] = {
      {YearFile::herd_report, common::herd_report_name(1, run)},
      {YearFile::sires_report, common::sires_report_name(run)},
      {YearFile::cows, common::kCowsCsvFile},
      {YearFile::census, common::kCensusFile}};
  std::optional<common::DirectoryLock> lock;
  wait_for_moment_lock(lock, dir);
  for (const auto& [file, file_name] : files)
    if (fs::exists(dir / file_name))
      store.put_year_file(name, run, file, read_whole(dir / file_name));
}

std::optional<std::string> prepare_directory(const Course& course, Store& store,
                                             const std::string& name, std::int32_t from_run,
                                             const YearRules& rules) {
  const fs::path dir = course.class_dir(name);
  try {
    std::optional<common::DirectoryLock> lock;
    wait_for_run_lock(lock, dir);
    std::ostringstream ignored;
    common::recover_class_directory(dir, ignored);
    const std::int32_t next = runs_done(dir) + 1;
    if (next > from_run) {
      lock.reset();
      keep_year_files(store, dir, name, from_run);
      return "";
    }
    if (next >= 2) prepare_decisions(store, dir, name, from_run, rules);
    return std::nullopt;
  } catch (const common::Stop& e) {
    return e.what();
  }
}

std::string advance_directory(const Course& course, Store& store, const std::string& name,
                              std::int32_t from_run, const YearRules& rules) {
  const fs::path dir = course.class_dir(name);
  try {
    if (std::optional<std::string> ended = prepare_directory(course, store, name, from_run, rules))
      return *ended;
    const std::string failure = run_year(dir);
    if (failure.empty()) keep_year_files(store, dir, name, from_run);
    return failure;
  } catch (const common::Stop& e) {
    return e.what();
  }
}

void recover_course(const Course& course, Store& store, std::ostream& err) {
  for (const std::string& name : class_directories(store)) {
    const fs::path dir = course.class_dir(name);
    try {
      std::optional<common::DirectoryLock> lock;
      wait_for_run_lock(lock, dir);
      common::recover_class_directory(dir, err);
    } catch (const common::Stop& e) {
      err << "kalvo-server: " << dir.string() << ": " << e.what() << "\n";
    }
  }
}

Advance::Advance(Course course, Store& store, AdvanceWith with)
    : course_(std::move(course)), store_(store), with_(std::move(with)) {}

Advance::~Advance() {
  {
    std::lock_guard lock(watch_mutex_);
    watch_stop_ = true;
  }
  watch_wake_.notify_all();
  if (watch_.joinable()) watch_.join();
  join();
}

void Advance::join() {
  if (thread_.joinable()) thread_.join();
}

bool Advance::record(const std::optional<Deadline>& due) {
  std::vector<AdvanceItem> items;
  std::int32_t closes = 0;
  for (const std::string& name : class_directories(store_)) {
    const std::int32_t next = runs_done(course_.class_dir(name)) + 1;
    closes = std::max(closes, next);
    items.push_back({name, next, AdvanceState::kWaiting, ""});
  }
  // A deadline every few days: the next one the same local time that many days after this
  // year's, or after, so that the students have it ahead of them.
  std::optional<Deadline> next;
  const int every = std::atoi(store_.setting(kRepeatSetting).value_or("0").c_str());
  const std::optional<Deadline> current = store_.deadline(closes);
  if (every > 0 && current) {
    next = Deadline{closes + 1, days_later(current->at, every), true};
    for (int i = 0; i < 1000 && next->at <= now(); ++i) next->at = days_later(next->at, every);
  }
  return store_.begin_term_advance(items, now(), closes, next, due.has_value());
}

bool Advance::start() {
  std::lock_guard lock(start_mutex_);
  if (running_) return false;
  CourseLock held(course_);
  if (!held.held()) return false;
  // One that was cut short (a write of its progress that failed) is taken up, not recorded anew.
  if (!store_.advance_unfinished()) record(std::nullopt);
  launch(std::move(held));
  return true;
}

void Advance::start_at(const Deadline& due) {
  std::lock_guard lock(start_mutex_);
  if (running_ || store_.advance_unfinished()) return;
  // An advance or the addition of a student holds the course: the watch tries again.
  CourseLock held(course_);
  if (!held.held()) return;
  // The course went past the deadline's year already (an advance at the instructor's word from
  // the command line): the deadline is spent.
  if (course_next_run(course_, store_) != due.run) {
    store_.close_deadlines(due.run);
    store_.audit(now(), kInstructor, "", "deadline passed",
                 "run " + std::to_string(due.run) + ": the year had been advanced already");
    return;
  }
  if (!record(due)) return;
  store_.audit(now(), kInstructor, "", "advance",
               "started at the deadline of run " + std::to_string(due.run));
  launch(std::move(held));
}

void Advance::watch_deadlines() {
  watch_ = std::thread([this] {
    std::unique_lock lock(watch_mutex_);
    while (!watch_stop_) {
      lock.unlock();
      try {
        if (!running_ && !store_.advance_unfinished())
          if (const std::optional<Deadline> due = store_.due_deadline(now())) start_at(*due);
      } catch (const std::exception& e) {
        std::cerr << "kalvo-server: the deadline's advance: " << e.what() << "\n";
      }
      lock.lock();
      watch_wake_.wait_for(lock, std::chrono::milliseconds(500), [this] { return watch_stop_; });
    }
  });
}

void Advance::resume() {
  std::lock_guard lock(start_mutex_);
  if (running_ || !store_.advance_unfinished()) return;
  CourseLock held(course_);
  if (held.held()) launch(std::move(held));
}

void Advance::launch(CourseLock lock) {
  join();
  running_ = true;
  thread_ = std::thread([this, held = std::move(lock)]() mutable { work(nullptr, held); });
}

bool Advance::run_to_end(std::ostream& out) {
  CourseLock held(course_);
  if (!held.held()) {
    out << "kalvo-server: an advance of the year, or the addition of a student, is under way in "
           "this course\n";
    return false;
  }
  {
    std::lock_guard lock(start_mutex_);
    if (!store_.advance_unfinished()) record(std::nullopt);
    running_ = true;
  }
  work(&out, held);
  return true;
}

// The state of `login`'s directory written, tried again for up to a minute while the database
// is busy or full; then left, with a line for the instructor.
void Advance::set_state(const std::string& login, AdvanceState state, const std::string& message) {
  for (int attempt = 1;; ++attempt) {
    try {
      store_.set_advance_item(login, state, message);
      return;
    } catch (const common::FileFault& e) {
      if (attempt >= 30) {
        std::cerr << "kalvo-server: the advance of " << login << " is not recorded: " << e.what()
                  << "\n";
        return;
      }
      std::this_thread::sleep_for(std::chrono::seconds(2));
    }
  }
}

void Advance::work(std::ostream* out, CourseLock& lock) {
  try {
    std::vector<AdvanceItem> items;
    for (const AdvanceItem& i : store_.advance_items())
      if (i.state == AdvanceState::kWaiting || i.state == AdvanceState::kRunning)
        items.push_back(i);
    std::mutex out_mutex;
    YearRules rules;
    std::string setting_failure;
    try {
      rules = course_rules(store_);
    } catch (const common::Stop& e) {
      setting_failure = e.what();
    }
    // On Slurm an advance whose job Slurm did not answer about stays unfinished, taken up again
    // by the next start.
    bool finished = true;
    if (with_.slurm && setting_failure.empty())
      finished = work_on_slurm(items, rules, out);
    else
      on_every_core(items.size(), [&](std::size_t k) {
        const AdvanceItem& item = items[k];
        set_state(item.login, AdvanceState::kRunning, "");
        const std::string failure =
            !setting_failure.empty()
                ? setting_failure
                : advance_directory(course_, store_, item.login, item.from_run, rules);
        set_state(item.login, failure.empty() ? AdvanceState::kDone : AdvanceState::kFailed,
                  failure);
        if (out != nullptr) {
          std::lock_guard l(out_mutex);
          *out << item.login << ": " << (failure.empty() ? "done" : "failed: " + failure) << "\n";
        }
      });
    if (finished) {
      try {
        store_.audit(now(), kInstructor, "", "advance finished",
                     std::to_string(items.size()) + " directories");
      } catch (const common::FileFault& e) {
        std::cerr << "kalvo-server: the advance's end is not in the audit log: " << e.what()
                  << "\n";
      }
    }
  } catch (const std::exception& e) {
    // The course database cannot be read or written: the advance stays recorded as unfinished
    // and is taken up again by the next start.
    std::cerr << "kalvo-server: the advance of the year stopped: " << e.what() << "\n";
  }
  lock.release();
  running_ = false;
}

}  // namespace server
