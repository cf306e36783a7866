/*
 * Splits CR LF text into lines and joins them back, reads the whole numbers of a line, and pads a
 * field on the left; read_lines passes read_file's text to lines_of.
 */
#include "tests/support/lines.h"

#include <sstream>

#include "tests/support/files.h"

namespace testing_support {

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find("\r\n", start);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    // This skips both line-end bytes. On the last line, start passes the size and the loop ends,
    // so "a\r\n" gives only "a", empty text gives no lines, and a lone LF stays inside its line.
    start = end + 2;
  }
  return lines;
}

std::vector<std::string> read_lines(const std::filesystem::path& p) {
  return lines_of(read_file(p));
}

std::string join_lines(const std::vector<std::string>& lines, std::size_t n) {
  std::string text;
  for (std::size_t i = 0; i < n && i < lines.size(); ++i) text += lines[i] + "\r\n";
  return text;
}

std::vector<long> numbers(const std::string& line) {
  std::vector<long> v;
  std::istringstream in(line);
  long x;
  while (in >> x) v.push_back(x);
  return v;
}

std::string rj(const std::string& text, std::size_t w) {
  // Text wider than w is returned whole, not cut.
  return std::string(w > text.size() ? w - text.size() : 0, ' ') + text;
}

}  // namespace testing_support
