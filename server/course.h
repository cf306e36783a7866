// A course on disk: COURSE/course.db, COURSE/PARAM.TXT (the parameters every class directory
// was made from), COURSE/classes/LOGIN/ (one class directory per student), COURSE/passwords.csv
// (written once, for the instructor) and COURSE/.server/ (the server's private folder, which
// holds the course's lock). The course is its owner's alone: every directory of it mode 0700,
// every file 0600, whatever the umask, so that no other user of the machine reads a class or
// takes the lock of one.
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

// A student's name, in a roster and in the instructor's form alike: 1 to 200 bytes without a
// control character (below 0x20, DEL, or U+0080 to U+009F in UTF-8).
bool valid_name(std::string_view name);
inline constexpr const char* kNameRule =
    "1 to 200 bytes without a control character (a tab, a line end, DEL ...)";

// The course's lock (flock on a file of COURSE/.server/), held by an advance of the year from
// its record to its end and by the addition of a student, in whichever process, so that the two
// never interleave: a student added during an advance would stay a year behind.
class CourseLock {
 public:
  // Takes the lock without waiting; false when another advance or addition holds it.
  explicit CourseLock(const Course& course);
  ~CourseLock();
  CourseLock(CourseLock&& other) noexcept;
  CourseLock(const CourseLock&) = delete;
  CourseLock& operator=(const CourseLock&) = delete;
  CourseLock& operator=(CourseLock&&) = delete;
  bool held() const { return fd_ >= 0; }
  // Lets the lock go before the object's end.
  void release();

 private:
  int fd_ = -1;
};

// Makes `dir` (its parent must exist) with mode 0700 whatever the umask; false when it exists
// already or cannot be made.
bool make_private_directory(const std::filesystem::path& dir);

// The course made private to its owner (an older course was made with the umask's modes): the
// course folder, its classes folder, the server's folder and every class directory 0700, and
// every file in them 0600; then the stray files of the server's folder removed (all but the
// lock: what a server of an older version left there when it was killed).
void tighten_course(const Course& course, const std::vector<std::string>& logins);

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
// with kalvo's automatic matings, and the account, under the course's lock (a Stop while an
// advance holds it). Returns the password.
std::string add_student(const Course& course, Store& store, const RosterLine& student);

}  // namespace server
