// Writing files so that a run never leaves a file half-written.
//
// A Staging collects every file that a run writes: each is written under a temporary name
// (".NAME.partial") in the same directory and renamed into place by commit(), once the whole
// run has succeeded; files to delete are deleted at that point too. A Staging destroyed without
// commit() removes its temporary files, so a failed run leaves the directory as it was.
// Every line written ends with CR LF; every write replaces the whole file.
#pragma once

#include <cstdio>
#include <filesystem>
#include <initializer_list>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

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
  // Flushes and closes; a write failure is a Stop naming the file. Closing twice is harmless.
  void close();
  const std::string& name() const { return name_; }
  const std::filesystem::path& temp_path() const { return temp_path_; }

 private:
  std::filesystem::path temp_path_;
  std::string name_;
  std::FILE* out_ = nullptr;
  std::string buffer_;
  void flush_buffer();
  void flush_when_full();
};

class Staging {
 public:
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
  // Closes every writer, renames every staged file into place (in the order first staged),
  // then deletes the listed files. A failure is a Stop; the files not yet renamed are removed.
  void commit();
  const std::filesystem::path& dir() const { return dir_; }
  // The files staged so far, in the order first staged (the order commit() puts them in place).
  const std::vector<std::string>& staged() const { return order_; }

 private:
  std::filesystem::path dir_;
  std::map<std::string, std::unique_ptr<LineWriter>> files_;
  std::vector<std::string> order_;
  std::vector<std::string> removals_;
  bool committed_ = false;
};

// Replaces `path` with `content` at once (temporary file, then rename). For the work file of
// `matings`, which is rewritten after every mating. A failure is a Stop naming `name`.
void write_file_atomically(const std::filesystem::path& path, const std::string& name,
                           std::string_view content);

}  // namespace common
