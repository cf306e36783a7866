// The course's directories and accounts: the roster, a new course with the first run in every
// class directory, a password reset and a student added later.
#include "server/course.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <sstream>

#include "common/csv.h"
#include "common/errors.h"
#include "common/file_names.h"
#include "common/files.h"
#include "server/advance.h"
#include "server/class_dir.h"
#include "server/pages.h"
#include "server/reports.h"
#include "server/secrets.h"
#include "server/term.h"

namespace server {
namespace fs = std::filesystem;

namespace {
// The clock set_clock installs; it stays null until a program sets one, and while null now() reads
// the system clock.
std::int64_t (*clock_of_program)() = nullptr;
}  // namespace

// Installs the clock now() reads from then on; passing nullptr returns it to the system clock.
void set_clock(std::int64_t (*clock)()) {
  clock_of_program = clock;
}

// An installed clock wins; otherwise the system clock's seconds since the epoch, with
// duration_cast truncating any fraction of a second.
std::int64_t now() {
  if (clock_of_program != nullptr) return clock_of_program();
  return std::chrono::duration_cast<std::chrono::seconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

namespace {

// PARAM.TXT for class directory `i` (from 1): the course's own, or with different seeds, its
// line 4 replaced by the seed + 1000 x (i - 1), as kalvo-class new makes it.
std::string param_for(const std::string& param, std::int64_t seed, std::size_t i, bool different) {
  // With one seed, every class directory gets the course's text byte for byte.
  if (!different) return param;
  std::string out;
  std::istringstream in(param);
  int n = 0;
  // Lines are copied one at a time, and a '\n' is added back only while the stream has not hit its
  // end, so a text ending without a newline still ends without one.
  for (std::string line; std::getline(in, line);) {
    ++n;
    const bool cr = !line.empty() && line.back() == '\r';
    // Example: seed 5000 in directory 3 gives " 7000", and directory 1 gets " 5000"; every other
    // line is kept as read.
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
  // The loop's condition reads the lines, so the body is empty and `line` ends up holding the
  // fourth line.
  for (int n = 0; n < 4 && std::getline(in, line); ++n) {
  }
  std::istringstream l(line);
  std::string s;
  l >> s;
  const std::size_t dot = s.find('.');
  const std::string whole = s.substr(0, dot);
  // The token may carry a decimal point followed only by zeros, so "12345" and "12345.000" both
  // give 12345 while "12345.5" is refused. Fewer than 12 digits keep std::stoll from overflowing,
  // and because && short-circuits, stoll only ever sees digits.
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

// Writes `text` to `path`, readable by its owner only; the file must not exist.
void write_private(const fs::path& path, const std::string& text) {
  // O_EXCL makes the open fail when the file already exists, so an existing file is never
  // overwritten; mode 0600 gives read and write to the owner alone.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) common::stop(path.string() + ": cannot be created (" + std::strerror(errno) + ")");
  // A short write or a failed fsync counts as failure; the descriptor is closed either way before
  // stopping.
  const bool ok = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size()) &&
                  ::fsync(fd) == 0;
  ::close(fd);
  if (!ok) common::stop(path.string() + ": cannot be written");
}

// passwords.csv and the login slips of `slips`, each written once.
void write_passwords(const Course& course, const std::vector<Slip>& slips) {
  // One CSV line per slip, in the slips' order (new_course puts the instructor's first); the login
  // slips page is built from the same slips by slips_file.
  std::string text = "login,password\n";
  for (const Slip& s : slips) text += s.login + "," + s.password + "\n";
  write_private(course.root / common::kPasswordsFile, text);
  write_private(course.root / common::kLoginSlipsFile, slips_file(slips));
}

// The roster's column named `name` (lower case), if the header has one.
std::optional<std::size_t> column(const std::vector<std::string>& names, const char* name) {
  // Names must match exactly, so the caller lower-cases the header first; when a name repeats, the
  // first matching column wins.
  const auto at = std::find(names.begin(), names.end(), name);
  if (at == names.end()) return std::nullopt;
  return static_cast<std::size_t>(at - names.begin());
}

}  // namespace

// Only lower-case ASCII letters, digits, '_' and '-' pass, so "Ann" or a login with a space is
// refused, as is anything longer than 32 bytes.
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
  // Seeding the set with the instructor's login makes a roster line that uses it fail as a repeat,
  // with its own message.
  std::set<std::string> seen{kInstructor};
  std::size_t login_col = 0, name_col = 0;
  std::optional<std::size_t> team_col;
  std::vector<long> team_lines;  // the line of each student, for a team found wrong later
  bool header = false;
  long n = 0;
  for (std::string line; std::getline(in, line);) {
    ++n;
    // A CRLF file is read like an LF one.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // Three leading bytes named in the code are removed from the first line only, so the header's
    // first column name can still match.
    if (n == 1 && line.rfind("\xEF\xBB\xBF", 0) == 0) line.erase(0, 3);
    const std::vector<std::string> f = common::csv_fields(line);
    if (!header) {
      std::vector<std::string> names;
      for (std::string x : f) {
        // Header names are lower-cased, so "Login", "NAME" or "Team" are found as well.
        for (char& c : x) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        names.push_back(x);
      }
      // A missing login or name column stops at the header line; the team column is optional.
      const auto l = column(names, "login"), m = column(names, "name");
      if (!l || !m)
        common::stop_in_file(name, n,
                             "the header must name a login and a name column, found '" +
                                 common::printable(line) + "'");
      login_col = *l;
      name_col = *m;
      team_col = column(names, "team");
      header = true;
      continue;
    }
    // A line whose fields are all empty is skipped and does not count as a student.
    if (std::all_of(f.begin(), f.end(), [](const std::string& x) { return x.empty(); })) continue;
    RosterLine r;
    // A short row leaves any missing field empty, so a missing login then fails valid_login below.
    r.login = login_col < f.size() ? f[login_col] : "";
    r.name = name_col < f.size() ? f[name_col] : "";
    r.team = team_col && *team_col < f.size() ? f[*team_col] : "";
    // A team name follows the login rules and may not be the instructor's login; a clash with a
    // student's login is checked once every line has been read.
    if (!r.team.empty() && (!valid_login(r.team) || r.team == kInstructor))
      common::stop_in_file(name, n,
                           "the team '" + common::printable(r.team) +
                               "' is not 1 to 32 of a-z, 0-9, _ and - (nor instructor)");
    if (!valid_login(r.login))
      common::stop_in_file(
          name, n,
          "the login '" + common::printable(r.login) + "' is not 1 to 32 of a-z, 0-9, _ and -");
    // Control characters here are the bytes below 0x20 and 0x7f, and the 200 limit counts bytes,
    // not letters.
    if (std::any_of(r.name.begin(), r.name.end(),
                    [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; }) ||
        r.name.size() > 200)
      common::stop_in_file(name, n,
                           "the name '" + common::printable(r.name) +
                               "' holds a control character or is longer than 200 bytes");
    // A false `second` means the login was seen before, either on an earlier line or as the
    // instructor's seeded one.
    if (!seen.insert(r.login).second)
      common::stop_in_file(
          name, n,
          "the login '" + r.login + "' is " +
              (r.login == kInstructor ? "the instructor's" : "given on an earlier line"));
    out.push_back(r);
    team_lines.push_back(n);
  }
  // Without a header no line at all was read; a header with no students after it stops on the next
  // line.
  if (!header) common::stop_in_file(name, 1, "the file is empty; a header line is expected");
  if (out.empty()) common::stop(name + ": the roster lists no student");
  // A team's class directory is named by the team: no student's own may have its name.
  for (std::size_t i = 0; i < out.size(); ++i)
    if (!out[i].team.empty() && seen.count(out[i].team))
      common::stop_in_file(name, team_lines[i],
                           "the team '" + out[i].team + "' is the login of a student");
  return out;
}

std::string directory_of(Store& store, const std::string& login) {
  // store.directories() maps a team member's login to her team; a login absent from it is its own
  // directory.
  const std::map<std::string, std::string> teams = store.directories();
  const auto t = teams.find(login);
  return t == teams.end() ? login : t->second;
}

std::vector<std::string> class_directories(Store& store) {
  const std::map<std::string, std::string> teams = store.directories();
  std::vector<std::string> out;
  std::set<std::string> seen;
  // Team members share one directory name, which keeps the place of its first member, so the order
  // follows store.students().
  for (const Account& a : store.students()) {
    const auto t = teams.find(a.login);
    const std::string name = t == teams.end() ? a.login : t->second;
    if (seen.insert(name).second) out.push_back(name);
  }
  return out;
}

std::map<std::string, std::string> students_by_directory(Store& store) {
  const std::map<std::string, std::string> teams = store.directories();
  std::map<std::string, std::string> out;
  for (const Account& a : store.students()) {
    const auto t = teams.find(a.login);
    std::string& names = out[t == teams.end() ? a.login : t->second];
    // Names are joined with ", " in the order store.students() gives them, e.g. "Ann Smith, Ben
    // Jones" for a team of two.
    names += (names.empty() ? "" : ", ") + a.name;
  }
  return out;
}

std::string decisions_note(const std::vector<YearRecord>& years, bool& on_default) {
  std::size_t defaults = 0;
  // Counts the years whose decisions were not the directory's own.
  for (const YearRecord& y : years) defaults += !y.own;
  // on_default is set before the empty case returns, so no years leaves it false.
  on_default = defaults > 0;
  if (years.empty()) return "none yet";
  if (defaults == 0) return "own";
  // Example: three years, two of them not own, give "the course's default in 2 of 3 years".
  return "the course's default in " + std::to_string(defaults) + " of " +
         std::to_string(years.size()) + " years";
}

std::int32_t course_next_run(const Course& course, Store& store) {
  // Starting at 1 makes the result at least 2, even with no directories; directories with 3 and 4
  // runs done give 5.
  std::int32_t done = 1;
  for (const std::string& name : class_directories(store))
    done = std::max(done, runs_done(course.class_dir(name)));
  return done + 1;
}

std::optional<decisions::Strategy> other_herds(Store& store) {
  const std::optional<std::string> name = store.setting(kOtherHerds);
  // An unset or empty setting leaves the other herds to kalvo; a name that strategy_named does not
  // know stops, naming the course database.
  if (!name || name->empty()) return std::nullopt;
  const std::optional<decisions::Strategy> strategy = decisions::strategy_named(*name);
  if (!strategy)
    common::stop(std::string(common::kCourseDatabase) + ": the setting other herds is '" +
                 common::printable(*name) + "', not random, best or cycle");
  return strategy;
}

void new_course(const Course& course, const fs::path& param, const fs::path& roster,
                const NewCourse& options, std::ostream& out) {
  // The roster and the seed are checked before anything is created, so bad input leaves no course
  // directory behind.
  const std::vector<RosterLine> students = read_roster(roster);
  if (!fs::is_regular_file(param)) common::stop(param.string() + ": no such file");
  const std::string param_text = read_whole(param);
  const std::int64_t seed = seed_of(param, param_text);
  std::error_code ec;
  // An existing directory may be used only if it is empty; any content stops, so a course is never
  // made over another.
  if (fs::exists(course.root) && !fs::is_empty(course.root, ec))
    common::stop(course.root.string() + ": exists and is not empty; a course is made once");
  fs::create_directories(course.classes(), ec);
  fs::create_directories(course.scratch(), ec);
  // Both create_directories calls share ec, which is checked once after them.
  if (ec) common::stop(course.root.string() + ": cannot be made (" + ec.message() + ")");
  ::chmod(course.scratch().c_str(), 0700);
  // The course keeps the parameters unchanged; each class directory gets its own copy below.
  common::write_file_atomically(course.param(), common::kParamFile, param_text);
  // A class directory per student, or per team (the seeds follow the directories' order).
  std::vector<std::string> dirs;
  for (const RosterLine& s : students) {
    const std::string name = s.team.empty() ? s.login : s.team;
    // Team members after the first reuse the directory already listed; after the push, dirs.size()
    // numbers the directories from 1 for param_for's seeds.
    if (std::find(dirs.begin(), dirs.end(), name) != dirs.end()) continue;
    dirs.push_back(name);
    const fs::path dir = course.class_dir(name);
    fs::create_directory(dir, ec);
    if (ec) common::stop(dir.string() + ": cannot be made (" + ec.message() + ")");
    // The directory's lock is held while its PARAM.TXT is written and is released at the end of
    // each iteration.
    common::DirectoryLock lock(dir);
    common::write_file_atomically(
        dir / common::kParamFile, common::kParamFile,
        param_for(param_text, seed, dirs.size(), options.different_seeds));
  }
  Store store(course.db(), true);
  // The settings are stored before course_rules reads the store below.
  if (!options.other_herds.empty()) store.set_setting(kOtherHerds, options.other_herds);
  if (!options.fallback.empty()) store.set_setting(kFallbackSetting, options.fallback);
  store.set_setting(kTimeZoneSetting, options.time_zone);
  // The first run in every directory, so every student starts with a herd report; its files
  // are kept as the first year's.
  std::vector<std::string> failures(dirs.size());
  const YearRules rules = course_rules(store);
  // Directories advance in parallel, and each writes only its own slot of failures; the errors are
  // checked afterwards in the directories' order, and the first one stops.
  on_every_core(dirs.size(), [&](std::size_t i) {
    failures[i] = advance_directory(course, store, dirs[i], 1, rules);
  });
  for (std::size_t i = 0; i < dirs.size(); ++i)
    if (!failures[i].empty()) common::stop(course.class_dir(dirs[i]).string() + ": " + failures[i]);

  // The instructor's slip comes first, so student i's password is slips[i + 1] below.
  std::vector<Slip> slips{{kInstructor, "Instructor", "", random_password()}};
  for (const RosterLine& s : students)
    slips.push_back({s.login, s.name, s.team, random_password()});
  // The passwords are written only after every first run has succeeded, and before any account
  // exists.
  write_passwords(course, slips);
  store.add_account({kInstructor, "Instructor", true, hash_password(slips[0].password), 0});
  for (std::size_t i = 0; i < students.size(); ++i) {
    store.add_account(
        {students[i].login, students[i].name, false, hash_password(slips[i + 1].password), 0});
    // A team member's login is linked to the team's directory; a student without a team needs no
    // link.
    if (!students[i].team.empty()) store.set_directory(students[i].login, students[i].team);
  }
  // The audit line records the counts and the options, with the default named from the store as
  // saved.
  store.audit(now(), kInstructor, "", "new course",
              std::to_string(students.size()) + " students in " + std::to_string(dirs.size()) +
                  " class directories" +
                  (options.different_seeds ? ", different seeds" : ", one seed") +
                  (options.other_herds.empty() ? "" : ", other herds " + options.other_herds) +
                  ", default " + fallback_name(course_fallback(store)) + ", time zone " +
                  options.time_zone);
  out << course.root.string() << ": " << students.size() << " students in " << dirs.size()
      << " class directories, first run done; passwords in "
      << (course.root / common::kPasswordsFile).string() << " and "
      << (course.root / common::kLoginSlipsFile).string()
      << " (remove both once they are handed out)\n";
}

std::string reset_password(Store& store, const std::string& login) {
  // A missing account stops before any password is made.
  if (!store.account(login)) common::stop("no account '" + login + "'");
  const std::string password = random_password();
  store.set_hash(login, hash_password(password));
  // Sessions opened with the old password end along with it.
  store.end_sessions_of(login);
  store.clear_failures("account:" + login);
  return password;
}

std::string add_student(const Course& course, Store& store, const RosterLine& student) {
  // These checks come before any directory or account is made.
  if (!valid_login(student.login))
    common::stop("the login '" + common::printable(student.login) +
                 "' is not 1 to 32 of a-z, 0-9, _ and -");
  if (store.account(student.login)) common::stop("the login '" + student.login + "' exists");
  // Unlike in the roster, an empty name is refused here.
  if (std::any_of(student.name.begin(), student.name.end(),
                  [](char c) { return static_cast<unsigned char>(c) < 0x20; }) ||
      student.name.empty() || student.name.size() > 200)
    common::stop("the name must be 1 to 200 characters without control characters");
  const std::vector<std::string> dirs = class_directories(store);
  const std::string name = student.team.empty() ? student.login : student.team;
  // A team may not be an existing account's login, and a login without a team may not equal an
  // existing directory's name, because each of these names a class directory.
  if (!student.team.empty() && (!valid_login(student.team) || store.account(student.team)))
    common::stop("the team '" + common::printable(student.team) +
                 "' is not 1 to 32 of a-z, 0-9, _ and -, or is a student's login");
  if (student.team.empty() && std::find(dirs.begin(), dirs.end(), name) != dirs.end())
    common::stop("the login '" + student.login + "' is the name of a team");
  // A new directory is brought to the course's year with the course's default decisions; a
  // team that has a directory shares it.
  if (std::find(dirs.begin(), dirs.end(), name) == dirs.end()) {
    const fs::path dir = course.class_dir(name);
    std::error_code ec;
    // create_directory returns false for a directory that already exists, which stops too, so an
    // existing folder of that name is never taken over.
    if (!fs::create_directory(dir, ec))
      common::stop(dir.string() + ": cannot be made, or exists already");
    // The new student has no account yet, so her directory is not counted: if the others have 3
    // runs done, the next run is 4 and runs 1 to 3 are replayed here.
    const std::int32_t year = course_next_run(course, store) - 1;
    {
      common::DirectoryLock lock(dir);
      // The course's PARAM.TXT is copied as it is, with the course's own seed rather than one
      // derived from the directory's position as param_for does.
      common::write_file_atomically(dir / common::kParamFile, common::kParamFile,
                                    read_whole(course.param()));
    }
    const YearRules rules = course_rules(store);
    // One advance per run, in order; any failure stops with the directory's path.
    for (std::int32_t run = 1; run <= year; ++run) {
      const std::string failure = advance_directory(course, store, name, run, rules);
      if (!failure.empty()) common::stop(dir.string() + ": " + failure);
    }
  }
  const std::string password = random_password();
  // The account is added only after the directory is brought up to date, so a failed run leaves no
  // account.
  store.add_account({student.login, student.name, false, hash_password(password), 0});
  if (!student.team.empty()) store.set_directory(student.login, student.team);
  return password;
}

}  // namespace server
