// The advance of the year, directory by directory: the directory's lock, an interrupted commit
// finished, the decisions of no matings where the student made none, the other herds' matings,
// then kalvo as a process of its own.
#include "server/advance.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <iostream>
#include <sstream>
#include <tuple>

#include "common/errors.h"
#include "common/file_names.h"
#include "common/files.h"
#include "server/class_dir.h"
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

std::string kalvo_program() {
  std::error_code ec;
  const fs::path self = fs::read_symlink("/proc/self/exe", ec);
  if (!ec) {
    const fs::path beside = self.parent_path() / "kalvo";
    if (::access(beside.c_str(), X_OK) == 0) return beside.string();
  }
  if (const char* path = std::getenv("PATH")) {
    std::istringstream dirs(path);
    for (std::string d; std::getline(dirs, d, ':');) {
      const fs::path p = fs::path(d.empty() ? "." : d) / "kalvo";
      if (::access(p.c_str(), X_OK) == 0) return fs::absolute(p).string();
    }
  }
  common::stop("kalvo is neither beside kalvo-server nor on PATH");
}

std::string advance_directory(const fs::path& dir, std::int32_t from_run,
                              std::optional<decisions::Strategy> other_herds) {
  try {
    {
      std::optional<common::DirectoryLock> lock;
      wait_for_run_lock(lock, dir);
      std::ostringstream ignored;
      common::recover_class_directory(dir, ignored);
      const std::int32_t next = runs_done(dir) + 1;
      if (next > from_run) return "";
      // No decisions: a plan of no matings, and kalvo mates the herd's cows itself. Looked
      // for and written under one lock, so a student's submission is never replaced.
      if (next >= 2 && !fs::exists(dir / common::kMatingsFile)) write_no_matings(dir, from_run);
      // The other herds of the class mated too, so they keep their size; herd 1's lines stay
      // as they are. Herds that have lines already (an advance taken up again) get none.
      if (next >= 2 && other_herds)
        decisions::add_other_herds(dir, *other_herds, static_cast<std::uint64_t>(next));
    }
    // A lock file descriptor of this process, copied into another kalvo's process between its
    // fork and its exec, can hold the directory's lock for a moment after it was let go: kalvo
    // then stops at once, before touching anything, with the status that says so, and is
    // started again.
    auto [status, err] = run_kalvo(dir);
    for (int attempt = 0; status == common::kBusyStatus && attempt < 50; ++attempt) {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      std::tie(status, err) = run_kalvo(dir);
    }
    if (status == 0) return "";
    const std::string message = last_line(err);
    return message.empty() ? "kalvo ended with status " + std::to_string(status) : message;
  } catch (const common::Stop& e) {
    return e.what();
  }
}

void recover_course(const Course& course, Store& store, std::ostream& err) {
  for (const Account& a : store.students()) {
    const fs::path dir = course.class_dir(a.login);
    try {
      std::optional<common::DirectoryLock> lock;
      wait_for_run_lock(lock, dir);
      common::recover_class_directory(dir, err);
    } catch (const common::Stop& e) {
      err << "kalvo-server: " << dir.string() << ": " << e.what() << "\n";
    }
  }
}

Advance::Advance(Course course, Store& store) : course_(std::move(course)), store_(store) {}

Advance::~Advance() {
  join();
}

void Advance::join() {
  if (thread_.joinable()) thread_.join();
}

void Advance::record() {
  std::vector<AdvanceItem> items;
  for (const Account& a : store_.students())
    items.push_back(
        {a.login, runs_done(course_.class_dir(a.login)) + 1, AdvanceState::kWaiting, ""});
  store_.begin_advance(items, now());
}

bool Advance::start() {
  std::lock_guard lock(start_mutex_);
  if (running_) return false;
  CourseLock held(course_);
  if (!held.held()) return false;
  // One that was cut short (a write of its progress that failed) is taken up, not recorded anew.
  if (!store_.advance_unfinished()) record();
  launch(std::move(held));
  return true;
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
    if (!store_.advance_unfinished()) record();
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
    std::optional<decisions::Strategy> other;
    std::string setting_failure;
    try {
      other = other_herds(store_);
    } catch (const common::Stop& e) {
      setting_failure = e.what();
    }
    on_every_core(items.size(), [&](std::size_t k) {
      const AdvanceItem& item = items[k];
      set_state(item.login, AdvanceState::kRunning, "");
      const std::string failure =
          !setting_failure.empty()
              ? setting_failure
              : advance_directory(course_.class_dir(item.login), item.from_run, other);
      set_state(item.login, failure.empty() ? AdvanceState::kDone : AdvanceState::kFailed, failure);
      if (out != nullptr) {
        std::lock_guard l(out_mutex);
        *out << item.login << ": " << (failure.empty() ? "done" : "failed: " + failure) << "\n";
      }
    });
    try {
      store_.audit(now(), kInstructor, "", "advance finished",
                   std::to_string(items.size()) + " directories");
    } catch (const common::FileFault& e) {
      std::cerr << "kalvo-server: the advance's end is not in the audit log: " << e.what() << "\n";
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
