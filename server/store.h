// The course database (COURSE/course.db, SQLite in WAL mode): accounts, sessions, the login
// failures that slow the next attempt, the audit log and the state of an advance of the year.
// The class directories hold the herds and the decisions; the database holds only who may see
// them and what was done.
#pragma once

#include <cstdint>
#include <filesystem>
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

 private:
  sqlite3* db_ = nullptr;
  std::mutex mutex_;
  std::filesystem::path path_;
  void exec(const char* sql);
  [[noreturn]] void fail(const std::string& what);
};

}  // namespace server
