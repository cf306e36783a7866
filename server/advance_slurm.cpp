// The advance of the year on a Slurm cluster: every directory made ready here, then kalvo in
// each as one array job through kalvo-slurm, whose records' folder is kept in the course
// database, so that a server started again follows the same job to its end instead of
// submitting another.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <map>
#include <regex>
#include <sstream>

#include "common/errors.h"
#include "server/advance.h"
#include "server/class_dir.h"

extern char** environ;

namespace server {
namespace fs = std::filesystem;

namespace {

// The setting that holds the records' folder of the advance's Slurm job while it runs.
constexpr const char* kJobSetting = "advance job";

struct Output {
  int status = -1;
  std::string text;
};

// The program `argv` run with the variables `extra` added: its exit status and its standard
// output (with its standard error).
Output run_program(const std::vector<std::string>& argv, const std::vector<std::string>& extra) {
  std::vector<std::string> env(extra);
  for (char** e = environ; *e != nullptr; ++e) env.emplace_back(*e);
  std::vector<char*> envp;
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::vector<std::string> args(argv);
  std::vector<char*> argp;
  for (std::string& a : args) argp.push_back(a.data());
  argp.push_back(nullptr);
  int p[2];
  if (::pipe2(p, O_CLOEXEC) != 0) return {-1, "no pipe for " + argv[0] + "'s answer"};
  // Not ended with the server: a submission under way records its job before it ends.
  const pid_t pid = ::fork();
  if (pid < 0) {
    ::close(p[0]);
    ::close(p[1]);
    return {-1, argv[0] + " cannot be started"};
  }
  if (pid == 0) {
    const int null = ::open("/dev/null", O_RDWR);
    if (null < 0) ::_exit(127);
    ::dup2(null, 0);
    ::dup2(p[1], 1);
    ::dup2(p[1], 2);
    ::execve(argp[0], argp.data(), envp.data());
    ::_exit(127);
  }
  ::close(p[1]);
  Output result;
  char buf[4096];
  for (ssize_t n; (n = ::read(p[0], buf, sizeof buf)) != 0;) {
    if (n < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (result.text.size() < (1 << 20)) result.text.append(buf, static_cast<std::size_t>(n));
  }
  ::close(p[0]);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return result;
}

std::string last_text_line(const std::string& text) {
  std::string t = text;
  while (!t.empty() && (t.back() == '\n' || t.back() == '\r')) t.pop_back();
  const std::size_t at = t.find_last_of('\n');
  return at == std::string::npos ? t : t.substr(at + 1);
}

// The seconds between two looks at the job: KALVO_SLURM_POLL, as kalvo-slurm reads it.
std::chrono::milliseconds poll_interval() {
  const char* value = std::getenv("KALVO_SLURM_POLL");
  const double seconds = value != nullptr ? std::atof(value) : 5.0;
  return std::chrono::milliseconds(
      static_cast<std::int64_t>((seconds > 0 && seconds < 3600 ? seconds : 5.0) * 1000));
}

// What a task runs: kalvo in its directory, started again while another program holds the
// directory for a moment, as run_year does.
const char* const kTaskScript =
    "cd \"$1\" || exit 2; n=0; while :; do \"$2\"; s=$?; n=$((n + 1)); "
    "[ \"$s\" -eq 75 ] && [ \"$n\" -lt 50 ] || exit \"$s\"; sleep 0.1; done";

}  // namespace

AdvanceWith advance_with_named(const std::string& value) {
  if (value == "local") return {};
  if (value == "slurm") return {true, ""};
  static const std::regex partition("slurm:([A-Za-z0-9._-]{1,64})");
  std::smatch m;
  if (std::regex_match(value, m, partition)) return {true, m[1]};
  common::stop("--advance-with: expected local, slurm or slurm:PARTITION, found '" +
               common::printable(value) + "'");
}

void Advance::tell(std::ostream* out, const std::string& login, const std::string& failure) {
  set_state(login, failure.empty() ? AdvanceState::kDone : AdvanceState::kFailed, failure);
  if (out != nullptr)
    *out << login << ": " << (failure.empty() ? "done" : "failed: " + failure) << "\n";
}

bool Advance::work_on_slurm(const std::vector<AdvanceItem>& items, const YearRules& rules,
                            std::ostream* out) {
  const std::optional<std::string> stored = store_.setting(kJobSetting);
  if (stored && !stored->empty()) return follow_job(*stored, items, out);
  // The directories made ready one by one; those past their year already are done.
  std::vector<AdvanceItem> to_run;
  for (const AdvanceItem& item : items)
    if (const std::optional<std::string> ended =
            prepare_directory(course_, store_, item.login, item.from_run, rules))
      tell(out, item.login, *ended);
    else
      to_run.push_back(item);
  if (to_run.empty()) return true;
  const fs::path jobs = course_.root / "slurm";
  make_private_directory(jobs);
  const std::string name =
      "advance-" + std::to_string(to_run.front().from_run) + "-" + std::to_string(now());
  const fs::path jobdir = jobs / name;
  const fs::path list = jobs / (name + ".list");
  {
    std::ofstream l(list, std::ios::binary);
    for (const AdvanceItem& item : to_run) l << course_.class_dir(item.login).string() << "\n";
    if (!l.flush()) throw common::FileFault(list.string() + ": cannot be written");
  }
  // Recorded before the submission: a server killed in between finds the folder and never
  // submits a second job for the same year.
  store_.set_setting(kJobSetting, jobdir.string());
  std::vector<std::string> env;
  if (!with_.partition.empty()) env.push_back("SBATCH_PARTITION=" + with_.partition);
  const Output submitted =
      run_program({program_beside("kalvo-slurm"), "submit", jobdir.string(), "--name",
                   "kalvo-advance", "--list", list.string(), "--", "/bin/sh", "-c", kTaskScript,
                   "kalvo-advance", "{}", kalvo_program()},
                  env);
  ::unlink(list.c_str());
  if (submitted.status != 0) {
    const std::string why = message_without_paths(last_text_line(submitted.text));
    for (const AdvanceItem& item : to_run) tell(out, item.login, why);
    store_.set_setting(kJobSetting, "");
    return true;
  }
  return follow_job(jobdir, to_run, out);
}

bool Advance::follow_job(const fs::path& jobdir, const std::vector<AdvanceItem>& items,
                         std::ostream* out) {
  const std::string slurm = program_beside("kalvo-slurm");
  std::map<std::string, AdvanceItem> open;
  for (const AdvanceItem& i : items) open.emplace(i.login, i);
  std::map<std::string, bool> shown_running;
  // A task that ended: the directory is the truth (its year is there or not), under its lock.
  const auto end = [&](const AdvanceItem& item, const std::string& failure) {
    const fs::path dir = course_.class_dir(item.login);
    std::int32_t next = 0;
    {
      std::optional<common::DirectoryLock> lock;
      wait_for_lock(lock, dir, 1201, std::chrono::milliseconds(100));
      std::ostringstream ignored;
      common::recover_class_directory(dir, ignored);
      next = runs_done(dir) + 1;
    }
    if (next > item.from_run) keep_year_files(store_, dir, item.login, item.from_run);
    tell(out, item.login,
         next > item.from_run ? ""
         : failure.empty()    ? "kalvo ended without the year's run"
                              : failure);
  };
  auto silent_since = std::chrono::steady_clock::now();
  while (!open.empty()) {
    const Output states = run_program({slurm, "states", jobdir.string()}, {});
    if (states.status == 2) {
      // No job's records: the server stopped before the job was submitted; none is submitted
      // now, the directories not advanced are failed.
      for (const auto& [login, item] : open)
        end(item, "the Slurm job of this advance was not submitted (the server stopped)");
      break;
    }
    if (states.status != 0) {
      if (std::chrono::steady_clock::now() - silent_since > std::chrono::minutes(10)) {
        std::cerr << "kalvo-server: Slurm does not answer about the advance's job ("
                  << jobdir.string() << "): " << last_text_line(states.text) << "\n";
        return false;
      }
      std::this_thread::sleep_for(poll_interval());
      continue;
    }
    silent_since = std::chrono::steady_clock::now();
    std::istringstream lines(states.text);
    for (std::string line; std::getline(lines, line);) {
      std::vector<std::string> field;
      std::istringstream fields(line);
      for (std::string f; std::getline(fields, f, '\t');) field.push_back(f);
      if (field.size() < 3) continue;
      const std::string login = fs::path(field[2]).filename().string();
      const auto it = open.find(login);
      if (it == open.end()) continue;
      const std::string& state = field[1];
      const std::string reason = field.size() > 3 ? message_without_paths(field[3]) : "";
      if (state == "RUNNING" && !shown_running[login]) {
        set_state(login, AdvanceState::kRunning, "");
        shown_running[login] = true;
      } else if (state == "DONE" || state == "FAILED" || state == "LOST") {
        end(it->second, state == "LOST" ? "Slurm lost the run: " + reason : reason);
        open.erase(it);
      }
    }
    if (!open.empty()) std::this_thread::sleep_for(poll_interval());
  }
  store_.set_setting(kJobSetting, "");
  return true;
}

}  // namespace server
