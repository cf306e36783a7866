// Fixed-column output. A format is parsed once into a flat list of items (repeat counts
// expanded, neighbouring texts merged), so formatting a line is one pass over that list.
//
// Fw.d rounds a decimal, not the binary value: the double is first written as the shortest
// decimal that reads back as the same double, and that digit string is rounded half away from
// zero. So 0.355 (binary 0.35499999...) prints 0.36 in F20.2, as it reads in the file it came
// from.
#include "common/format.h"

#include <charconv>
#include <cmath>
#include <stdexcept>

namespace common {

namespace {

using Item = Format::Item;
using Kind = Item::Kind;

void append_stars(std::string& out, int w) {
  out.append(w > 0 ? w : 0, '*');
}

void append_right(std::string& out, const char* text, int n, int w) {
  if (n > w) return append_stars(out, w);
  out.append(w - n, ' ');
  out.append(text, n);
}

[[noreturn]] void bad_format(std::string_view notation, std::string_view why) {
  throw std::logic_error("format \"" + std::string(notation) + "\": " + std::string(why));
}

class Parser {
 public:
  explicit Parser(std::string_view notation) : notation_(notation) {}

  std::vector<Item> parse() {
    skip_blanks();
    std::vector<Item> items;
    if (peek() == '(') {
      ++pos_;
      items = list(true);
    } else {
      items = list(false);
    }
    skip_blanks();
    if (pos_ != notation_.size()) bad_format(notation_, "text after the closing parenthesis");
    return items;
  }

 private:
  std::string_view notation_;
  std::size_t pos_ = 0;

  char peek() const { return pos_ < notation_.size() ? notation_[pos_] : '\0'; }
  static bool is_digit(char c) { return c >= '0' && c <= '9'; }
  void skip_blanks() {
    while (pos_ < notation_.size() && (notation_[pos_] == ' ' || notation_[pos_] == '\t')) ++pos_;
  }

  // A number, or -1 when none stands here.
  int number() {
    skip_blanks();
    if (!is_digit(peek())) return -1;
    int n = 0;
    while (is_digit(peek())) {
      n = n * 10 + (notation_[pos_++] - '0');
      if (n > 1000000) bad_format(notation_, "number too large");
      skip_blanks();
    }
    return n;
  }

  int width() {
    const int w = number();
    if (w <= 0) bad_format(notation_, "a field needs a width");
    return w;
  }

  static void add(std::vector<Item>& items, Item item, int times) {
    for (int i = 0; i < times; ++i) {
      if (item.kind == Kind::kText && !items.empty() && items.back().kind == Kind::kText)
        items.back().text += item.text;
      else
        items.push_back(item);
    }
  }

  static void add_all(std::vector<Item>& items, const std::vector<Item>& group, int times) {
    for (int i = 0; i < times; ++i)
      for (const Item& item : group) add(items, item, 1);
  }

  // Items up to the closing parenthesis (when `closed`) or to the end of the text.
  std::vector<Item> list(bool closed) {
    std::vector<Item> items;
    for (;;) {
      skip_blanks();
      const char c = peek();
      if (c == '\0') {
        if (closed) bad_format(notation_, "missing closing parenthesis");
        return items;
      }
      if (c == ')') {
        if (!closed) bad_format(notation_, "unmatched closing parenthesis");
        ++pos_;
        return items;
      }
      if (c == ',') {
        ++pos_;
        continue;
      }
      const int count = number();
      const int times = count < 0 ? 1 : count;
      const char k = peek();
      ++pos_;
      switch (k) {
        case '(':
          add_all(items, list(true), times);
          break;
        case '/':
          add(items, Item{Kind::kText, 0, 0, "\r\n"}, times);
          break;
        case 'X':
        case 'x':
          add(items, Item{Kind::kText, 0, 0, std::string(times, ' ')}, 1);
          break;
        case 'H':
        case 'h':
          if (count <= 0 || pos_ + count > notation_.size())
            bad_format(notation_, "nH needs n characters after the H");
          add(items, Item{Kind::kText, 0, 0, std::string(notation_.substr(pos_, count))}, 1);
          pos_ += count;
          break;
        case '\'':
        case '"':
          add(items, Item{Kind::kText, 0, 0, quoted(k)}, times);
          break;
        case 'I':
        case 'i':
          add(items, Item{Kind::kInt, width(), 0, {}}, times);
          break;
        case 'F':
        case 'f': {
          const int w = width();
          skip_blanks();
          if (peek() != '.') bad_format(notation_, "Fw.d needs a point and decimals");
          ++pos_;
          const int d = number();
          if (d < 0) bad_format(notation_, "Fw.d needs decimals");
          add(items, Item{Kind::kReal, w, d, {}}, times);
          break;
        }
        case 'A':
        case 'a': {
          const int w = number();
          if (w == 0) bad_format(notation_, "A0 is no field");
          add(items, Item{w < 0 ? Kind::kAllChars : Kind::kChars, w < 0 ? 0 : w, 0, {}}, times);
          break;
        }
        default:
          bad_format(notation_, std::string("unknown item '") + k + "'");
      }
    }
  }

  // The text of a quoted item whose opening quote has been passed; a doubled quote stands for
  // one.
  std::string quoted(char quote) {
    std::string text;
    for (;;) {
      if (pos_ >= notation_.size()) bad_format(notation_, "unterminated quoted text");
      const char c = notation_[pos_++];
      if (c == quote) {
        if (peek() != quote) return text;
        ++pos_;
      }
      text += c;
    }
  }
};

[[noreturn]] void wrong_value(const char* field) {
  throw std::logic_error(std::string("format: a value of the wrong kind for an ") + field +
                         " field");
}

}  // namespace

void append_i(std::string& out, std::int64_t v, int w) {
  char text[24];
  const auto r = std::to_chars(text, text + sizeof text, v);
  append_right(out, text, static_cast<int>(r.ptr - text), w);
}

namespace {

// Writes the real whose decimal digits are dig[0..n), with the decimal point after `point` of
// them, already rounded to d decimals: sign, integer digits (a lone zero only where the width
// leaves room), point, decimals, right-justified in w.
void compose_f(std::string& out, bool negative, const char* dig, int n, int point, int w, int d) {
  const int int_digits = point > 0 ? point : 0;
  int length = (negative ? 1 : 0) + int_digits + 1 + d;
  const bool lone_zero = int_digits == 0 && length < w;
  if (lone_zero) ++length;
  if (length > w) return append_stars(out, w);
  const std::size_t start = out.size();
  out.resize(start + w, ' ');
  char* q = out.data() + start + (w - length);
  if (negative) *q++ = '-';
  if (lone_zero) *q++ = '0';
  for (int i = 0; i < int_digits; ++i) *q++ = i < n ? dig[i] : '0';
  *q++ = '.';
  for (int j = 0; j < d; ++j) {
    const int i = point + j;
    *q++ = i >= 0 && i < n ? dig[i] : '0';
  }
}

// The rule itself: the shortest decimal that reads back as |v|, rounded half away from zero
// at d decimals, digit by digit.
void append_f_from_shortest(std::string& out, double v, int w, int d) {
  char sci[40];
  const auto r = std::to_chars(sci, sci + sizeof sci, std::fabs(v), std::chars_format::scientific);
  // sci holds "d[.ddd]e[+-]xx[x]".
  const char* e = r.ptr[-4] == 'e' ? r.ptr - 4 : r.ptr - 5;
  char dig[24];
  int n = 0;
  dig[n++] = sci[0];
  for (const char* p = sci + 2; p < e; ++p) dig[n++] = *p;
  int exponent = 0;
  for (const char* p = e + 2; p < r.ptr; ++p) exponent = exponent * 10 + (*p - '0');
  if (e[1] == '-') exponent = -exponent;
  int point = exponent + 1;

  const int keep = point + d;
  if (keep < n) {
    if (keep < 0) {
      n = 0;
    } else {
      const bool up = dig[keep] >= '5';
      n = keep;
      if (up) {
        int i = n - 1;
        while (i >= 0 && dig[i] == '9') dig[i--] = '0';
        if (i >= 0) {
          ++dig[i];
        } else {
          for (int j = n; j > 0; --j) dig[j] = dig[j - 1];
          dig[0] = '1';
          ++n;
          ++point;
        }
      }
    }
  }
  compose_f(out, std::signbit(v), dig, n, point, w, d);
}

constexpr double kPow10[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                             1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

}  // namespace

// Fast path with the same result: y = |v| * 10^d is within 2^-52 (relative) of both the exact
// |v| * 10^d and the shortest decimal times 10^d (each within half an ulp of |v|; 10^d is exact
// up to d = 22). Unless y lies within 1e-15 * y of a half-way point, all three round to the same
// integer, which is then the answer. The rest, and values too large for exact integers, take the
// digit-by-digit way.
void append_f(std::string& out, double v, int w, int d) {
  if (!std::isfinite(v)) return append_stars(out, w);
  if (d >= 0 && d <= 22) {
    const double y = std::fabs(v) * kPow10[d];
    if (y < 4503599627370496.0) {  // 2^52: y and its integer part are exact integers there
      const double whole = std::floor(y);
      const double frac = y - whole;
      const double margin = y * 1e-15;
      if (frac < 0.5 - margin || frac > 0.5 + margin) {
        const auto k = static_cast<std::uint64_t>(whole) + (frac > 0.5 ? 1 : 0);
        char dig[24];
        int n = 0;
        if (k != 0) n = static_cast<int>(std::to_chars(dig, dig + sizeof dig, k).ptr - dig);
        compose_f(out, std::signbit(v), dig, n, n - d, w, d);
        return;
      }
    }
  }
  append_f_from_shortest(out, v, w, d);
}

std::string format_i(std::int64_t v, int w) {
  std::string out;
  append_i(out, v, w);
  return out;
}

std::string format_f(double v, int w, int d) {
  std::string out;
  append_f(out, v, w, d);
  return out;
}

Format::Format(std::string_view notation) : items_(Parser(notation).parse()) {}

std::string Format::operator()(std::initializer_list<Value> values) const {
  std::string out;
  append(out, std::span<const Value>(values.begin(), values.size()));
  return out;
}

std::string Format::operator()(std::span<const Value> values) const {
  std::string out;
  append(out, values);
  return out;
}

void Format::append(std::string& out, std::span<const Value> values) const {
  std::size_t next = 0;
  for (const Item& item : items_) {
    if (item.kind == Kind::kText) {
      out += item.text;
      continue;
    }
    if (next == values.size()) return;
    const Value& v = values[next++];
    switch (item.kind) {
      case Kind::kInt:
        if (const auto* i = std::get_if<std::int64_t>(&v)) {
          append_i(out, *i, item.w);
        } else if (const auto* x = std::get_if<double>(&v)) {
          // A real in an integer field is truncated toward zero.
          const double t = std::trunc(*x);
          if (std::isfinite(t) && std::fabs(t) < 9.2e18)
            append_i(out, static_cast<std::int64_t>(t), item.w);
          else
            append_stars(out, item.w);
        } else {
          wrong_value("I");
        }
        break;
      case Kind::kReal:
        if (const auto* x = std::get_if<double>(&v))
          append_f(out, *x, item.w, item.d);
        else if (const auto* i = std::get_if<std::int64_t>(&v))
          append_f(out, static_cast<double>(*i), item.w, item.d);
        else
          wrong_value("F");
        break;
      case Kind::kChars:
      case Kind::kAllChars: {
        const auto* s = std::get_if<std::string_view>(&v);
        if (!s) wrong_value("A");
        if (item.kind == Kind::kAllChars) {
          out += *s;
        } else if (s->size() >= static_cast<std::size_t>(item.w)) {
          out += s->substr(0, item.w);
        } else {
          out.append(item.w - s->size(), ' ');
          out += *s;
        }
        break;
      }
      case Kind::kText:
        break;
    }
  }
  if (next < values.size())
    throw std::logic_error("format: more values than the format has fields");
}

}  // namespace common
