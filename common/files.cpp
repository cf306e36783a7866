// Staged output and the journaled commit: every file of a run is written under a temporary
// name next to its final one and put in place only when the run has succeeded, through a
// journal that makes the whole change happen at once, or at the next start if the run is
// interrupted while it puts its files in place. The protocol is described in files.h.
#include "common/files.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <system_error>
#include <thread>

#include "common/errors.h"

namespace common {

namespace {

namespace fs = std::filesystem;

constexpr std::size_t kFlushAt = 1 << 20;
// The most fsyncs of a commit waited for at once.
constexpr std::size_t kSyncThreads = 16;
constexpr std::string_view kJournalHeader = "kalvo journal 1";
// Said after a failure past the commit point.
constexpr const char* kCompletedLater =
    "; the run's files will be put in place when kalvo or matings is next started in this "
    "directory";

std::string reason(int err) {
  return std::string(" (") + std::strerror(err) + ")";
}

// The mode of every file the layer makes: its owner's alone.
constexpr mode_t kFileMode = 0600;

[[noreturn]] void cannot(const std::string& name, const char* what, int err) {
  throw FileFault(name + ": cannot be " + what + reason(err));
}

fs::path directory(const fs::path& dir) {
  return dir.empty() ? fs::path(".") : dir;
}

std::string temp_name(const std::string& name) {
  return "." + name + ".partial";
}

bool is_temp_name(const std::string& file) {
  constexpr std::string_view kEnd = ".partial";
  return file.size() > kEnd.size() + 1 && file[0] == '.' && file.ends_with(kEnd);
}

std::uint32_t crc_of(std::uint32_t crc, const char* data, std::size_t size) {
  return static_cast<std::uint32_t>(
      crc32_z(crc, reinterpret_cast<const Bytef*>(data), static_cast<z_size_t>(size)));
}

// Writes all of `data` to `fd`; 0, or the error.
int write_all(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (n == 0) return EIO;
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return 0;
}

// Makes the directory's entries (files created, renamed, deleted) durable; 0, or the error.
int sync_directory(const fs::path& dir) {
  const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return errno;
  const int err = ::fsync(fd) == 0 ? 0 : errno;
  ::close(fd);
  return err;
}

std::string hex8(std::uint32_t v) {
  char text[9];
  std::snprintf(text, sizeof text, "%08x", static_cast<unsigned>(v));
  return text;
}

// ---- The journal ------------------------------------------------------------------------------

struct Put {
  std::string name;
  std::uint64_t size = 0;
  std::uint32_t crc = 0;
};

struct Journal {
  std::vector<Put> puts;
  std::vector<std::string> deletes;
};

std::string journal_text(const Journal& j) {
  std::string text = std::string(kJournalHeader) + "\r\n";
  for (const Put& p : j.puts)
    text += "put " + std::to_string(p.size) + " " + hex8(p.crc) + " " + p.name + "\r\n";
  for (const std::string& name : j.deletes) text += "delete " + name + "\r\n";
  const std::size_t entries = j.puts.size() + j.deletes.size();
  text +=
      "end " + std::to_string(entries) + " " + hex8(crc_of(0, text.data(), text.size())) + "\r\n";
  return text;
}

template <class T>
bool parse_number(std::string_view text, T& value, int base = 10) {
  if (text.empty()) return false;
  const auto r = std::from_chars(text.data(), text.data() + text.size(), value, base);
  return r.ec == std::errc() && r.ptr == text.data() + text.size();
}

// The lines of `text` (which ends with CR LF), without their line ends.
std::vector<std::string_view> journal_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const std::size_t end = text.find("\r\n");
    lines.push_back(text.substr(0, end));
    text.remove_prefix(end + 2);
  }
  return lines;
}

// The journal in `text`, or nothing when it does not count (cut short: the commit point was not
// reached). A journal that counts but cannot be understood is a Stop.
std::optional<Journal> parse_journal(std::string_view text) {
  if (!text.ends_with("\r\n")) return std::nullopt;
  const std::size_t last = text.rfind("\r\n", text.size() - 3);
  const std::size_t end_line = last == std::string_view::npos ? 0 : last + 2;
  const std::string_view end = text.substr(end_line, text.size() - 2 - end_line);
  // "end N CRC": N in decimal, CRC in exactly eight hex digits.
  if (!end.starts_with("end ") || end.size() < 4 + 1 + 1 + 8) return std::nullopt;
  const std::string_view crc_text = end.substr(end.size() - 8);
  const std::string_view count_text = end.substr(4, end.size() - 4 - 9);
  if (end[end.size() - 9] != ' ') return std::nullopt;
  std::uint32_t crc = 0;
  std::size_t count = 0;
  if (!parse_number(crc_text, crc, 16) || !parse_number(count_text, count)) return std::nullopt;
  if (crc_text.find_first_not_of("0123456789abcdef") != std::string_view::npos) return std::nullopt;
  const std::string_view body = text.substr(0, end_line);
  if (crc_of(0, body.data(), body.size()) != crc) return std::nullopt;
  const std::vector<std::string_view> lines = journal_lines(body);
  if (lines.size() != count + 1) return std::nullopt;

  // Complete: from here on a line that cannot be understood is a Stop.
  if (lines[0] != kJournalHeader)
    stop_in_file(kJournalFile, 1, "is not a journal of this version of the programs");
  Journal j;
  for (std::size_t i = 1; i < lines.size(); ++i) {
    std::string_view line = lines[i];
    bool ok = false;
    if (line.starts_with("delete ")) {
      j.deletes.emplace_back(line.substr(7));
      ok = !j.deletes.back().empty();
    } else if (line.starts_with("put ")) {
      line.remove_prefix(4);
      const std::size_t a = line.find(' ');
      const std::size_t b = a == std::string_view::npos ? a : line.find(' ', a + 1);
      Put p;
      ok = b != std::string_view::npos && b + 1 < line.size() &&
           parse_number(line.substr(0, a), p.size) &&
           parse_number(line.substr(a + 1, b - a - 1), p.crc, 16);
      p.name = std::string(line.substr(b == std::string_view::npos ? 0 : b + 1));
      j.puts.push_back(std::move(p));
    }
    if (!ok) stop_in_file(kJournalFile, static_cast<long>(i + 1), "cannot be understood");
  }
  return j;
}

// Whether `path` exists and holds `size` bytes whose CRC-32 is `crc`; sets `exists`.
bool holds(const fs::path& path, const Put& p, bool& exists) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  exists = fd >= 0 || errno != ENOENT;
  if (fd < 0) return false;
  std::string buffer(1 << 16, '\0');
  std::uint64_t size = 0;
  std::uint32_t crc = 0;
  for (;;) {
    const ssize_t n = ::read(fd, buffer.data(), buffer.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ::close(fd);
      return n == 0 && size == p.size && crc == p.crc;
    }
    crc = crc_of(crc, buffer.data(), static_cast<std::size_t>(n));
    size += static_cast<std::uint64_t>(n);
  }
}

// Removes every temporary file of a staged run from `dir` (best effort).
void remove_stray_temporaries(const fs::path& dir) {
  std::error_code ec;
  std::vector<fs::path> stray;
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec))
    if (is_temp_name(it->path().filename().string())) stray.push_back(it->path());
  for (const fs::path& p : stray) ::unlink(p.c_str());
}

}  // namespace

// ---- LineWriter -------------------------------------------------------------------------------

LineWriter::LineWriter(std::filesystem::path temp_path, std::string name)
    : temp_path_(std::move(temp_path)), name_(std::move(name)) {
  fd_ = ::open(temp_path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, kFileMode);
  // A umask narrower than the mode would leave the owner without a right; the mode is exact.
  if (fd_ < 0 || ::fchmod(fd_, kFileMode) != 0) cannot(name_, "created", errno);
}

LineWriter::~LineWriter() {
  if (fd_ >= 0) ::close(fd_);
}

void LineWriter::flush_when_full() {
  if (buffer_.size() >= kFlushAt) flush_buffer();
}

// The buffer is claimed when the file is first written to (and again after a release), so that
// only the files being written hold one.
void LineWriter::make_room() {
  if (buffer_.capacity() < kFlushAt + 4096) buffer_.reserve(kFlushAt + 4096);
}

void LineWriter::release_buffer() {
  flush_buffer();
  std::string().swap(buffer_);
}

void LineWriter::line(std::string_view text) {
  make_room();
  buffer_ += text;
  buffer_ += "\r\n";
  ++lines_;
  flush_when_full();
}

void LineWriter::line(const Format& format, std::span<const Value> values) {
  make_room();
  format.append(buffer_, values);
  buffer_ += "\r\n";
  ++lines_;
  flush_when_full();
}

void LineWriter::line(const Format& format, std::initializer_list<Value> values) {
  line(format, std::span<const Value>(values.begin(), values.size()));
}

void LineWriter::raw(std::string_view text) {
  make_room();
  buffer_ += text;
  flush_when_full();
}

void LineWriter::flush_buffer() {
  if (buffer_.empty()) return;
  if (closed_) stop_in_file(name_, 0, "cannot be written (the file is already closed)");
  const int err = write_all(fd_, buffer_.data(), buffer_.size());
  if (err != 0) cannot(name_, "written", err);
  crc_ = crc_of(crc_, buffer_.data(), buffer_.size());
  size_ += buffer_.size();
  buffer_.clear();
}

void LineWriter::flush() {
  flush_buffer();
}

void LineWriter::close() {
  flush_buffer();  // a line written after the close is a Stop
  if (closed_) return;
  closed_ = true;
#ifdef __linux__
  // A head start for the fsync of the commit, while the run goes on; a refusal changes nothing.
  ::sync_file_range(fd_, 0, 0, SYNC_FILE_RANGE_WRITE);
#endif
}

int LineWriter::sync_closed() noexcept {
  if (fd_ < 0) return 0;
  const int fd = fd_;
  fd_ = -1;
  int err = ::fsync(fd) == 0 ? 0 : errno;
  if (::close(fd) != 0 && err == 0 && errno != EINTR) err = errno;
  return err;
}

void LineWriter::sync_and_close() {
  close();
  const int err = sync_closed();
  if (err != 0) cannot(name_, "written", err);
}

// ---- Interruption
// --------------------------------------------------------------------------------

// Ctrl-C (SIGINT) or SIGTERM before a commit removes the temporary files of every Staging before
// the program ends; during a commit the two signals wait until it is done. The temporary files
// are noted in fixed slots that the handler reads without locks. A name taken out of its slot is
// freed only while no handler runs: a handler marks itself running before it reads a slot, so
// one that starts later finds the slot empty, and once one runs the names are left to the
// program's end.
namespace {

constexpr int kInterruptSlots = 512;
std::atomic<const char*> interrupt_slots[kInterruptSlots];
std::atomic<bool> interrupt_running{false};

extern "C" void remove_partials_and_end(int signal_number) {
  interrupt_running.store(true);
  for (auto& slot : interrupt_slots)
    if (const char* path = slot.load()) ::unlink(path);
  ::signal(signal_number, SIG_DFL);
  ::raise(signal_number);
}

// Installs the handler once, for a signal the program has not been told to ignore.
void catch_interrupts() {
  static const bool installed = [] {
    for (int s : {SIGINT, SIGTERM}) {
      struct sigaction old {};
      if (::sigaction(s, nullptr, &old) != 0 || old.sa_handler != SIG_DFL) continue;
      struct sigaction action {};
      action.sa_handler = remove_partials_and_end;
      sigemptyset(&action.sa_mask);
      sigaddset(&action.sa_mask, SIGINT);
      sigaddset(&action.sa_mask, SIGTERM);
      ::sigaction(s, &action, nullptr);
    }
    return true;
  }();
  (void)installed;
}

// Notes `path` in a free slot and returns the slot, or -1 when every slot is taken (then the
// file is not removed on a signal).
int note_partial(const fs::path& path) {
  catch_interrupts();
  const char* name = ::strdup(path.c_str());
  if (name == nullptr) return -1;
  for (int k = 0; k < kInterruptSlots; ++k) {
    const char* empty = nullptr;
    if (interrupt_slots[k].compare_exchange_strong(empty, name)) return k;
  }
  ::free(const_cast<char*>(name));
  return -1;
}

// Empties the slot that note_partial gave. Only the Staging that noted a name takes it out, so
// no thread reads a name another thread may be freeing.
void forget_partial(int slot) {
  if (slot < 0) return;
  const char* name = interrupt_slots[slot].exchange(nullptr);
  if (name != nullptr && !interrupt_running.load()) ::free(const_cast<char*>(name));
}

// Holds SIGINT and SIGTERM back on this thread (and the threads it starts) for its life.
class InterruptsHeld {
 public:
  InterruptsHeld() {
    sigset_t held;
    sigemptyset(&held);
    sigaddset(&held, SIGINT);
    sigaddset(&held, SIGTERM);
    ::pthread_sigmask(SIG_BLOCK, &held, &old_);
  }
  ~InterruptsHeld() { ::pthread_sigmask(SIG_SETMASK, &old_, nullptr); }
  InterruptsHeld(const InterruptsHeld&) = delete;
  InterruptsHeld& operator=(const InterruptsHeld&) = delete;

 private:
  sigset_t old_;
};

}  // namespace

// ---- Staging ----------------------------------------------------------------------------------

Staging::Staging(std::filesystem::path dir) : dir_(directory(dir)) {}

Staging::~Staging() {
  for (const auto& [name, slot] : slots_) forget_partial(slot);
  if (committed_) return;
  if (journal_written_) ::unlink((dir_ / kJournalFile).c_str());
  for (auto& [name, writer] : files_) {
    const fs::path temp = writer->temp_path();
    writer.reset();
    ::unlink(temp.c_str());
  }
}

LineWriter& Staging::create(const std::string& name) {
  if (name.empty() || name.find_first_of("/\r\n") != std::string::npos)
    stop_in_file(name, 0, "is not a file name of the class directory");
  std::erase(removals_, name);
  // A run writes its files one after another: the files started before this one hand their
  // buffered lines to their temporaries and give their buffers back, so that the run holds one
  // buffer, not one per file.
  for (auto& [staged, writer] : files_)
    if (staged != name) writer->release_buffer();
  auto it = files_.find(name);
  if (it != files_.end()) {
    // Restarting a file: the new writer truncates the same temporary file.
    const fs::path temp = it->second->temp_path();
    it->second.reset();
    it->second = std::make_unique<LineWriter>(temp, name);
    return *it->second;
  }
  slots_[name] = note_partial(dir_ / temp_name(name));
  auto writer = std::make_unique<LineWriter>(dir_ / temp_name(name), name);
  LineWriter& w = *writer;
  files_.emplace(name, std::move(writer));
  order_.push_back(name);
  return w;
}

std::filesystem::path Staging::staged_path(const std::string& name) const {
  auto it = files_.find(name);
  if (it == files_.end()) return {};
  it->second->flush();
  return it->second->temp_path();
}

void Staging::remove_at_commit(const std::string& name) {
  auto it = files_.find(name);
  if (it != files_.end()) {
    const fs::path temp = it->second->temp_path();
    files_.erase(it);
    std::erase(order_, name);
    ::unlink(temp.c_str());
    if (auto slot = slots_.find(name); slot != slots_.end()) {
      forget_partial(slot->second);
      slots_.erase(slot);
    }
  }
  if (std::find(removals_.begin(), removals_.end(), name) == removals_.end())
    removals_.push_back(name);
}

// Closes `writers` and waits until every one of their files is on disk. The fsyncs are issued
// together, from threads of their own: the file system then puts the files on disk in one
// commit of its own journal, rather than one after the other (a tenth of the time). A failure
// is a Stop naming the first file that failed.
void Staging::sync_all(const std::vector<LineWriter*>& writers) {
  for (LineWriter* w : writers) w->close();
  std::vector<int> errors(writers.size(), 0);
  std::atomic<std::size_t> next{0};
  auto work = [&] {
    for (std::size_t i; (i = next++) < writers.size();) errors[i] = writers[i]->sync_closed();
  };
  {
    std::vector<std::jthread> threads;
    const std::size_t n = std::min<std::size_t>(writers.size(), kSyncThreads);
    for (std::size_t t = 1; t < n; ++t) threads.emplace_back(work);
    work();
  }
  for (std::size_t i = 0; i < writers.size(); ++i)
    if (errors[i] != 0) cannot(writers[i]->name(), "written", errors[i]);
}

void Staging::commit() {
  if (committed_) return;
  // An interruption now waits until the commit is done (or has failed).
  const InterruptsHeld held;
  // 1. Every staged file on disk.
  std::vector<LineWriter*> writers;
  for (const std::string& name : order_) writers.push_back(files_.at(name).get());
  sync_all(writers);

  // 2. The journal, then the commit point.
  Journal j;
  for (const std::string& name : order_) {
    const LineWriter& w = *files_.at(name);
    j.puts.push_back({name, w.size(), w.crc()});
  }
  j.deletes = removals_;
  const std::string text = journal_text(j);
  const fs::path journal = dir_ / kJournalFile;
  const int fd = ::open(journal.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, kFileMode);
  if (fd < 0) {
    if (errno == EEXIST)
      stop_in_file(kJournalFile, 0,
                   "an earlier run's files are still to be put in place in this directory; "
                   "start kalvo or matings again to complete them first");
    cannot(kJournalFile, "created", errno);
  }
  journal_written_ = true;
  int err = write_all(fd, text.data(), text.size());
  if (err == 0) {
    // The journal's content and its entry in the directory, waited for together.
    int dir_err = 0;
    {
      std::jthread entry([&] { dir_err = sync_directory(dir_); });
      if (::fsync(fd) != 0) err = errno;
    }
    if (err == 0) err = dir_err;
  }
  ::close(fd);
  if (err != 0) cannot(kJournalFile, "written", err);
  committed_ = true;

  // 3. The renames, then the deletions.
  for (const std::string& name : order_) {
    if (::rename(files_.at(name)->temp_path().c_str(), (dir_ / name).c_str()) != 0)
      throw FileFault(name + ": cannot be put in place" + reason(errno) + kCompletedLater);
  }
  for (const std::string& name : removals_) {
    if (::unlink((dir_ / name).c_str()) != 0 && errno != ENOENT)
      throw FileFault(name + ": cannot be deleted" + reason(errno) + kCompletedLater);
  }

  // 4. The new entries durable, and the journal done with.
  err = sync_directory(dir_);
  if (err == 0 && ::unlink(journal.c_str()) != 0) err = errno;
  if (err != 0) throw FileFault(std::string(kJournalFile) + ": cannot be completed" + reason(err));
}

// ---- One file at once -------------------------------------------------------------------------

void write_file_atomically(const std::filesystem::path& path, const std::string& name,
                           std::string_view content) {
  const std::string file = path.filename().string();
  try {
    Staging staging(path.parent_path());
    staging.create(file).raw(content);
    staging.commit();
  } catch (const Stop& e) {
    // The staging names the file by its name in the directory; the caller may call it otherwise.
    const std::string what = e.what();
    if (name == file || !what.starts_with(file + ": ")) throw;
    throw Stop(name + what.substr(file.size()));
  }
}

// ---- Recovery ---------------------------------------------------------------------------------

void recover_class_directory(const std::filesystem::path& dir_in, std::ostream& err) {
  const fs::path dir = directory(dir_in);
  const fs::path journal = dir / kJournalFile;
  std::string text;
  {
    const int fd = ::open(journal.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
      if (errno != ENOENT) cannot(kJournalFile, "read", errno);
      remove_stray_temporaries(dir);
      return;
    }
    char buffer[4096];
    for (;;) {
      const ssize_t n = ::read(fd, buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        const int e = errno;
        ::close(fd);
        cannot(kJournalFile, "read", e);
      }
      if (n == 0) break;
      text.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
  }

  const std::optional<Journal> j = parse_journal(text);
  if (!j) {
    // The commit point was not reached: the directory is as before that run.
    if (::unlink(journal.c_str()) != 0 && errno != ENOENT) cannot(kJournalFile, "deleted", errno);
    remove_stray_temporaries(dir);
    return;
  }

  // Every file is checked before anything changes.
  std::vector<bool> to_rename;
  for (const Put& p : j->puts) {
    bool temp_exists = false, final_exists = false;
    if (holds(dir / temp_name(p.name), p, temp_exists)) {
      to_rename.push_back(true);
    } else if (!temp_exists && holds(dir / p.name, p, final_exists)) {
      to_rename.push_back(false);
    } else {
      stop_in_file(kJournalFile, 0,
                   "the files of an interrupted run cannot be put in place: " + temp_name(p.name) +
                       ", the new " + p.name + ", is " +
                       (temp_exists ? "not as the journal recorded it" : "missing"));
    }
  }
  for (std::size_t i = 0; i < j->puts.size(); ++i) {
    if (!to_rename[i]) continue;
    const std::string& name = j->puts[i].name;
    if (::rename((dir / temp_name(name)).c_str(), (dir / name).c_str()) != 0)
      cannot(name, "put in place", errno);
  }
  for (const std::string& name : j->deletes)
    if (::unlink((dir / name).c_str()) != 0 && errno != ENOENT) cannot(name, "deleted", errno);
  const int e = sync_directory(dir);
  if (e != 0) cannot(kJournalFile, "completed", e);
  if (::unlink(journal.c_str()) != 0) cannot(kJournalFile, "deleted", errno);
  remove_stray_temporaries(dir);
  err << "the files of an interrupted run were put in place (" << j->puts.size() << " written, "
      << j->deletes.size() << " deleted)\n";
}

// ---- Lock -------------------------------------------------------------------------------------

void require_class_directory(const std::filesystem::path& dir) {
  std::error_code ec;
  if (fs::exists(directory(dir) / "PARAM.TXT", ec)) return;
  fs::path where = fs::absolute(directory(dir), ec).lexically_normal();
  if (!where.has_filename()) where = where.parent_path();
  stop(where.string() +
       " is not a class directory: it holds no PARAM.TXT; start the program in the directory "
       "of a class (kalvo-class new makes one)");
}

DirectoryLock::DirectoryLock(const std::filesystem::path& dir) {
  const fs::path lock = directory(dir) / kLockFile;
  // Opened for writing, and of mode 0600: another user of the machine can neither open it nor
  // hold the lock through a descriptor of her own (flock takes any descriptor). A lock file
  // left by an older version with a wider mode is narrowed.
  fd_ = ::open(lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, kFileMode);
  if (fd_ < 0) cannot(kLockFile, "created", errno);
  struct stat st {};
  if (::fstat(fd_, &st) == 0 && (st.st_mode & 0077) != 0 && st.st_uid == ::geteuid())
    ::fchmod(fd_, kFileMode);
  if (::flock(fd_, LOCK_EX | LOCK_NB) == 0) return;
  const int e = errno;
  ::close(fd_);
  fd_ = -1;
  if (e != EWOULDBLOCK) cannot(kLockFile, "locked", e);
  std::error_code ec;
  fs::path where = fs::absolute(directory(dir), ec).lexically_normal();
  if (!where.has_filename()) where = where.parent_path();
  throw DirectoryBusy("another run of kalvo or matings is in progress in " + where.string() +
                      "; try again when it has ended");
}

DirectoryLock::~DirectoryLock() {
  if (fd_ >= 0) ::close(fd_);
}

}  // namespace common
