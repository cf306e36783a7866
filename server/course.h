// A course on disk: COURSE/course.db, COURSE/PARAM.TXT (the parameters every class directory
// was made from), COURSE/classes/LOGIN/ (one class directory per student), COURSE/passwords.csv
// (written once, for the instructor) and COURSE/.server/ (the server's private folder, which
// holds the lock that keeps two advances apart).
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <thread>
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

// The program kalvo: next to this program, else on PATH.
std::string kalvo_program();

// The advance of the year over every class directory: kalvo in each, as separate processes,
// at most one per core, each with one evaluation thread. A directory without the student's
// decisions gets the decisions file of no matings, so kalvo mates its cows automatically. A
// directory whose next run is past the one recorded at the start is done already: an advance
// interrupted by a crash is taken up again where it stopped.
class Advance {
 public:
  Advance(Course course, Store& store);
  // Records and begins an advance of every class directory on a thread of its own; false when
  // one is running already.
  bool start();
  // Takes up an advance that was interrupted, on a thread of its own (nothing when none was).
  void resume();
  // Runs the recorded advance to its end on this thread (the command line's advance).
  void run_to_end(std::ostream& out);
  // Records an advance of every class directory without running it.
  void record();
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
  void work(std::ostream* out);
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
