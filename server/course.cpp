// The course's directories and accounts, and the advance of the year that runs kalvo in every
// class directory.
#include "server/course.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstring>
#include <fstream>
#include <optional>
#include <set>
#include <sstream>
#include <tuple>

#include "common/csv.h"
#include "common/errors.h"
#include "common/file_names.h"
#include "common/files.h"
#include "common/layouts.h"
#include "server/herd.h"
#include "server/reports.h"
#include "server/secrets.h"

extern char** environ;

namespace server {
namespace fs = std::filesystem;

namespace {

std::int64_t now() {
  return std::chrono::duration_cast<std::chrono::seconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// Runs the items on at most one thread per core.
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

// PARAM.TXT for class directory `i` (from 1): the course's own, or with different seeds, its
// line 4 replaced by the seed + 1000 x (i - 1), as kalvo-class new makes it.
std::string param_for(const std::string& param, std::int64_t seed, std::size_t i, bool different) {
  if (!different) return param;
  std::string out;
  std::istringstream in(param);
  int n = 0;
  for (std::string line; std::getline(in, line);) {
    ++n;
    const bool cr = !line.empty() && line.back() == '\r';
    if (n == 4)
      line =
          " " + std::to_string(seed + 1000 * static_cast<std::int64_t>(i - 1)) + (cr ? "\r" : "");
    out += line;
    if (!in.eof()) out += '\n';
  }
  return out;
}

std::int64_t seed_of(const fs::path& path, const std::string& param) {
  std::istringstream in(param);
  std::string line;
  for (int n = 0; n < 4 && std::getline(in, line); ++n) {
  }
  std::istringstream l(line);
  std::string s;
  l >> s;
  const std::size_t dot = s.find('.');
  const std::string whole = s.substr(0, dot);
  const bool ok =
      !whole.empty() && whole.size() < 12 &&
      whole.find_first_not_of("0123456789") == std::string::npos &&
      (dot == std::string::npos || s.find_first_not_of('0', dot + 1) == std::string::npos) &&
      std::stoll(whole) >= 1;
  if (!ok)
    common::stop_in_file(path.string(), 4,
                         "the random seed '" + s + "' is not a positive whole number");
  return std::stoll(whole);
}

// Writes `passwords` (login, password) to `path`, readable by its owner only; the file must
// not exist.
void write_passwords(const fs::path& path,
                     const std::vector<std::pair<std::string, std::string>>& passwords) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) common::stop(path.string() + ": cannot be created (" + std::strerror(errno) + ")");
  std::string text = "login,password\n";
  for (const auto& [login, password] : passwords) text += login + "," + password + "\n";
  const bool ok = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size()) &&
                  ::fsync(fd) == 0;
  ::close(fd);
  if (!ok) common::stop(path.string() + ": cannot be written");
}

}  // namespace

bool valid_login(std::string_view login) {
  if (login.empty() || login.size() > 32) return false;
  return std::all_of(login.begin(), login.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
  });
}

std::vector<RosterLine> read_roster(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  const std::string name = path.string();
  if (!in) common::stop(name + ": cannot be opened");
  std::vector<RosterLine> out;
  std::set<std::string> seen{kInstructor};
  std::size_t login_col = 0, name_col = 0;
  bool header = false;
  long n = 0;
  for (std::string line; std::getline(in, line);) {
    ++n;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (n == 1 && line.rfind("\xEF\xBB\xBF", 0) == 0) line.erase(0, 3);
    const std::vector<std::string> f = common::csv_fields(line);
    if (!header) {
      std::vector<std::string> names;
      for (std::string x : f) {
        for (char& c : x) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        names.push_back(x);
      }
      const auto l = std::find(names.begin(), names.end(), "login");
      const auto m = std::find(names.begin(), names.end(), "name");
      if (l == names.end() || m == names.end())
        common::stop_in_file(name, n,
                             "the header must name a login and a name column, found '" +
                                 common::printable(line) + "'");
      login_col = static_cast<std::size_t>(l - names.begin());
      name_col = static_cast<std::size_t>(m - names.begin());
      header = true;
      continue;
    }
    if (std::all_of(f.begin(), f.end(), [](const std::string& x) { return x.empty(); })) continue;
    RosterLine r;
    r.login = login_col < f.size() ? f[login_col] : "";
    r.name = name_col < f.size() ? f[name_col] : "";
    if (!valid_login(r.login))
      common::stop_in_file(
          name, n,
          "the login '" + common::printable(r.login) + "' is not 1 to 32 of a-z, 0-9, _ and -");
    if (std::any_of(r.name.begin(), r.name.end(),
                    [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; }) ||
        r.name.size() > 200)
      common::stop_in_file(name, n,
                           "the name '" + common::printable(r.name) +
                               "' holds a control character or is longer than 200 bytes");
    if (!seen.insert(r.login).second)
      common::stop_in_file(
          name, n,
          "the login '" + r.login + "' is " +
              (r.login == kInstructor ? "the instructor's" : "given on an earlier line"));
    out.push_back(r);
  }
  if (!header) common::stop_in_file(name, 1, "the file is empty; a header line is expected");
  if (out.empty()) common::stop(name + ": the roster lists no student");
  return out;
}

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

std::optional<decisions::Strategy> other_herds(Store& store) {
  const std::optional<std::string> name = store.setting(kOtherHerds);
  if (!name || name->empty()) return std::nullopt;
  const std::optional<decisions::Strategy> strategy = decisions::strategy_named(*name);
  if (!strategy)
    common::stop(std::string(common::kCourseDatabase) + ": the setting other herds is '" +
                 common::printable(*name) + "', not random, best or cycle");
  return strategy;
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

void new_course(const Course& course, const fs::path& param, const fs::path& roster,
                bool different_seeds, const std::string& other_herds, std::ostream& out) {
  const std::vector<RosterLine> students = read_roster(roster);
  if (!fs::is_regular_file(param)) common::stop(param.string() + ": no such file");
  const std::string param_text = read_whole(param);
  const std::int64_t seed = seed_of(param, param_text);
  std::error_code ec;
  if (fs::exists(course.root) && !fs::is_empty(course.root, ec))
    common::stop(course.root.string() + ": exists and is not empty; a course is made once");
  fs::create_directories(course.classes(), ec);
  fs::create_directories(course.scratch(), ec);
  if (ec) common::stop(course.root.string() + ": cannot be made (" + ec.message() + ")");
  ::chmod(course.scratch().c_str(), 0700);
  common::write_file_atomically(course.param(), common::kParamFile, param_text);
  for (std::size_t i = 0; i < students.size(); ++i) {
    const fs::path dir = course.class_dir(students[i].login);
    fs::create_directory(dir, ec);
    if (ec) common::stop(dir.string() + ": cannot be made (" + ec.message() + ")");
    common::DirectoryLock lock(dir);
    common::write_file_atomically(dir / common::kParamFile, common::kParamFile,
                                  param_for(param_text, seed, i + 1, different_seeds));
  }
  // The first run in every directory, so every student starts with a herd report.
  std::vector<std::string> failures(students.size());
  on_every_core(students.size(), [&](std::size_t i) {
    failures[i] = advance_directory(course.class_dir(students[i].login), 1);
  });
  for (std::size_t i = 0; i < students.size(); ++i)
    if (!failures[i].empty())
      common::stop(course.class_dir(students[i].login).string() + ": " + failures[i]);

  std::vector<std::pair<std::string, std::string>> passwords;
  passwords.emplace_back(kInstructor, random_password());
  for (const RosterLine& s : students) passwords.emplace_back(s.login, random_password());
  write_passwords(course.root / common::kPasswordsFile, passwords);
  Store store(course.db(), true);
  store.add_account({kInstructor, "Instructor", true, hash_password(passwords[0].second), 0});
  for (std::size_t i = 0; i < students.size(); ++i)
    store.add_account(
        {students[i].login, students[i].name, false, hash_password(passwords[i + 1].second), 0});
  if (!other_herds.empty()) store.set_setting(kOtherHerds, other_herds);
  store.audit(now(), kInstructor, "", "new course",
              std::to_string(students.size()) + " students" +
                  (different_seeds ? ", different seeds" : ", one seed") +
                  (other_herds.empty() ? "" : ", other herds " + other_herds));
  out << course.root.string() << ": " << students.size()
      << " class directories, first run done; passwords in "
      << (course.root / common::kPasswordsFile).string() << "\n";
}

std::string reset_password(Store& store, const std::string& login) {
  if (!store.account(login)) common::stop("no account '" + login + "'");
  const std::string password = random_password();
  store.set_hash(login, hash_password(password));
  store.end_sessions_of(login);
  store.clear_failures("account:" + login);
  return password;
}

std::string add_student(const Course& course, Store& store, const RosterLine& student) {
  if (!valid_login(student.login))
    common::stop("the login '" + common::printable(student.login) +
                 "' is not 1 to 32 of a-z, 0-9, _ and -");
  if (store.account(student.login)) common::stop("the login '" + student.login + "' exists");
  if (std::any_of(student.name.begin(), student.name.end(),
                  [](char c) { return static_cast<unsigned char>(c) < 0x20; }) ||
      student.name.empty() || student.name.size() > 200)
    common::stop("the name must be 1 to 200 characters without control characters");
  const fs::path dir = course.class_dir(student.login);
  std::error_code ec;
  if (!fs::create_directory(dir, ec))
    common::stop(dir.string() + ": cannot be made, or exists already");
  // The year of the class: the most runs done in any of its directories.
  std::int32_t year = 1;
  for (const Account& a : store.students())
    year = std::max(year, runs_done(course.class_dir(a.login)));
  {
    common::DirectoryLock lock(dir);
    common::write_file_atomically(dir / common::kParamFile, common::kParamFile,
                                  read_whole(course.param()));
  }
  const std::optional<decisions::Strategy> other = other_herds(store);
  for (std::int32_t run = 1; run <= year; ++run) {
    const std::string failure = advance_directory(dir, run, other);
    if (!failure.empty()) common::stop(dir.string() + ": " + failure);
  }
  const std::string password = random_password();
  store.add_account({student.login, student.name, false, hash_password(password), 0});
  return password;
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
  if (running_ || store_.advance_unfinished()) return false;
  join();
  record();
  running_ = true;
  thread_ = std::thread([this] { work(nullptr); });
  return true;
}

void Advance::resume() {
  std::lock_guard lock(start_mutex_);
  if (running_ || !store_.advance_unfinished()) return;
  join();
  running_ = true;
  thread_ = std::thread([this] { work(nullptr); });
}

void Advance::run_to_end(std::ostream& out) {
  {
    std::lock_guard lock(start_mutex_);
    if (!store_.advance_unfinished()) record();
    running_ = true;
  }
  work(&out);
}

void Advance::work(std::ostream* out) {
  // One advance at a time in a course, whichever process runs it.
  const fs::path lock_path = course_.scratch() / "advance.lock";
  const int fd = ::open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0 || ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    if (fd >= 0) ::close(fd);
    if (out != nullptr) *out << "kalvo-server: an advance of this course is running already\n";
    running_ = false;
    return;
  }
  std::vector<AdvanceItem> items;
  for (const AdvanceItem& i : store_.advance_items())
    if (i.state == AdvanceState::kWaiting || i.state == AdvanceState::kRunning) items.push_back(i);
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
    store_.set_advance_item(item.login, AdvanceState::kRunning, "");
    const std::string failure =
        !setting_failure.empty()
            ? setting_failure
            : advance_directory(course_.class_dir(item.login), item.from_run, other);
    store_.set_advance_item(item.login,
                            failure.empty() ? AdvanceState::kDone : AdvanceState::kFailed, failure);
    if (out != nullptr) {
      std::lock_guard lock(out_mutex);
      *out << item.login << ": " << (failure.empty() ? "done" : "failed: " + failure) << "\n";
    }
  });
  store_.audit(now(), kInstructor, "", "advance finished",
               std::to_string(items.size()) + " directories");
  ::close(fd);
  running_ = false;
}

}  // namespace server
