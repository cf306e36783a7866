// Free-form ("list-directed") reading and writing, the layout of every file that a program
// reads back.
//
// Reading: numbers are separated by blanks or commas. One read statement takes the values it
// needs from the current line and, when the line has too few, continues on the next; values left
// on the line are ignored; the next read starts on a new line. LF, CR LF or CR line ends; a
// UTF-8 byte-order mark at the start is skipped; UTF-16 text is refused. A real must be finite.
//
// Writing: a line begins with one blank; every item is preceded by one blank; a 32-bit integer
// is right-justified in 11 columns; a 64-bit real takes 25 columns with 17 significant digits;
// a text item is written unchanged.
#pragma once

#include <cstdint>
#include <istream>
#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace common {

// Reads one file (or a console stream) statement by statement. Every failure is a Stop naming
// the source and the line: "PARAM.TXT, line 29: the file ends before all values were read"
// (the line where the read began), "PARAM.TXT, line 4: expected a whole number, found '12.0'".
// Blanks, tabs and commas separate values. A file is read in blocks; a stream (the console)
// one line at a time, only when a read needs it.
class Reader {
 public:
  // Opens `path`; `name` is what messages call the file (normally its bare file name).
  // A missing file is a Stop ("RUN.SYS: the file does not exist").
  static Reader open(const std::string& path, const std::string& name);
  // Reads from a stream that outlives the reader (standard input of `matings`).
  Reader(std::istream& in, std::string name);
  // Reads from text held in memory.
  static Reader from_text(std::string text, std::string name);

  Reader(Reader&&) noexcept;
  Reader& operator=(Reader&&) noexcept;
  ~Reader();

  // One read statement of numbers: fills every argument in order. Integers must be written as
  // integers ("12", "-3"); reals accept any decimal or exponent form ("3.65", "1e-3", "7",
  // "1.5D+02"). With no argument it skips one line.
  template <class... T>
  void read(T&... values) {
    begin_statement();
    (read_value(values), ...);
  }

  // One read statement of `n` integers / reals into a vector.
  std::vector<std::int32_t> read_ints(int n);
  std::vector<double> read_reals(int n);
  // One line of exactly `n` whole numbers, for a file laid out a record to a line: a line with
  // fewer or more values is a Stop naming the line, which says what the line should hold
  // (`what`, e.g. "a cow's ID and her sire's"); it never continues on the next line.
  std::vector<std::int32_t> read_line_ints(int n, std::string_view what);

  // Reads the next line as fixed-width text: cut to `width` characters, padded with blanks.
  // (PARAM.TXT line 6, eight one-character fields, is read_text(8) taken character by character.)
  std::string read_text(int width);

  // Reads the next line whole (line end removed), for replies on the console.
  std::string read_line();

  // True when no further line can be read (on the console this waits for the next line).
  bool at_end();

  // For a file read by a count of lines: the lines after the last one read must be blank (they
  // hold no value); the first that is not is a Stop "NAME, line N: what".
  void expect_end(const std::string& what);

  // The line last read, whole (line end removed), and the part of it after the last value read:
  // what the last read statement left unused.
  std::string_view current_line() const;
  std::string_view unread_text() const;

  // Number of the line last read (1-based); 0 before the first read.
  long line_number() const;
  const std::string& name() const;

 private:
  Reader();
  void begin_statement();
  void read_value(std::int32_t& v);
  void read_value(std::int64_t& v);
  void read_value(double& v);
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// One free-form line, built item by item: FreeLine().add(5).add(2.5).str() gives
// "           5   2.5000000000000000     " (no line end). A line of the single text "" or " "
// is " ", the one blank of an empty line.
class FreeLine {
 public:
  FreeLine& add(std::int32_t v);
  FreeLine& add(double v);
  FreeLine& add(std::string_view text);
  const std::string& str() const { return text_; }

 private:
  std::string text_;
};

// The 11-column integer and 25-column real items of the free-form layout (without the blank
// that precedes them). A real from 0.1 to below 10^17, or zero, is 17 significant digits in
// fixed notation right-justified in 20 columns and 5 blanks ("  12345.000000000000     ");
// any other, d.ddddddddddddddddE+ddd right-justified in 25 ("  6.9999999999999999E-004").
// The digits are the correctly rounded decimal expansion, so the value reads back exactly.
std::string free_int(std::int32_t v);
std::string free_real(double v);

}  // namespace common
