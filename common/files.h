// common/ holds the file layer that kalvo, matings and the tools share: free-form and fixed-column
// reading and writing, the layouts of the shared files, staged output with its journaled commit,
// the directory lock, input checks and the command line. The bottom layer: it uses only the
// standard library, zlib and threads, and every other folder may use it.
//
// Writing the files of a class directory so that a run changes the directory all at once or
// not at all, even when it is killed half-way or the power fails.
//
// A Staging collects every file that a run writes: each is written under a temporary name
// (".NAME.partial") in the same directory; files to delete are listed. commit() then carries
// out the whole change as a journaled commit (a redo log):
//
//   1. every staged file is written to the end, flushed and fsynced;
//   2. the journal ".kalvo-journal" is created, written in one piece and fsynced, and the
//      directory is fsynced: this is the commit point;
//   3. the staged files are renamed into place (in the order first staged), then the listed
//      files are deleted;
//   4. the directory is fsynced and the journal removed.
//
// The journal is a small text file of CR LF lines:
//
//   kalvo journal 1
//   put SIZE CRC NAME        one per staged file: .NAME.partial becomes NAME; SIZE bytes
//   ...                      (decimal) whose CRC-32 is CRC (eight lower-case hex digits)
//   delete NAME              one per file deleted
//   ...
//   end N CRC                N entry lines above; CRC is the CRC-32 of every byte before "end"
//
// NAME is the rest of its line. A journal counts only when it ends with its end line, line end
// included, and both of the end line's numbers agree: a journal cut at any byte does not.
//
// Recovery (recover_class_directory, called first by every program that opens a class
// directory, under the DirectoryLock): no journal, or a journal that does not count, means the
// commit point was not reached: the journal and every stray ".NAME.partial" are removed and the
// directory is as it was before that run. A journal that counts means it was: each "put" is
// either still to do (.NAME.partial holds SIZE bytes of that CRC) or done (NAME does); both
// are checked before anything is touched, so a temporary file that is missing or different
// stops with a message naming the journal and the file and changes nothing. Then the missing
// renames and deletions are carried out (they are idempotent), the directory is fsynced and the
// journal removed.
//
// A failure before the commit point is a Stop (a FileFault when the machine refused a file
// operation) and leaves the directory as it was (a Staging
// destroyed without commit() removes its temporary files and journal). A failure after it is a
// Stop that leaves the journal, and the next start completes the commit. A run holds the
// DirectoryLock (".kalvo-lock", an empty file left in the directory) while it stages and
// commits, so that two runs never share the temporary files.
//
// Every line written ends with CR LF; every write replaces the whole file. The files a commit
// puts in place, its journal and the lock file are readable and writable by their owner only
// (mode 0600, whatever the umask): a class directory may hold a course's students' decisions on
// a machine shared with other users.
#pragma once

#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "common/file_names.h"
#include "common/format.h"

namespace common {

// One output file being written line by line, through a large buffer. Every failure is a Stop
// naming the file: "COWS.CSV: cannot be written (No space left on device)".
class LineWriter {
 public:
  // Creates (or empties) `temp_path`; `name` is what messages call the file.
  LineWriter(std::filesystem::path temp_path, std::string name);
  ~LineWriter();
  LineWriter(const LineWriter&) = delete;
  LineWriter& operator=(const LineWriter&) = delete;
  // Writes `text` followed by CR LF; a "\r\n" inside `text` (from a "/" in a format) stays.
  void line(std::string_view text);
  // Writes one line of `format` filled with `values`, followed by CR LF, without a temporary.
  void line(const Format& format, std::span<const Value> values);
  void line(const Format& format, std::initializer_list<Value> values);
  // Writes raw text (no line end added).
  void raw(std::string_view text);
  // Hands what is buffered to the file, so that the file can be read back.
  void flush();
  // Flushes and ends the file: nothing more can be written to it. A write failure is a Stop
  // naming the file; closing twice is harmless. The system starts writing the file to disk at
  // once, and the file stays open until sync_and_close() (or the writer's end).
  void close();
  // Closes the file after waiting until it is on disk (fsync).
  void sync_and_close();
  const std::string& name() const { return name_; }
  const std::filesystem::path& temp_path() const { return temp_path_; }
  // Bytes handed to the file so far, and their CRC-32.
  std::uint64_t size() const { return size_; }
  std::uint32_t crc() const { return crc_; }
  // Lines written so far.
  std::int64_t lines() const { return lines_; }

 private:
  std::filesystem::path temp_path_;
  std::string name_;
  int fd_ = -1;
  bool closed_ = false;
  std::string buffer_;
  std::uint64_t size_ = 0;
  std::uint32_t crc_ = 0;
  std::int64_t lines_ = 0;
  void flush_buffer();
  void flush_when_full();
  void make_room();
  // Flushes, then gives the buffer's memory back; a later line claims a new one.
  void release_buffer();
  // fsync and release of a closed file: 0, or the error. Safe on a thread of its own.
  int sync_closed() noexcept;
  friend class Staging;
};

class Staging {
 public:
  // The staged files live in `dir` (the current directory when empty).
  explicit Staging(std::filesystem::path dir);
  ~Staging();
  Staging(const Staging&) = delete;
  Staging& operator=(const Staging&) = delete;

  // Starts (or restarts, replacing what was staged before) the file `name` of the directory.
  LineWriter& create(const std::string& name);
  // Path of the staged content of `name` (to read back a file written earlier in the run; what
  // its writer has buffered is flushed first); empty when `name` has not been staged.
  std::filesystem::path staged_path(const std::string& name) const;
  // `name` is deleted from the directory at commit (a missing file is no failure). The last
  // word counts: a file staged and then listed here is not written, and create() takes a name
  // off this list.
  void remove_at_commit(const std::string& name);
  // The journaled commit described above. A failure is a Stop; before the commit point the
  // directory is left as it was, after it the journal stays for the next start to complete.
  void commit();
  const std::filesystem::path& dir() const { return dir_; }
  // The files staged so far, in the order first staged (the order commit() puts them in place).
  const std::vector<std::string>& staged() const { return order_; }

 private:
  std::filesystem::path dir_;
  std::map<std::string, std::unique_ptr<LineWriter>> files_;
  std::vector<std::string> order_;
  std::vector<std::string> removals_;
  // The interrupt handler's slot of each staged file's temporary name (-1: none).
  std::map<std::string, int> slots_;
  static void sync_all(const std::vector<LineWriter*>& writers);
  bool journal_written_ = false;  // the journal exists (it is ours: remove it on failure)
  bool committed_ = false;        // the commit point is passed: the temporary files are the
                                  // journal's, never to be removed here
};

// Replaces `path` with `content` at once: a Staging of this one file in the file's directory,
// committed. A failure is a Stop naming `name`. The caller holds the DirectoryLock when the
// directory is a class directory.
void write_file_atomically(const std::filesystem::path& path, const std::string& name,
                           std::string_view content);

// Completes or discards a commit that a run left unfinished in `dir` (see above), and removes
// stray temporary files. Says on `err` when the files of an interrupted run were put in place.
// Called under the DirectoryLock, before anything of the directory is read.
void recover_class_directory(const std::filesystem::path& dir, std::ostream& err);

// Stops, before any file of `dir` is touched, when `dir` holds no PARAM.TXT: it is not a class
// directory, and no program leaves a lock file (or anything else) there.
void require_class_directory(const std::filesystem::path& dir);

// An exclusive lock on a class directory (flock on its ".kalvo-lock"), held for the object's
// life. Taking it never waits: when another run holds it, the constructor stops with a
// DirectoryBusy (exit 2, or kBusyStatus for kalvo) whose message says that another run is in
// progress in that directory.
class DirectoryLock {
 public:
  explicit DirectoryLock(const std::filesystem::path& dir);
  ~DirectoryLock();
  DirectoryLock(const DirectoryLock&) = delete;
  DirectoryLock& operator=(const DirectoryLock&) = delete;

 private:
  int fd_ = -1;
};

}  // namespace common
