// The one CSV field reader and text writer: what spreadsheets write is read back field by field,
// and what is written is read back the same, with text that a spreadsheet would take for a
// formula kept as text.
#include "common/csv.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Fields = std::vector<std::string>;

TEST(Csv, FieldsOfALine) {
  const struct {
    const char* what;
    std::string line;
    char separator;
    Fields fields;
  } cases[] = {
      {"plain", "ann,Ann Smith", ',', {"ann", "Ann Smith"}},
      {"empty line", "", ',', {""}},
      {"empty fields", ",,", ',', {"", "", ""}},
      {"blanks around", "  ann \t, Ann ", ',', {"ann", "Ann"}},
      {"quoted separator", "ann,\"Smith, Ann\"", ',', {"ann", "Smith, Ann"}},
      {"doubled quote", "\"say \"\"hi\"\"\",x", ',', {"say \"hi\"", "x"}},
      {"quoted number", " \"900002\" ", ',', {"900002"}},
      {"semicolons keep a decimal comma", "7;900002;12,5", ';', {"7", "900002", "12,5"}},
      {"tabs", " 7 \t\"900002\"", '\t', {"7", "900002"}},
      {"unclosed quote runs to the end", "\"a,b", ',', {"a,b"}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(common::csv_fields(c.line, c.separator), c.fields) << c.what;
}

TEST(Csv, TextFields) {
  using common::CsvQuotes;
  const struct {
    std::string text;
    CsvQuotes quotes;
    std::string field;
  } cases[] = {
      {"ann", CsvQuotes::kWhenNeeded, "ann"},
      {"ann", CsvQuotes::kAlways, "\"ann\""},
      {"", CsvQuotes::kAlways, "\"\""},
      {"Smith, Ann", CsvQuotes::kWhenNeeded, "\"Smith, Ann\""},
      {"say \"hi\"", CsvQuotes::kWhenNeeded, "\"say \"\"hi\"\"\""},
      {"two\nlines", CsvQuotes::kWhenNeeded, "\"two\nlines\""},
      // Formulas stay text: a leading apostrophe, which spreadsheets do not show.
      {"=1+2", CsvQuotes::kWhenNeeded, "'=1+2"},
      {"+1", CsvQuotes::kWhenNeeded, "'+1"},
      {"-ben", CsvQuotes::kAlways, "\"'-ben\""},
      {"@SUM(A1)", CsvQuotes::kWhenNeeded, "'@SUM(A1)"},
      {"\tx", CsvQuotes::kWhenNeeded, "'\tx"},
      {"\rx", CsvQuotes::kWhenNeeded, "\"'\rx\""},
      {"a=b", CsvQuotes::kWhenNeeded, "a=b"},
  };
  for (const auto& c : cases) EXPECT_EQ(common::csv_text(c.text, c.quotes), c.field) << c.text;
}

// Written and read back: the same text (after the formula guard's apostrophe).
TEST(Csv, TextReadsBack) {
  for (const std::string text : {"Smith, Ann", "say \"hi\", twice", "plain", ""}) {
    const std::string line = common::csv_text(text) + "," + common::csv_text(text);
    EXPECT_EQ(common::csv_fields(line), Fields({text, text})) << text;
  }
}

}  // namespace
