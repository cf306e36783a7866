// Free-form reading and writing. The writer's expected texts are the worked examples of the
// layout, and otherwise come from Python's "%.16e" (correctly rounded 17 significant digits)
// laid out by hand.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <sstream>
#include <string>

#include "common/errors.h"
#include "common/freeform.h"
#include "tests/support/files.h"
#include "tests/support/stop.h"

namespace common {
namespace {

// ---- Writing ----------------------------------------------------------------------------------

TEST(FreeReal, SeventeenDigitsInFixedOrExponentLayout) {
  const struct {
    double v;
    const char* expected;
  } cases[] = {
      {12345.0, "  12345.000000000000     "},
      {0.45, " 0.45000000000000001     "},
      {0.0, "  0.0000000000000000     "},
      {1e16, "  10000000000000000.     "},
      {0.0007, "  6.9999999999999999E-004"},
      {-0.0007, " -6.9999999999999999E-004"},
      {-2.5, " -2.5000000000000000     "},
      {0.1, " 0.10000000000000001     "},
      // Just below 0.1 and just below 10^17: "%.16e" gives 9.9999999999999992e-02 and
      // 9.9999999999999984e+16.
      {0.09999999999999999, "  9.9999999999999992E-002"},
      {99999999999999984.0, "  99999999999999984.     "},
      {1e17, "  1.0000000000000000E+017"},
      {1e-300, "  1.0000000000000000E-300"},
      {5e-324, "  4.9406564584124654E-324"},
      {1.7976931348623157e308, "  1.7976931348623157E+308"},
  };
  for (const auto& c : cases) EXPECT_EQ(free_real(c.v), c.expected) << c.v;
}

TEST(FreeInt, ElevenColumns) {
  EXPECT_EQ(free_int(5), "          5");
  EXPECT_EQ(free_int(-12), "        -12");
  EXPECT_EQ(free_int(-2147483647 - 1), "-2147483648");
}

TEST(FreeLine, EachItemAfterOneBlank) {
  EXPECT_EQ(FreeLine().add(5).add(2.5).str(), "           5   2.5000000000000000     ");
  EXPECT_EQ(FreeLine().add("Herd   Bull No.").add(7).str(), " Herd   Bull No.           7");
  EXPECT_EQ(FreeLine().add("").str(), " ");
  EXPECT_EQ(FreeLine().add(" ").str(), " ");
  EXPECT_EQ(FreeLine().str(), "");
}

// Every double written reads back as the same bits.
TEST(FreeReal, ReadsBackExactly) {
  const double values[] = {
      0.1,    1.0 / 3.0, -2.0 / 3.0,           1e-5,   123456.789,    6.02214076e23,           -0.0,
      5e-324, 1e300,     0.099999999999999992, 9000.0, 1.0e17 - 16.0, std::nextafter(0.1, 0.0)};
  std::string text;
  for (double v : values) text += FreeLine().add(v).str() + "\r\n";
  Reader in = Reader::from_text(text, "T");
  for (double v : values) {
    double back = 1;
    in.read(back);
    EXPECT_EQ(std::bit_cast<std::uint64_t>(back), std::bit_cast<std::uint64_t>(v)) << v;
  }
}

// ---- Reading ----------------------------------------------------------------------------------

using testing_support::stop_message;

TEST(Reader, SeparatorsContinuationAndExtraValues) {
  Reader in = Reader::from_text("1, 2\t3,4 99\r\n5 6\r\n\r\n7\r\n8 9 10\n11\n", "F.TXT");
  std::int32_t a, b, c, d;
  in.read(a, b, c, d);  // extra 99 ignored
  EXPECT_EQ((std::array{a, b, c, d}), (std::array{1, 2, 3, 4}));
  EXPECT_EQ(in.line_number(), 1);
  // Continues over the empty line 3 onto line 4; 9 and 10 are never reached.
  in.read(a, b, c);
  EXPECT_EQ((std::array{a, b, c}), (std::array{5, 6, 7}));
  EXPECT_EQ(in.line_number(), 4);
  EXPECT_EQ(in.read_ints(1), std::vector<std::int32_t>{8});
  EXPECT_FALSE(in.at_end());
  EXPECT_EQ(in.read_ints(1), std::vector<std::int32_t>{11});
  EXPECT_TRUE(in.at_end());
}

TEST(Reader, RealForms) {
  Reader in = Reader::from_text("3.65 -1e-3 7 1.5E+02 2.5D+01 -.5 +4 1.d0\n", "F.TXT");
  EXPECT_EQ(in.read_reals(8), (std::vector<double>{3.65, -0.001, 7, 150, 25, -0.5, 4, 1}));
}

TEST(Reader, IntegersOfBothWidths) {
  Reader in = Reader::from_text("-2147483648 +12 9000000000\n", "F.TXT");
  std::int32_t a, b;
  std::int64_t c;
  in.read(a, b, c);
  EXPECT_EQ(a, -2147483647 - 1);
  EXPECT_EQ(b, 12);
  EXPECT_EQ(c, 9000000000);
}

TEST(Reader, BadInputStopsWithFileAndLine) {
  const struct {
    const char* text;
    int kind;  // 0: two whole numbers, 1: two reals
    const char* message;
  } cases[] = {
      {"1\n12.0\n", 0, "F.TXT, line 2: expected a whole number, found '12.0'"},
      {"abc 1\n", 0, "F.TXT, line 1: expected a whole number, found 'abc'"},
      {"1 +-2\n", 0, "F.TXT, line 1: expected a whole number, found '+-2'"},
      {"1,abc\n", 1, "F.TXT, line 1: expected a number, found 'abc'"},
      {"1.5.2 1\n", 1, "F.TXT, line 1: expected a number, found '1.5.2'"},
      {"3000000000 1\n", 0, "F.TXT, line 1: the whole number '3000000000' is out of range"},
      {"1e999 1\n", 1, "F.TXT, line 1: the number '1e999' is out of range"},
      // No value of ours is NaN or infinite, in any spelling from_chars takes.
      {"nan 1\n", 1, "F.TXT, line 1: 'nan' is not a finite number"},
      {"1 -NaN\n", 1, "F.TXT, line 1: '-NaN' is not a finite number"},
      {"inf 1\n", 1, "F.TXT, line 1: 'inf' is not a finite number"},
      {"1\n-Infinity 2\n", 1, "F.TXT, line 2: '-Infinity' is not a finite number"},
      // Bytes that are not printable are shown escaped, and a long field is cut.
      {"1\x01x 2\n", 0, "F.TXT, line 1: expected a whole number, found '1\\x01x'"},
      {"3\xC3\xA9 2\n", 1, "F.TXT, line 1: expected a number, found '3\\xC3\\xA9'"},
      {"1 123456789012345678901234567890123456789012345x\n", 0,
       "F.TXT, line 1: expected a whole number, found "
       "'1234567890123456789012345678901234567890...'"},
      // A short last line, with and without its line end, and an empty file.
      {"1", 0, "F.TXT, line 1: the file ends before all values were read"},
      {"1\r\n\r\n", 1, "F.TXT, line 1: the file ends before all values were read"},
      {"", 0, "F.TXT, line 1: the file ends before all values were read"},
  };
  for (const auto& c : cases) {
    Reader in = Reader::from_text(c.text, "F.TXT");
    EXPECT_EQ(stop_message([&] {
                if (c.kind == 0) {
                  std::int32_t a, b;
                  in.read(a, b);
                } else {
                  double a, b;
                  in.read(a, b);
                }
              }),
              c.message)
        << c.text;
  }
}

// What editors write: a UTF-8 byte-order mark (Windows Notepad) is skipped; a file saved as
// UTF-16, with its byte-order mark in either byte order or without one (a NUL after every plain
// character), is refused with a message saying so; CR alone (old Mac files) ends a line as LF
// and CR LF do.
TEST(Reader, EncodingsAndLineEnds) {
  const std::string utf16 =
      "F.TXT: the file is saved as UTF-16 (Unicode) text, which cannot be read; save it as plain "
      "text (ANSI or UTF-8) and try again";
  const std::string bom = "\xEF\xBB\xBF";
  // ASCII text as UTF-16 little- or big-endian, with or without its byte-order mark.
  auto utf16_of = [](const std::string& ascii, bool little, bool mark) {
    std::string out = mark ? (little ? "\xFF\xFE" : "\xFE\xFF") : "";
    for (const char c : ascii) {
      if (!little) out += '\0';
      out += c;
      if (little) out += '\0';
    }
    return out;
  };
  const struct {
    std::string text;
    std::string read;  // the whole numbers read one per statement, with their line numbers
  } cases[] = {
      {bom + "12 3\r\n4\r\n", "12@1 4@2"},
      {bom + "\r\n5\r\n", "5@2"},
      {"1 2\r3 4\r5\r", "1@1 3@2 5@3"},
      {"1\r\n2\r3\n4", "1@1 2@2 3@3 4@4"},
      {"1\r\r\n2\n", "1@1 2@3"},
      {utf16_of("1 2\r\n", true, true), utf16},
      {utf16_of("1 2\r\n", false, true), utf16},
      {utf16_of("1 2\r\n", true, false), utf16},
      // A mark after the first line is no mark: it is shown escaped.
      {"1\r\n" + bom + "2\r\n",
       "1@1 F.TXT, line 2: expected a whole number, found '\\xEF\\xBB\\xBF2'"},
  };
  testing_support::TempDir dir;
  for (const auto& c : cases) {
    for (const bool from_file : {true, false}) {
      std::string got;
      try {
        testing_support::write_file(dir / "F.TXT", c.text);
        Reader in = from_file ? Reader::open((dir / "F.TXT").string(), "F.TXT")
                              : Reader::from_text(c.text, "F.TXT");
        while (!in.at_end()) {
          std::int32_t v = 0;
          in.read(v);
          got +=
              (got.empty() ? "" : " ") + std::to_string(v) + "@" + std::to_string(in.line_number());
        }
      } catch (const Stop& e) {
        got += (got.empty() ? "" : " ") + std::string(e.what());
      }
      EXPECT_EQ(got, c.read) << (from_file ? "file " : "text ") << printable(c.text);
    }
  }
}

TEST(Reader, CountedLinesEndTheFile) {
  const struct {
    const char* text;
    const char* message;  // "" when the file may end there
  } cases[] = {
      {"1\r\n2\r\n", ""},
      {"1\r\n2", ""},
      {"1\r\n2\r\n\r\n \t\r\n,\r\n", ""},
      {"1\r\n2\r\n3\r\n", "F.TXT, line 3: one line too many"},
      {"1\r\n2 9\r\n\r\n 0\r\n", "F.TXT, line 4: one line too many"},
  };
  for (const auto& c : cases) {
    Reader in = Reader::from_text(c.text, "F.TXT");
    in.read_ints(1);
    in.read_ints(1);
    const std::string got = stop_message([&] { in.expect_end("one line too many"); });
    EXPECT_EQ(got, *c.message ? c.message : "(no stop)") << c.text;
  }
}

TEST(Reader, ReadPastTheLastLineNamesTheMissingLine) {
  Reader in = Reader::from_text("1\r\n2\r\n", "PARAM.TXT");
  in.read_ints(1);
  in.read_ints(1);
  EXPECT_EQ(stop_message([&] { in.read_ints(1); }),
            "PARAM.TXT, line 3: the file ends before all values were read");
}

TEST(Reader, FixedWidthTextAndLines) {
  Reader in = Reader::from_text(
      "ANSC 435 Dairy Sci.\r\nA name much longer than twenty\r\n0901 6\r\n\r\nyes, 12\n",
      "PARAM.TXT");
  EXPECT_EQ(in.read_text(20), "ANSC 435 Dairy Sci. ");
  EXPECT_EQ(in.read_text(20), "A name much longer t");
  EXPECT_EQ(in.read_text(8), "0901 6  ");
  EXPECT_EQ(in.read_text(3), "   ");
  EXPECT_EQ(in.read_line(), "yes, 12");
  EXPECT_TRUE(in.at_end());
  EXPECT_EQ(stop_message([&] { in.read_line(); }),
            "PARAM.TXT, line 6: the file ends before all values were read");
}

TEST(Reader, StreamIsReadOneLineAtATime) {
  std::istringstream console("12\nnot read yet\n");
  Reader in(console, "the console");
  std::int32_t v = 0;
  in.read(v);
  EXPECT_EQ(v, 12);
  // The reader has taken line 1 only; the rest is still in the stream.
  std::string rest;
  std::getline(console, rest);
  EXPECT_EQ(rest, "not read yet");
  EXPECT_TRUE(in.at_end());
}

TEST(Reader, ConsoleReplies) {
  std::istringstream console("Y\r\n 1, 2\n3\nx\n");
  Reader in(console, "the console");
  EXPECT_EQ(in.read_line(), "Y");
  EXPECT_EQ(in.read_ints(3), (std::vector<std::int32_t>{1, 2, 3}));
  EXPECT_EQ(stop_message([&] { in.read_ints(1); }),
            "the console, line 4: expected a whole number, found 'x'");
  EXPECT_EQ(stop_message([&] { in.read_line(); }),
            "the console, line 5: the file ends before all values were read");
}

TEST(Reader, MissingFileIsNamed) {
  testing_support::TempDir dir;
  EXPECT_EQ(stop_message([&] { Reader::open((dir / "RUN.SYS").string(), "RUN.SYS"); }),
            "RUN.SYS: the file does not exist");
}

// A file larger than the reader's block: lines that straddle two blocks read whole, and a last
// line without its line end is read too.
TEST(Reader, LargeFileAcrossBlocks) {
  testing_support::TempDir dir;
  std::string text;
  const int n = 150000;  // about 2.4 MB
  for (int i = 1; i <= n; ++i)
    text += " " + std::to_string(i) + ", " + std::to_string(-3 * i) + "\r\n";
  text += "7 8";
  testing_support::write_file(dir / "BIG.SYS", text);
  Reader in = Reader::open((dir / "BIG.SYS").string(), "BIG.SYS");
  for (int i = 1; i <= n; ++i) {
    std::int32_t a = 0, b = 0;
    in.read(a, b);
    ASSERT_EQ(a, i);
    ASSERT_EQ(b, -3 * i);
  }
  std::int64_t a = 0;
  double b = 0;
  in.read(a, b);
  EXPECT_EQ(a, 7);
  EXPECT_EQ(b, 8.0);
  EXPECT_EQ(in.line_number(), n + 1);
  EXPECT_TRUE(in.at_end());
}

// The same with lines ended by CR alone: the file holds no LF at all.
TEST(Reader, LargeFileOfCrLines) {
  testing_support::TempDir dir;
  std::string text;
  const int n = 150000;
  for (int i = 1; i <= n; ++i) text += std::to_string(i) + " " + std::to_string(-i) + "\r";
  testing_support::write_file(dir / "MAC.SYS", text);
  Reader in = Reader::open((dir / "MAC.SYS").string(), "MAC.SYS");
  for (int i = 1; i <= n; ++i) {
    std::int32_t a = 0, b = 0;
    in.read(a, b);
    ASSERT_EQ(a, i);
    ASSERT_EQ(b, -i);
  }
  EXPECT_EQ(in.line_number(), n);
  EXPECT_TRUE(in.at_end());
}

}  // namespace
}  // namespace common
