// Staged output: every file of a run is written under a temporary name next to its final one
// and renamed into place only when the run has succeeded, so that a run that stops half-way
// leaves the working directory as it found it.
#include "common/files.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <system_error>

#include "common/errors.h"

namespace common {

namespace {

constexpr std::size_t kFlushAt = 1 << 20;

std::string reason(int err) {
  return std::string(" (") + std::strerror(err) + ")";
}

[[noreturn]] void cannot(const std::string& name, const char* what, int err) {
  stop_in_file(name, 0, std::string("cannot be ") + what + reason(err));
}

std::filesystem::path temp_path_for(const std::filesystem::path& path) {
  return path.parent_path() / ("." + path.filename().string() + ".partial");
}

}  // namespace

// ---- LineWriter -------------------------------------------------------------------------------

LineWriter::LineWriter(std::filesystem::path temp_path, std::string name)
    : temp_path_(std::move(temp_path)), name_(std::move(name)) {
  errno = 0;
  out_ = std::fopen(temp_path_.c_str(), "wb");
  if (!out_) cannot(name_, "created", errno);
  // Our own buffer is large; the stream's would only copy it again.
  std::setvbuf(out_, nullptr, _IONBF, 0);
  buffer_.reserve(kFlushAt + 4096);
}

LineWriter::~LineWriter() {
  if (out_) std::fclose(out_);
}

void LineWriter::flush_when_full() {
  if (buffer_.size() >= kFlushAt) flush_buffer();
}

void LineWriter::line(std::string_view text) {
  buffer_ += text;
  buffer_ += "\r\n";
  flush_when_full();
}

void LineWriter::line(const Format& format, std::span<const Value> values) {
  format.append(buffer_, values);
  buffer_ += "\r\n";
  flush_when_full();
}

void LineWriter::line(const Format& format, std::initializer_list<Value> values) {
  line(format, std::span<const Value>(values.begin(), values.size()));
}

void LineWriter::raw(std::string_view text) {
  buffer_ += text;
  flush_when_full();
}

void LineWriter::flush_buffer() {
  if (buffer_.empty()) return;
  if (!out_) stop_in_file(name_, 0, "cannot be written (the file is already closed)");
  errno = 0;
  const std::size_t written = std::fwrite(buffer_.data(), 1, buffer_.size(), out_);
  if (written != buffer_.size()) cannot(name_, "written", errno ? errno : EIO);
  buffer_.clear();
}

void LineWriter::flush() {
  flush_buffer();
  if (out_ && std::fflush(out_) != 0) cannot(name_, "written", errno);
}

void LineWriter::close() {
  if (!out_) return;
  flush_buffer();
  std::FILE* f = out_;
  out_ = nullptr;
  errno = 0;
  if (std::fclose(f) != 0) cannot(name_, "written", errno ? errno : EIO);
}

// ---- Staging ----------------------------------------------------------------------------------

Staging::Staging(std::filesystem::path dir) : dir_(std::move(dir)) {}

Staging::~Staging() {
  if (committed_) return;
  for (auto& [name, writer] : files_) {
    const std::filesystem::path temp = writer->temp_path();
    writer.reset();
    std::error_code ec;
    std::filesystem::remove(temp, ec);
  }
}

LineWriter& Staging::create(const std::string& name) {
  std::erase(removals_, name);
  auto it = files_.find(name);
  if (it != files_.end()) {
    // Restarting a file: the new writer truncates the same temporary file.
    const std::filesystem::path temp = it->second->temp_path();
    it->second.reset();
    it->second = std::make_unique<LineWriter>(temp, name);
    return *it->second;
  }
  auto writer = std::make_unique<LineWriter>(temp_path_for(dir_ / name), name);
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
    const std::filesystem::path temp = it->second->temp_path();
    files_.erase(it);
    std::erase(order_, name);
    std::error_code ec;
    std::filesystem::remove(temp, ec);
  }
  if (std::find(removals_.begin(), removals_.end(), name) == removals_.end())
    removals_.push_back(name);
}

void Staging::commit() {
  if (committed_) return;
  for (const std::string& name : order_) files_.at(name)->close();
  for (const std::string& name : order_) {
    std::error_code ec;
    std::filesystem::rename(files_.at(name)->temp_path(), dir_ / name, ec);
    if (ec) stop_in_file(name, 0, "cannot be put in place (" + ec.message() + ")");
  }
  committed_ = true;
  for (const std::string& name : removals_) {
    std::error_code ec;
    std::filesystem::remove(dir_ / name, ec);
    if (ec && ec != std::errc::no_such_file_or_directory)
      stop_in_file(name, 0, "cannot be deleted (" + ec.message() + ")");
  }
}

// ---- One file at once -------------------------------------------------------------------------

void write_file_atomically(const std::filesystem::path& path, const std::string& name,
                           std::string_view content) {
  const std::filesystem::path temp = temp_path_for(path);
  try {
    LineWriter out(temp, name);
    out.raw(content);
    out.close();
  } catch (...) {
    std::error_code ec;
    std::filesystem::remove(temp, ec);
    throw;
  }
  std::error_code ec;
  std::filesystem::rename(temp, path, ec);
  if (ec) {
    std::error_code ignored;
    std::filesystem::remove(temp, ignored);
    stop_in_file(name, 0, "cannot be put in place (" + ec.message() + ")");
  }
}

}  // namespace common
