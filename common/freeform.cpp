// Free-form reading and writing. Reading works on lines: a file is read in large blocks and cut
// into lines in place (a state file of a million lines is never held whole, and never copied line
// by line); a console stream is read one line at a time, so that a reply typed by the user is
// taken as soon as its line is complete.
#include "common/freeform.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "common/errors.h"

namespace common {

namespace {

constexpr std::size_t kBlock = 1 << 20;

bool is_separator(char c) {
  return c == ' ' || c == ',' || c == '\t' || c == '\r';
}

// Appends `text` right-justified in `width` columns (wider text is appended whole).
void append_right(std::string& out, std::string_view text, std::size_t width) {
  if (text.size() < width) out.append(width - text.size(), ' ');
  out.append(text);
}

}  // namespace

struct Reader::Impl {
  std::string name;
  // A file, or text held in memory: `buffer` from `pos` on is still unread.
  std::FILE* file = nullptr;
  bool file_done = true;
  std::size_t block = kBlock;  // bytes asked for by one read: a small file is read at once
  std::string buffer;
  std::size_t pos = 0;
  std::size_t searched = 0;  // buffer[pos, searched) is known to hold no LF
  // A console stream: read one line at a time into `buffer`.
  std::istream* stream = nullptr;

  std::string_view line;  // the current line, line end removed
  std::size_t col = 0;    // first unread character of `line`
  long line_no = 0;
  long statement_line = 0;  // where the current read statement began

  ~Impl() {
    if (file) std::fclose(file);
  }

  // Reads the next block of the file behind what is still unread.
  void refill() {
    if (pos > 0) {
      buffer.erase(0, pos);
      searched = searched > pos ? searched - pos : 0;
      pos = 0;
    }
    const std::size_t had = buffer.size();
    buffer.resize(had + block);
    const std::size_t got = std::fread(buffer.data() + had, 1, block, file);
    buffer.resize(had + got);
    if (got < block) {
      if (std::ferror(file)) {
        const int err = errno;
        stop_in_file(name, line_no + 1, std::string("cannot be read (") + std::strerror(err) + ")");
      }
      file_done = true;
    }
  }

  // Moves to the next line; false at the end of the input. A line ends at LF, CR LF or a CR
  // alone (old Mac files). The first line of a file is looked at for its encoding: a UTF-8
  // byte-order mark is skipped, UTF-16 text is refused.
  bool next_line() {
    if (stream) {
      if (!std::getline(*stream, buffer)) return false;
      line = buffer;
      if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    } else {
      std::size_t nl;
      for (;;) {
        const std::size_t from = std::max(pos, searched);
        const void* lf = std::memchr(buffer.data() + from, '\n', buffer.size() - from);
        if (lf) {
          nl = static_cast<std::size_t>(static_cast<const char*>(lf) - buffer.data());
          break;
        }
        searched = buffer.size();
        if (file_done) {
          nl = buffer.size();
          break;
        }
        refill();
      }
      if (pos >= buffer.size()) return false;
      // buffer[pos, nl) holds no LF: a file of CR-ended lines is searched for LF only once.
      searched = nl;
      std::size_t end = nl;
      std::size_t next = nl < buffer.size() ? nl + 1 : nl;
      if (const void* cr = std::memchr(buffer.data() + pos, '\r', nl - pos)) {
        end = static_cast<std::size_t>(static_cast<const char*>(cr) - buffer.data());
        if (end + 1 < nl) next = end + 1;  // a CR alone ends the line; one before LF is CR LF
      }
      line = std::string_view(buffer).substr(pos, end - pos);
      pos = next;
    }
    col = 0;
    if (++line_no == 1) first_line();
    return true;
  }

  // Looks at the encoding of the first line.
  void first_line() {
    static constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";
    if (line.starts_with(kUtf8Mark)) {
      line.remove_prefix(kUtf8Mark.size());
      return;
    }
    // A UTF-16 file begins with its byte-order mark FF FE or FE FF; without one, every other
    // byte of its plain characters is NUL, which no text of ours holds.
    if (line.starts_with("\xFF\xFE") || line.starts_with("\xFE\xFF") ||
        line.find('\0') != std::string_view::npos)
      stop_in_file(name, 0,
                   "the file is saved as UTF-16 (Unicode) text, which cannot be read; save it as "
                   "plain text (ANSI or UTF-8) and try again");
  }

  bool at_end() {
    if (stream) return stream->peek() == std::istream::traits_type::eof();
    if (pos < buffer.size()) return false;
    while (!file_done && pos >= buffer.size()) refill();
    return pos >= buffer.size();
  }

  [[noreturn]] void stop_at_end() const {
    stop_in_file(name, statement_line, "the file ends before all values were read");
  }

  // The next value of the current statement, continuing on the following lines if needed.
  std::string_view next_field() {
    for (;;) {
      while (col < line.size() && is_separator(line[col])) ++col;
      if (col < line.size()) break;
      if (!next_line()) stop_at_end();
    }
    const std::size_t start = col;
    while (col < line.size() && !is_separator(line[col])) ++col;
    return line.substr(start, col - start);
  }

  [[noreturn]] void bad_field(std::string_view expected, std::string_view field) const {
    stop_in_file(name, line_no,
                 "expected " + std::string(expected) + ", found '" + printable(field) + "'");
  }

  template <class Int>
  Int whole_number() {
    const std::string_view field = next_field();
    std::string_view digits = field;
    if (digits.size() > 1 && digits[0] == '+' && digits[1] != '-') digits.remove_prefix(1);
    Int v = 0;
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), v);
    if (ec == std::errc::result_out_of_range && end == digits.data() + digits.size())
      stop_in_file(name, line_no, "the whole number '" + printable(field) + "' is out of range");
    if (ec != std::errc() || end != digits.data() + digits.size())
      bad_field("a whole number", field);
    return v;
  }

  double real_number() {
    const std::string_view field = next_field();
    std::string_view text = field;
    if (text.size() > 1 && text[0] == '+' && text[1] != '-') text.remove_prefix(1);
    std::string copy;
    double v = 0;
    auto [end, ec] =
        std::from_chars(text.data(), text.data() + text.size(), v, std::chars_format::general);
    if (end != text.data() + text.size() && (*end == 'd' || *end == 'D')) {
      // A Fortran double-precision exponent ("1.5D+02") is read as an ordinary one.
      copy.assign(text);
      copy[end - text.data()] = 'e';
      text = copy;
      const auto r = std::from_chars(text.data(), text.data() + text.size(), v);
      end = r.ptr;
      ec = r.ec;
    }
    if (ec == std::errc::result_out_of_range && end == text.data() + text.size())
      stop_in_file(name, line_no, "the number '" + printable(field) + "' is out of range");
    if (ec != std::errc() || end != text.data() + text.size()) bad_field("a number", field);
    // "nan" and "inf" read as numbers, but no value of ours may be one.
    if (!std::isfinite(v))
      stop_in_file(name, line_no, "'" + printable(field) + "' is not a finite number");
    return v;
  }
};

Reader::Reader() : impl_(std::make_unique<Impl>()) {}

Reader::Reader(std::istream& in, std::string name) : Reader() {
  impl_->name = std::move(name);
  impl_->stream = &in;
}

Reader Reader::open(const std::string& path, const std::string& name) {
  Reader r;
  r.impl_->name = name;
  errno = 0;
  r.impl_->file = std::fopen(path.c_str(), "rb");
  if (!r.impl_->file) {
    const int err = errno;
    if (err == ENOENT) stop_in_file(name, 0, "the file does not exist");
    stop_in_file(name, 0, std::string("cannot be read (") + std::strerror(err) + ")");
  }
  // A file smaller than a block is read in one block of its own size (plus one byte, which
  // finds the end), rather than into a buffer of a whole block.
  std::error_code size_unknown;
  const std::uintmax_t size = std::filesystem::file_size(path, size_unknown);
  if (!size_unknown && size < kBlock) r.impl_->block = static_cast<std::size_t>(size) + 1;
  r.impl_->file_done = false;
  r.impl_->refill();
  return r;
}

Reader Reader::from_text(std::string text, std::string name) {
  Reader r;
  r.impl_->name = std::move(name);
  r.impl_->buffer = std::move(text);
  return r;
}

Reader::Reader(Reader&&) noexcept = default;
Reader& Reader::operator=(Reader&&) noexcept = default;
Reader::~Reader() = default;

void Reader::begin_statement() {
  Impl& s = *impl_;
  s.statement_line = s.line_no + 1;
  if (!s.next_line()) s.stop_at_end();
}

void Reader::read_value(std::int32_t& v) {
  v = impl_->whole_number<std::int32_t>();
}
void Reader::read_value(std::int64_t& v) {
  v = impl_->whole_number<std::int64_t>();
}
void Reader::read_value(double& v) {
  v = impl_->real_number();
}

std::vector<std::int32_t> Reader::read_ints(int n) {
  begin_statement();
  std::vector<std::int32_t> v(n > 0 ? n : 0);
  for (auto& x : v) read_value(x);
  return v;
}

std::vector<std::int32_t> Reader::read_line_ints(int n, std::string_view what) {
  begin_statement();
  Impl& s = *impl_;
  const auto skip_separators = [&] {
    while (s.col < s.line.size() && is_separator(s.line[s.col])) ++s.col;
  };
  const auto wrong_count = [&](const std::string& found) {
    stop_in_file(s.name, s.line_no,
                 "the line should hold " + std::to_string(n) + " whole numbers (" +
                     std::string(what) + "), but " + found);
  };
  std::vector<std::int32_t> v(n > 0 ? n : 0);
  for (std::size_t i = 0; i < v.size(); ++i) {
    skip_separators();
    if (s.col == s.line.size())
      wrong_count(i == 0 ? std::string("it is empty") : "it holds only " + std::to_string(i));
    read_value(v[i]);
  }
  skip_separators();
  if (s.col < s.line.size())
    wrong_count("it holds more: '" + printable(s.line.substr(s.col)) + "'");
  return v;
}

std::vector<double> Reader::read_reals(int n) {
  begin_statement();
  std::vector<double> v(n > 0 ? n : 0);
  for (auto& x : v) read_value(x);
  return v;
}

std::string Reader::read_text(int width) {
  begin_statement();
  const std::size_t w = width > 0 ? static_cast<std::size_t>(width) : 0;
  std::string text(impl_->line.substr(0, w));
  text.resize(w, ' ');
  return text;
}

std::string Reader::read_line() {
  begin_statement();
  return std::string(impl_->line);
}

bool Reader::at_end() {
  return impl_->at_end();
}

void Reader::expect_end(const std::string& what) {
  Impl& s = *impl_;
  while (s.next_line()) {
    const bool blank = std::all_of(s.line.begin(), s.line.end(), is_separator);
    if (!blank) stop_in_file(s.name, s.line_no, what);
  }
}

std::string_view Reader::current_line() const {
  return impl_->line;
}

std::string_view Reader::unread_text() const {
  return impl_->line.substr(std::min(impl_->col, impl_->line.size()));
}

long Reader::line_number() const {
  return impl_->line_no;
}

const std::string& Reader::name() const {
  return impl_->name;
}

// ---- Writing ----------------------------------------------------------------------------------

std::string free_int(std::int32_t v) {
  char digits[16];
  const auto r = std::to_chars(digits, digits + sizeof digits, v);
  std::string out;
  append_right(out, std::string_view(digits, r.ptr - digits), 11);
  return out;
}

// 17 significant digits, correctly rounded from the binary value: 16 digits after the first in
// scientific form. Values from 0.1 to below 10^17 (and zero) are written in fixed notation in
// 20 columns plus 5 blanks, where the exponent would stand; the others as d.dddE+ddd in 25.
std::string free_real(double v) {
  std::string out;
  if (!std::isfinite(v)) {
    append_right(out, std::isnan(v) ? "NaN" : (v < 0 ? "-Infinity" : "Infinity"), 25);
    return out;
  }
  char sci[40];
  const auto r =
      std::to_chars(sci, sci + sizeof sci, std::fabs(v), std::chars_format::scientific, 16);
  // sci holds "d.dddddddddddddddde[+-]xx[x]".
  char digits[17];
  digits[0] = sci[0];
  std::memcpy(digits + 1, sci + 2, 16);
  int exponent = 0;
  std::from_chars(sci + 19 + (sci[19] == '+' ? 1 : 0), r.ptr, exponent);

  char text[32];
  int n = 0;
  if (std::signbit(v)) text[n++] = '-';
  if (v == 0 || (exponent >= -1 && exponent <= 16)) {
    if (v == 0) exponent = 0;
    if (exponent < 0) {
      text[n++] = '0';
      text[n++] = '.';
      std::memcpy(text + n, digits, 17);
      n += 17;
    } else {
      std::memcpy(text + n, digits, exponent + 1);
      n += exponent + 1;
      text[n++] = '.';
      std::memcpy(text + n, digits + exponent + 1, 16 - exponent);
      n += 16 - exponent;
    }
    append_right(out, std::string_view(text, n), 20);
    out.append(5, ' ');
  } else {
    text[n++] = digits[0];
    text[n++] = '.';
    std::memcpy(text + n, digits + 1, 16);
    n += 16;
    text[n++] = 'E';
    text[n++] = exponent < 0 ? '-' : '+';
    const int e = exponent < 0 ? -exponent : exponent;
    text[n++] = static_cast<char>('0' + e / 100);
    text[n++] = static_cast<char>('0' + e / 10 % 10);
    text[n++] = static_cast<char>('0' + e % 10);
    append_right(out, std::string_view(text, n), 25);
  }
  return out;
}

FreeLine& FreeLine::add(std::int32_t v) {
  text_ += ' ';
  text_ += free_int(v);
  return *this;
}

FreeLine& FreeLine::add(double v) {
  text_ += ' ';
  text_ += free_real(v);
  return *this;
}

FreeLine& FreeLine::add(std::string_view text) {
  // A line of one blank text is the single blank of an empty line, not two blanks.
  if (text_.empty() && (text.empty() || text == " ")) {
    text_ = " ";
    return *this;
  }
  text_ += ' ';
  text_ += text;
  return *this;
}

}  // namespace common
