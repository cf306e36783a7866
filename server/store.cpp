// The course database through SQLite's C interface: every statement prepared with its values
// bound, never put together from text.
#include "server/store.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

#include <functional>
#include <variant>

#include "common/errors.h"
#include "common/file_names.h"

namespace server {
namespace {

using Value = std::variant<std::int64_t, std::string>;

// Every state, for reading a stored name back into its value in advance_items; a state missing
// here would be refused as unknown when read.
constexpr AdvanceState kAdvanceStates[] = {AdvanceState::kWaiting, AdvanceState::kRunning,
                                           AdvanceState::kDone, AdvanceState::kFailed};

// Owns one prepared statement: prepared in the constructor, finalized in the destructor, and not
// copyable, so it is finalized once. A statement that cannot be prepared stops with SQLite's
// message.
class Statement {
 public:
  Statement(sqlite3* db, const char* sql) : db_(db) {
    if (sqlite3_prepare_v2(db, sql, -1, &s_, nullptr) != SQLITE_OK)
      common::stop(std::string(common::kCourseDatabase) + ": " + sqlite3_errmsg(db));
  }
  ~Statement() { sqlite3_finalize(s_); }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;
  // Binds the values in order to parameters 1, 2, 3 and so on, as SQLite numbers them from 1.
  // SQLITE_TRANSIENT makes SQLite copy each text, so the strings of the initializer list may go
  // before the step.
  void bind(std::initializer_list<Value> values) {
    int i = 1;
    for (const Value& v : values) {
      if (const auto* n = std::get_if<std::int64_t>(&v))
        sqlite3_bind_int64(s_, i, *n);
      else {
        const std::string& t = std::get<std::string>(v);
        sqlite3_bind_text(s_, i, t.data(), static_cast<int>(t.size()), SQLITE_TRANSIENT);
      }
      ++i;
    }
  }
  // The next row; false at the end.
  bool step() {
    // SQLITE_ROW means a row is ready and SQLITE_DONE the end; any other code, such as a busy
    // timeout or a broken constraint, stops with SQLite's message.
    const int rc = sqlite3_step(s_);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    common::stop(std::string(common::kCourseDatabase) + ": " + sqlite3_errmsg(db_));
  }
  // A NULL column reads as 0 through sqlite3_column_int64.
  std::int64_t integer(int c) { return sqlite3_column_int64(s_, c); }
  std::string text(int c) {
    // The text is fetched before its byte count, the order SQLite asks for; the count keeps any
    // zero bytes inside, and a NULL column reads as "".
    const auto* p = sqlite3_column_text(s_, c);
    return p == nullptr ? std::string()
                        : std::string(reinterpret_cast<const char*>(p),
                                      static_cast<std::size_t>(sqlite3_column_bytes(s_, c)));
  }

 private:
  sqlite3* db_;
  sqlite3_stmt* s_ = nullptr;
};

// Runs a statement whose rows are not kept, stepping to the end so that its change is made.
void run(sqlite3* db, const char* sql, std::initializer_list<Value> values) {
  Statement s(db, sql);
  s.bind(values);
  while (s.step()) {
  }
}

// The tables of a new course, made only when the store creates the file; plain CREATE TABLE would
// fail if they existed.
const char* const kSchema = R"(
CREATE TABLE accounts (login TEXT PRIMARY KEY, name TEXT NOT NULL, instructor INTEGER NOT NULL,
  hash TEXT NOT NULL, last_login INTEGER NOT NULL DEFAULT 0);
CREATE TABLE sessions (token_hash TEXT PRIMARY KEY, login TEXT NOT NULL, csrf TEXT NOT NULL,
  created INTEGER NOT NULL, seen INTEGER NOT NULL);
CREATE TABLE failures (key TEXT PRIMARY KEY, count INTEGER NOT NULL, last INTEGER NOT NULL);
CREATE TABLE audit (id INTEGER PRIMARY KEY, at INTEGER NOT NULL, login TEXT NOT NULL,
  address TEXT NOT NULL, action TEXT NOT NULL, detail TEXT NOT NULL);
CREATE TABLE advance (login TEXT PRIMARY KEY, from_run INTEGER NOT NULL, state TEXT NOT NULL,
  message TEXT NOT NULL, started INTEGER NOT NULL);
)";

// The term's tables, apart from the accounts and the advance above.
const char* const kTermSchema = R"(
CREATE TABLE IF NOT EXISTS deadlines (run INTEGER PRIMARY KEY, at INTEGER NOT NULL,
  open INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS announcements (id INTEGER PRIMARY KEY, run INTEGER NOT NULL,
  at INTEGER NOT NULL, text TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS members (login TEXT PRIMARY KEY, directory TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS saves (id INTEGER PRIMARY KEY, directory TEXT NOT NULL,
  run INTEGER NOT NULL, login TEXT NOT NULL, at INTEGER NOT NULL, version TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS years (directory TEXT NOT NULL, run INTEGER NOT NULL,
  own INTEGER NOT NULL, fallback TEXT NOT NULL, login TEXT NOT NULL, at INTEGER NOT NULL,
  PRIMARY KEY (directory, run));
CREATE TABLE IF NOT EXISTS year_files (directory TEXT NOT NULL, run INTEGER NOT NULL,
  file TEXT NOT NULL, content BLOB NOT NULL, PRIMARY KEY (directory, run, file));
)";

}  // namespace

Store::Store(const std::filesystem::path& path, bool create) : path_(path) {
  // A new course never replaces an existing file, and opening never makes an empty database at a
  // path that has none.
  if (create && std::filesystem::exists(path))
    common::stop(path.string() + ": the course database exists already");
  if (!create && !std::filesystem::exists(path))
    common::stop(path.string() + ": no course database (make the course with kalvo-server new)");
  // The database holds the password hashes: readable by its owner only, as are the files that
  // SQLite makes beside it (they take the database's mode).
  if (create) {
    // O_EXCL creates the file with mode 0600 before SQLite opens it, and fails if another process
    // made it in between; SQLite then opens the file it finds.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) common::stop(path.string() + ": cannot be created");
    ::close(fd);
  }
  // FULLMUTEX puts the connection in SQLite's serialized mode; mutex_ besides keeps each method's
  // prepare, bind, step and column reads together.
  if (sqlite3_open_v2(path.c_str(), &db_,
                      SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX,
                      nullptr) != SQLITE_OK)
    fail("cannot be opened");
  // A lock held by another connection is waited for up to 5000 ms before a statement gets
  // SQLITE_BUSY, which stops in step.
  sqlite3_busy_timeout(db_, 5000);
  // WAL: a reader never waits for a writer, and a commit is one append to the log. NORMAL
  // syncs at checkpoints: a killed server loses nothing that was committed.
  exec("PRAGMA journal_mode=WAL");
  exec("PRAGMA synchronous=NORMAL");
  // SQLite keeps foreign keys off unless each connection turns them on, so it is set at every
  // open.
  exec("PRAGMA foreign_keys=ON");
  // kSchema holds several statements, and sqlite3_exec runs them all in turn.
  if (create) exec(kSchema);
  // Settings came after the first courses: a course made before has none.
  exec("CREATE TABLE IF NOT EXISTS settings (name TEXT PRIMARY KEY, value TEXT NOT NULL)");
  // So did the term's tables.
  exec(kTermSchema);
}

void Store::set_setting(const std::string& name, const std::string& value) {
  std::lock_guard lock(mutex_);
  // INSERT OR REPLACE: a setting set twice keeps the last value.
  run(db_, "INSERT OR REPLACE INTO settings (name, value) VALUES (?, ?)", {name, value});
}

std::optional<std::string> Store::setting(const std::string& name) {
  std::lock_guard lock(mutex_);
  Statement s(db_, "SELECT value FROM settings WHERE name = ?");
  s.bind({name});
  if (!s.step()) return std::nullopt;
  return s.text(0);
}

Store::~Store() {
  sqlite3_close(db_);
}

void Store::fail(const std::string& what) {
  // Adds SQLite's own message only when a handle exists.
  common::stop(path_.string() + ": " + what + " (" + (db_ ? sqlite3_errmsg(db_) : "") + ")");
}

void Store::exec(const char* sql) {
  char* error = nullptr;
  // The error text comes from SQLite's allocator, so it is copied and freed with sqlite3_free
  // before stopping.
  if (sqlite3_exec(db_, sql, nullptr, nullptr, &error) != SQLITE_OK) {
    const std::string e = error ? error : "";
    sqlite3_free(error);
    common::stop(path_.string() + ": " + e);
  }
}

void Store::add_account(const Account& a) {
  std::lock_guard lock(mutex_);
  // The login is the primary key: adding one that exists fails in step, which stops. last_login
  // starts at 0 from the column's default.
  run(db_, "INSERT INTO accounts (login, name, instructor, hash) VALUES (?, ?, ?, ?)",
      {a.login, a.name, std::int64_t{a.instructor ? 1 : 0}, a.hash});
}

std::optional<Account> Store::account(const std::string& login) {
  std::lock_guard lock(mutex_);
  Statement s(db_,
              "SELECT login, name, instructor, hash, last_login FROM accounts WHERE login = ?");
  s.bind({login});
  if (!s.step()) return std::nullopt;
  // The instructor flag is stored as 0 or 1 and read back as any nonzero value.
  return Account{s.text(0), s.text(1), s.integer(2) != 0, s.text(3), s.integer(4)};
}

std::vector<Account> Store::students() {
  std::lock_guard lock(mutex_);
  Statement s(db_,
              "SELECT login, name, instructor, hash, last_login FROM accounts WHERE instructor = 0 "
              "ORDER BY login");
  std::vector<Account> out;
  while (s.step()) out.push_back({s.text(0), s.text(1), false, "", s.integer(4)});
  return out;
}

void Store::set_hash(const std::string& login, const std::string& hash) {
  std::lock_guard lock(mutex_);
  // An update for a login that is not there changes no row and reports nothing.
  run(db_, "UPDATE accounts SET hash = ? WHERE login = ?", {hash, login});
}

void Store::set_last_login(const std::string& login, std::int64_t at) {
  std::lock_guard lock(mutex_);
  run(db_, "UPDATE accounts SET last_login = ? WHERE login = ?", {at, login});
}

void Store::add_session(const std::string& token_hash, const std::string& login,
                        const std::string& csrf, std::int64_t now) {
  std::lock_guard lock(mutex_);
  // created and seen both start at `now`; touch_session moves only seen.
  run(db_, "INSERT INTO sessions (token_hash, login, csrf, created, seen) VALUES (?, ?, ?, ?, ?)",
      {token_hash, login, csrf, now, now});
}

std::optional<Session> Store::session(const std::string& token_hash) {
  std::lock_guard lock(mutex_);
  // The join reads the instructor flag from the account at each lookup, and a session whose login
  // has no account is not found.
  Statement s(db_,
              "SELECT s.login, a.instructor, s.csrf, s.created, s.seen FROM sessions s "
              "JOIN accounts a ON a.login = s.login WHERE s.token_hash = ?");
  s.bind({token_hash});
  if (!s.step()) return std::nullopt;
  return Session{s.text(0), s.integer(1) != 0, s.text(2), s.integer(3), s.integer(4)};
}

void Store::touch_session(const std::string& token_hash, std::int64_t now) {
  std::lock_guard lock(mutex_);
  run(db_, "UPDATE sessions SET seen = ? WHERE token_hash = ?", {now, token_hash});
}

void Store::end_session(const std::string& token_hash) {
  std::lock_guard lock(mutex_);
  run(db_, "DELETE FROM sessions WHERE token_hash = ?", {token_hash});
}

void Store::end_sessions_of(const std::string& login) {
  std::lock_guard lock(mutex_);
  // Ends every session of the login, not only one.
  run(db_, "DELETE FROM sessions WHERE login = ?", {login});
}

std::pair<int, std::int64_t> Store::failures(const std::string& key) {
  std::lock_guard lock(mutex_);
  Statement s(db_, "SELECT count, last FROM failures WHERE key = ?");
  s.bind({key});
  // A key that never failed reads as {0, 0}, the same as one cleared.
  if (!s.step()) return {0, 0};
  return {static_cast<int>(s.integer(0)), s.integer(1)};
}

void Store::add_failure(const std::string& key, std::int64_t now) {
  std::lock_guard lock(mutex_);
  // Upsert: a key's first failure inserts count 1, each later one adds 1 and moves last; failures
  // at 100 and then 160 read back as {2, 160}.
  run(db_,
      "INSERT INTO failures (key, count, last) VALUES (?, 1, ?) "
      "ON CONFLICT(key) DO UPDATE SET count = count + 1, last = excluded.last",
      {key, now});
}

void Store::clear_failures(const std::string& key) {
  std::lock_guard lock(mutex_);
  run(db_, "DELETE FROM failures WHERE key = ?", {key});
}

void Store::audit(std::int64_t at, const std::string& login, const std::string& address,
                  const std::string& action, const std::string& detail) {
  std::lock_guard lock(mutex_);
  run(db_, "INSERT INTO audit (at, login, address, action, detail) VALUES (?, ?, ?, ?, ?)",
      {at, login, address, action, detail});
}

std::vector<AuditEntry> Store::audit_log(int limit) {
  std::lock_guard lock(mutex_);
  // Newest first by id, which grows as entries are added, and at most `limit` of them.
  Statement s(db_, "SELECT at, login, address, action, detail FROM audit ORDER BY id DESC LIMIT ?");
  s.bind({std::int64_t{limit}});
  std::vector<AuditEntry> out;
  while (s.step()) out.push_back({s.integer(0), s.text(1), s.text(2), s.text(3), s.text(4)});
  return out;
}

const char* advance_state_name(AdvanceState state) {
  switch (state) {
    case AdvanceState::kWaiting:
      return "waiting";
    case AdvanceState::kRunning:
      return "running";
    case AdvanceState::kDone:
      return "done";
    case AdvanceState::kFailed:
      return "failed";
  }
  // Reached only by a value outside the four states, which gets empty text.
  return "";
}

void Store::begin_advance(const std::vector<AdvanceItem>& items, std::int64_t now) {
  std::lock_guard lock(mutex_);
  // BEGIN IMMEDIATE takes the write lock before the delete, so no other connection writes between
  // it and the inserts, and the list is replaced whole or not at all.
  exec("BEGIN IMMEDIATE");
  try {
    // The table holds one advance at a time: the previous items are all dropped.
    run(db_, "DELETE FROM advance", {});
    for (const AdvanceItem& i : items)
      run(db_,
          "INSERT INTO advance (login, from_run, state, message, started) VALUES (?, ?, ?, ?, ?)",
          {i.login, std::int64_t{i.from_run}, std::string(advance_state_name(i.state)), i.message,
           now});
    exec("COMMIT");
  } catch (...) {
    // Any exception from a statement rolls the transaction back before it is thrown on, so a
    // half-written list never stays; the ROLLBACK's own result is not checked.
    sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    throw;
  }
}

void Store::set_advance_item(const std::string& login, AdvanceState state,
                             const std::string& message) {
  std::lock_guard lock(mutex_);
  // A login that is not in the advance changes no row.
  run(db_, "UPDATE advance SET state = ?, message = ? WHERE login = ?",
      {std::string(advance_state_name(state)), message, login});
}

std::vector<AdvanceItem> Store::advance_items() {
  std::lock_guard lock(mutex_);
  Statement s(db_, "SELECT login, from_run, state, message FROM advance ORDER BY login");
  std::vector<AdvanceItem> out;
  while (s.step()) {
    const std::string state = s.text(2);
    AdvanceItem item{s.text(0), static_cast<std::int32_t>(s.integer(1)), AdvanceState::kWaiting,
                     s.text(3)};
    bool known = false;
    // The stored name is matched against each known state; a name that matches none stops the
    // server with the name made printable.
    for (AdvanceState a : kAdvanceStates)
      if (state == advance_state_name(a)) {
        item.state = a;
        known = true;
      }
    if (!known)
      common::stop(path_.string() + ": the advance of " + item.login + " is in the state '" +
                   common::printable(state) + "', not one of an advance");
    out.push_back(std::move(item));
  }
  return out;
}

bool Store::advance_unfinished() {
  std::lock_guard lock(mutex_);
  // Waiting and running are bound by their stored names, the same text advance_items matches.
  Statement s(db_, "SELECT COUNT(*) FROM advance WHERE state IN (?, ?)");
  s.bind({std::string(advance_state_name(AdvanceState::kWaiting)),
          std::string(advance_state_name(AdvanceState::kRunning))});
  // With no matching rows the count is 0 and the answer false.
  return s.step() && s.integer(0) > 0;
}

// ---- The term ---------------------------------------------------------------------------------

const char* year_file_key(YearFile file) {
  // These are the keys stored in year_files and looked up by year_file and year_files, so renaming
  // one leaves rows stored under the old key unfound.
  switch (file) {
    case YearFile::matings:
      return "matings";
    case YearFile::yearlings:
      return "yearlings";
    case YearFile::herd_report:
      return "herd-report";
    case YearFile::sires_report:
      return "sires-report";
    case YearFile::cows:
      return "cows";
    case YearFile::census:
      return "census";
  }
  return "";
}

bool Store::begin_term_advance(const std::vector<AdvanceItem>& items, std::int64_t now,
                               std::int32_t closes, const std::optional<Deadline>& next,
                               bool at_deadline) {
  std::lock_guard lock(mutex_);
  exec("BEGIN IMMEDIATE");
  try {
    // At a deadline the advance goes on only if that run's deadline is still open; if it was
    // closed meanwhile, the transaction is rolled back and false returned with nothing changed.
    if (at_deadline) {
      Statement open(db_, "SELECT COUNT(*) FROM deadlines WHERE run = ? AND open = 1");
      open.bind({std::int64_t{closes}});
      if (!open.step() || open.integer(0) == 0) {
        exec("ROLLBACK");
        return false;
      }
    }
    run(db_, "DELETE FROM advance", {});
    for (const AdvanceItem& i : items)
      run(db_,
          "INSERT INTO advance (login, from_run, state, message, started) VALUES (?, ?, ?, ?, ?)",
          {i.login, std::int64_t{i.from_run}, std::string(advance_state_name(i.state)), i.message,
           now});
    // Closes every open deadline up to `closes`: with deadlines for runs 2 and 3 open and closes
    // 3, both close.
    run(db_, "UPDATE deadlines SET open = 0 WHERE open = 1 AND run <= ?", {std::int64_t{closes}});
    // INSERT OR IGNORE keeps a deadline that already exists for the next run, with its time and
    // open flag, over the one given.
    if (next)
      run(db_, "INSERT OR IGNORE INTO deadlines (run, at, open) VALUES (?, ?, 1)",
          {std::int64_t{next->run}, next->at});
    exec("COMMIT");
    return true;
  } catch (...) {
    sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    throw;
  }
}

std::optional<Deadline> Store::deadline(std::int32_t run_number) {
  std::lock_guard lock(mutex_);
  Statement s(db_, "SELECT run, at, open FROM deadlines WHERE run = ?");
  s.bind({std::int64_t{run_number}});
  if (!s.step()) return std::nullopt;
  return Deadline{static_cast<std::int32_t>(s.integer(0)), s.integer(1), s.integer(2) != 0};
}

void Store::set_deadline(const Deadline& d) {
  std::lock_guard lock(mutex_);
  // A new deadline is stored open; an existing one takes the new time only while it is open, so a
  // closed deadline keeps its time and stays closed.
  run(db_,
      "INSERT INTO deadlines (run, at, open) VALUES (?, ?, 1) "
      "ON CONFLICT(run) DO UPDATE SET at = excluded.at WHERE open = 1",
      {std::int64_t{d.run}, d.at});
}

std::optional<Deadline> Store::due_deadline(std::int64_t now) {
  std::lock_guard lock(mutex_);
  // The lowest run among the open deadlines whose time has come: with runs 2 and 3 both due, run
  // 2.
  Statement s(db_, "SELECT run, at FROM deadlines WHERE open = 1 AND at <= ? ORDER BY run LIMIT 1");
  s.bind({now});
  if (!s.step()) return std::nullopt;
  return Deadline{static_cast<std::int32_t>(s.integer(0)), s.integer(1), true};
}

void Store::close_deadlines(std::int32_t run_number) {
  std::lock_guard lock(mutex_);
  // The same closing as begin_term_advance does, without starting an advance.
  run(db_, "UPDATE deadlines SET open = 0 WHERE open = 1 AND run <= ?", {std::int64_t{run_number}});
}

void Store::add_announcement(const Announcement& a) {
  std::lock_guard lock(mutex_);
  run(db_, "INSERT INTO announcements (run, at, text) VALUES (?, ?, ?)",
      {std::int64_t{a.run}, a.at, a.text});
}

std::vector<Announcement> Store::announcements(std::int32_t run_number) {
  std::lock_guard lock(mutex_);
  Statement s(db_,
              "SELECT run, at, text FROM announcements WHERE ? = 0 OR run = ? "
              "ORDER BY id DESC LIMIT 200");
  s.bind({std::int64_t{run_number}, std::int64_t{run_number}});
  std::vector<Announcement> out;
  while (s.step())
    out.push_back({static_cast<std::int32_t>(s.integer(0)), s.integer(1), s.text(2)});
  return out;
}

void Store::set_directory(const std::string& login, const std::string& directory) {
  std::lock_guard lock(mutex_);
  // One directory per login: setting it again replaces the old one.
  run(db_, "INSERT OR REPLACE INTO members (login, directory) VALUES (?, ?)", {login, directory});
}

std::map<std::string, std::string> Store::directories() {
  std::lock_guard lock(mutex_);
  Statement s(db_, "SELECT login, directory FROM members");
  std::map<std::string, std::string> out;
  while (s.step()) out[s.text(0)] = s.text(1);
  return out;
}

void Store::add_save(const Save& v) {
  std::lock_guard lock(mutex_);
  run(db_, "INSERT INTO saves (directory, run, login, at, version) VALUES (?, ?, ?, ?, ?)",
      {v.directory, std::int64_t{v.run}, v.login, v.at, v.version});
}

std::optional<Save> Store::last_save(const std::string& directory, std::int32_t run_number) {
  std::lock_guard lock(mutex_);
  // The latest save by id, the one added last for that directory and run.
  Statement s(db_,
              "SELECT login, at, version FROM saves WHERE directory = ? AND run = ? "
              "ORDER BY id DESC LIMIT 1");
  s.bind({directory, std::int64_t{run_number}});
  if (!s.step()) return std::nullopt;
  return Save{directory, run_number, s.text(0), s.integer(1), s.text(2)};
}

void Store::add_year(const YearRecord& y) {
  std::lock_guard lock(mutex_);
  // INSERT OR IGNORE: the first record for a directory and run stays, and a later one for the same
  // pair is dropped without an error.
  run(db_,
      "INSERT OR IGNORE INTO years (directory, run, own, fallback, login, at) "
      "VALUES (?, ?, ?, ?, ?, ?)",
      {y.directory, std::int64_t{y.run}, std::int64_t{y.own ? 1 : 0}, y.fallback, y.login, y.at});
}

namespace {

// Reads every remaining row of a statement that selects the six columns of years in this order.
std::vector<YearRecord> year_rows(Statement& s) {
  std::vector<YearRecord> out;
  while (s.step())
    out.push_back({s.text(0), static_cast<std::int32_t>(s.integer(1)), s.integer(2) != 0, s.text(3),
                   s.text(4), s.integer(5)});
  return out;
}

}  // namespace

std::optional<YearRecord> Store::year(const std::string& directory, std::int32_t run_number) {
  std::lock_guard lock(mutex_);
  Statement s(db_,
              "SELECT directory, run, own, fallback, login, at FROM years "
              "WHERE directory = ? AND run = ?");
  s.bind({directory, std::int64_t{run_number}});
  std::vector<YearRecord> rows = year_rows(s);
  // (directory, run) is the primary key, so at most one row comes back.
  if (rows.empty()) return std::nullopt;
  return rows.front();
}

std::vector<YearRecord> Store::years(const std::string& directory) {
  std::lock_guard lock(mutex_);
  Statement s(db_,
              "SELECT directory, run, own, fallback, login, at FROM years "
              "WHERE ? = '' OR directory = ? ORDER BY directory, run");
  s.bind({directory, directory});
  return year_rows(s);
}

void Store::put_year_file(const std::string& directory, std::int32_t run_number, YearFile file,
                          const std::string& content) {
  std::lock_guard lock(mutex_);
  // Storing the same directory, run and file again replaces the earlier content.
  run(db_, "INSERT OR REPLACE INTO year_files (directory, run, file, content) VALUES (?, ?, ?, ?)",
      {directory, std::int64_t{run_number}, std::string(year_file_key(file)), content});
}

std::optional<std::string> Store::year_file(const std::string& directory, std::int32_t run_number,
                                            YearFile file) {
  std::lock_guard lock(mutex_);
  Statement s(db_, "SELECT content FROM year_files WHERE directory = ? AND run = ? AND file = ?");
  s.bind({directory, std::int64_t{run_number}, std::string(year_file_key(file))});
  // A file never stored gives nullopt, while one stored empty gives "".
  if (!s.step()) return std::nullopt;
  return s.text(0);
}

std::map<std::int32_t, std::vector<YearFile>> Store::year_files(const std::string& directory) {
  std::lock_guard lock(mutex_);
  Statement s(db_, "SELECT run, file FROM year_files WHERE directory = ? ORDER BY run");
  s.bind({directory});
  std::map<std::int32_t, std::vector<YearFile>> out;
  while (s.step()) {
    const std::string key = s.text(1);
    // A stored key that matches no file in kYearFiles is skipped; runs come out of the map in
    // ascending order.
    for (YearFile f : kYearFiles)
      if (key == year_file_key(f)) out[static_cast<std::int32_t>(s.integer(0))].push_back(f);
  }
  return out;
}

}  // namespace server
