// A course on disk: COURSE/course.db, COURSE/PARAM.TXT (the parameters every class directory
// was made from), COURSE/classes/NAME/ (one class directory per student, named by her login, or
// per team, named by the team), COURSE/passwords.csv and COURSE/login-slips.html (written once,
// for the instructor, to be removed once handed out) and COURSE/.server/ (the server's private
// folder, which holds the lock that keeps two advances apart).
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "common/file_names.h"
#include "decisions/decisions.h"
#include "server/store.h"

namespace server {

struct Course {
  std::filesystem::path root;
  std::filesystem::path db() const { return root / common::kCourseDatabase; }
  std::filesystem::path classes() const { return root / "classes"; }
  std::filesystem::path class_dir(const std::string& login) const { return classes() / login; }
  std::filesystem::path scratch() const { return root / ".server"; }
  std::filesystem::path param() const { return root / common::kParamFile; }
};

// Seconds since the epoch: the times of the course database and of the deadlines. The system's
// clock, unless the program set another (the test build of the server does, for its tests).
std::int64_t now();
void set_clock(std::int64_t (*clock)());

// A login: 1 to 32 of a-z, 0-9, '_' and '-'. A team's name is written the same way.
bool valid_login(std::string_view login);

// One student of a roster: her login, her name, and her team ("" for none).
struct RosterLine {
  std::string login, name, team;
};

// The roster at `path`: a CSV file whose header names a `login` and a `name` column, and may name
// a `team` column. A bad login or team, a team named as a student's login, a name with control
// characters or a login given twice is a common::Stop naming the file and the line.
std::vector<RosterLine> read_roster(const std::filesystem::path& path);

// The class directory of `login`: her team's, or her own.
std::string directory_of(Store& store, const std::string& login);
// Every class directory of the course by name, each once, in the order of the students' logins.
std::vector<std::string> class_directories(Store& store);
// The names of each class directory's students, by directory: "Ann Smith, Ben Jones".
std::map<std::string, std::string> students_by_directory(Store& store);
// A class directory's decisions over its years, in a few words ("own", "the course's default
// in 2 of 3 years"); `on_default` when the default made any of them.
std::string decisions_note(const std::vector<YearRecord>& years, bool& on_default);
// The run the course's decisions are made for now: one after the most runs done in any of its
// class directories.
std::int32_t course_next_run(const Course& course, Store& store);

// The course's setting "other herds": the name of the strategy ("random", "best", "cycle") by
// which the herds other than herd 1 of every class directory are mated before each run after
// the first, so that they keep their size; "" when they are left to kalvo.
inline constexpr const char* kOtherHerds = "other herds";
std::optional<decisions::Strategy> other_herds(Store& store);

// What kalvo-server new is asked for besides the course's place, parameters and roster.
struct NewCourse {
  bool different_seeds = false;
  std::string other_herds;        // "" or a strategy's name
  std::string fallback;           // the default decision's name ("" for the advice's plan)
  std::string time_zone = "UTC";  // checked by the caller
};

// kalvo-server new: the course directory with a class directory per student or team (first run
// done and kept), the accounts, the settings, passwords.csv and the login slips. Progress on
// `out`.
void new_course(const Course& course, const std::filesystem::path& param,
                const std::filesystem::path& roster, const NewCourse& options, std::ostream& out);

// A new random password for `login`, set and returned; the account's sessions end.
std::string reset_password(Store& store, const std::string& login);

// A student added to a running course: the account, and a class directory of her own, or of
// her team when it is new, brought to the year of the others with the course's default
// decisions (a team that has one already shares it). Returns the password.
std::string add_student(const Course& course, Store& store, const RosterLine& student);

}  // namespace server
