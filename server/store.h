// The course database (COURSE/course.db, SQLite in WAL mode): accounts, sessions, the login
// failures that slow the next attempt, the audit log and the state of an advance of the year.
// The class directories hold the herds and the decisions; the database holds only who may see
// them and what was done.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

struct sqlite3;

namespace server {

inline constexpr const char* kInstructor = "instructor";

struct Account {
  std::string login, name;
  bool instructor = false;
  std::string hash;  // Argon2id, crypto_pwhash_str's text
  std::int64_t last_login = 0;
};

struct Session {
  std::string login;
  bool instructor = false;
  std::string csrf;
  std::int64_t created = 0, seen = 0;
};

struct AuditEntry {
  std::int64_t at = 0;
  std::string login, address, action, detail;
};

// Where a class directory stands in an advance of the year.
enum class AdvanceState { kWaiting, kRunning, kDone, kFailed };

// The state's name, as the course database keeps it and the advance page shows it in its
// markup: "waiting", "running", "done", "failed".
const char* advance_state_name(AdvanceState state);

// One class directory's part in an advance of the year.
struct AdvanceItem {
  std::string login;
  std::int32_t from_run = 0;  // the directory's next run when the advance began
  AdvanceState state = AdvanceState::kWaiting;
  std::string message;  // kalvo's message when it failed
};

// ---- The term: deadlines, announcements, teams, saves and the years kept ---------------------

// The deadline of the decisions for a run: open until the advance that takes them begins.
struct Deadline {
  std::int32_t run = 0;
  std::int64_t at = 0;
  bool open = true;
};

// A short text of the instructor's, kept with the year it was posted in (the decisions for
// `run` were being made).
struct Announcement {
  std::int32_t run = 0;
  std::int64_t at = 0;
  std::string text;
};

// A save of a class directory's decisions for `run`: who made it and when; `version` is the
// decisions' version after it (class_dir.h).
struct Save {
  std::string directory;
  std::int32_t run = 0;
  std::string login;
  std::int64_t at = 0;
  std::string version;
};

// Where the decisions of a year came from: the students' own, or the course's default
// (named by its setting's value, term.h).
struct YearRecord {
  std::string directory;
  std::int32_t run = 0;
  bool own = false;
  std::string fallback;  // the default decision that made the year, "" for own decisions
  std::string login;     // who saved the decisions last ("" for a default)
  std::int64_t at = 0;   // when
};

// The files kept of each year: the decisions as they reached kalvo, and what the run wrote.
enum class YearFile { matings, yearlings, herd_report, sires_report, cows, census };
inline constexpr YearFile kYearFiles[] = {YearFile::matings,     YearFile::yearlings,
                                          YearFile::herd_report, YearFile::sires_report,
                                          YearFile::cows,        YearFile::census};
// The file's name in the course database and in a download's address: "matings", "yearlings",
// "herd-report", "sires-report", "cows", "census".
const char* year_file_key(YearFile file);

// One connection shared by the server's threads, one statement at a time.
class Store {
 public:
  // Opens `path`; with `create`, makes the file and its tables (an existing file is refused).
  // A failure is a common::Stop naming the file.
  Store(const std::filesystem::path& path, bool create);
  ~Store();
  Store(const Store&) = delete;
  Store& operator=(const Store&) = delete;

  void add_account(const Account& a);
  std::optional<Account> account(const std::string& login);
  std::vector<Account> students();
  void set_hash(const std::string& login, const std::string& hash);
  void set_last_login(const std::string& login, std::int64_t at);

  // Sessions are found by the hash of their token; the token itself is never stored.
  void add_session(const std::string& token_hash, const std::string& login, const std::string& csrf,
                   std::int64_t now);
  std::optional<Session> session(const std::string& token_hash);
  void touch_session(const std::string& token_hash, std::int64_t now);
  void end_session(const std::string& token_hash);
  void end_sessions_of(const std::string& login);

  // Failed logins by key ("account:LOGIN", "address:ADDR"): the count of failures in a row and
  // the time of the last one.
  std::pair<int, std::int64_t> failures(const std::string& key);
  void add_failure(const std::string& key, std::int64_t now);
  void clear_failures(const std::string& key);

  void audit(std::int64_t at, const std::string& login, const std::string& address,
             const std::string& action, const std::string& detail);
  std::vector<AuditEntry> audit_log(int limit);

  // The advance of the year: begun with one item per class directory, each item's state kept
  // as it goes; an advance is unfinished while an item is waiting or running.
  void begin_advance(const std::vector<AdvanceItem>& items, std::int64_t now);
  void set_advance_item(const std::string& login, AdvanceState state, const std::string& message);
  std::vector<AdvanceItem> advance_items();
  bool advance_unfinished();

  // The course's settings by name ("other herds"); nothing when one was never set.
  void set_setting(const std::string& name, const std::string& value);
  std::optional<std::string> setting(const std::string& name);

  // ---- The term: tables of their own, made on every open when missing -----------------------
  // The advance of the year as above, begun at once with the closing of every open deadline up
  // to the run `closes` (the year whose decisions the advance takes), and with the deadline
  // `next` opened when given: one transaction, so that a deadline starts one advance only.
  // `at_deadline`: only while the deadline of `closes` is open; false (nothing recorded) when
  // it is not.
  bool begin_term_advance(const std::vector<AdvanceItem>& items, std::int64_t now,
                          std::int32_t closes, const std::optional<Deadline>& next,
                          bool at_deadline);
  // The deadline of the decisions for run `run`, if one was set.
  std::optional<Deadline> deadline(std::int32_t run);
  // Sets the deadline of `run`, which must be open or new.
  void set_deadline(const Deadline& d);
  // The open deadline of the lowest run whose time `now` has reached.
  std::optional<Deadline> due_deadline(std::int64_t now);
  // Closes every open deadline up to `run` without an advance (their years went on already).
  void close_deadlines(std::int32_t run);

  void add_announcement(const Announcement& a);
  // The announcements of the year before run `run` (all years when 0), newest first.
  std::vector<Announcement> announcements(std::int32_t run);

  // A student's class directory: her own (by her login) or her team's.
  void set_directory(const std::string& login, const std::string& directory);
  // Login -> class directory of every student whose directory is not her login.
  std::map<std::string, std::string> directories();

  void add_save(const Save& s);
  std::optional<Save> last_save(const std::string& directory, std::int32_t run);

  // The years kept: where each year's decisions came from, and the files of each year.
  // A year's record is written once; a later call for the same year changes nothing.
  void add_year(const YearRecord& y);
  std::optional<YearRecord> year(const std::string& directory, std::int32_t run);
  std::vector<YearRecord> years(const std::string& directory);  // "" for every directory
  void put_year_file(const std::string& directory, std::int32_t run, YearFile file,
                     const std::string& content);
  std::optional<std::string> year_file(const std::string& directory, std::int32_t run,
                                       YearFile file);
  // The files kept of `directory`'s years, by run.
  std::map<std::int32_t, std::vector<YearFile>> year_files(const std::string& directory);

 private:
  sqlite3* db_ = nullptr;
  std::mutex mutex_;
  std::filesystem::path path_;
  void exec(const char* sql);
  [[noreturn]] void fail(const std::string& what);
};

}  // namespace server
