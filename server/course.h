// A course on disk: COURSE/course.db, COURSE/PARAM.TXT (the parameters every class directory
// was made from), COURSE/classes/LOGIN/ (one class directory per student), COURSE/passwords.csv
// (written once, for the instructor) and COURSE/.server/ (the server's private folder, which
// holds the lock that keeps two advances apart).
#pragma once

#include <cstdint>
#include <filesystem>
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

// Seconds since the epoch: the times of the course database.
std::int64_t now();

// A login: 1 to 32 of a-z, 0-9, '_' and '-'.
bool valid_login(std::string_view login);

// One student of a roster.
struct RosterLine {
  std::string login, name;
};

// The roster at `path`: a CSV file whose header names a `login` and a `name` column. A bad
// login, a name with control characters or a login given twice is a common::Stop naming the
// file and the line.
std::vector<RosterLine> read_roster(const std::filesystem::path& path);

// The course's setting "other herds": the name of the strategy ("random", "best", "cycle") by
// which the herds other than herd 1 of every class directory are mated before each run after
// the first, so that they keep their size; "" when they are left to kalvo.
inline constexpr const char* kOtherHerds = "other herds";
std::optional<decisions::Strategy> other_herds(Store& store);

// kalvo-server new: the course directory with a class directory per student (first run done),
// the accounts, the setting `other_herds` ("" or a strategy's name) and passwords.csv. Progress
// on `out`.
void new_course(const Course& course, const std::filesystem::path& param,
                const std::filesystem::path& roster, bool different_seeds,
                const std::string& other_herds, std::ostream& out);

// A new random password for `login`, set and returned; the account's sessions end.
std::string reset_password(Store& store, const std::string& login);

// A student added to a running course: the class directory, brought to the year of the others
// with kalvo's automatic matings, and the account. Returns the password.
std::string add_student(const Course& course, Store& store, const RosterLine& student);

}  // namespace server
