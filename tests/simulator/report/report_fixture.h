// Small fixtures for the report tests: day numbers from calendar dates (computed with the
// standard calendar, independently of the simulator's own), expected lines built from column
// tables, the lines of a written file (each must end with CR LF), and a few animal tables.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "simulator/herd/database.h"
#include "simulator/setup/context.h"
#include "tests/support/files.h"
#include "tests/support/lines.h"

namespace reporttest {

// Day number of a calendar date (day 1 = 1 January 1980).
inline int day(int y, int m, int d) {
  using namespace std::chrono;
  const sys_days date =
      year{y} / month{static_cast<unsigned>(m)} / std::chrono::day{static_cast<unsigned>(d)};
  const sys_days origin = year{1979} / December / std::chrono::day{31};
  return static_cast<int>((date - origin).count());
}

// "MM/DD/YY" of a day number.
inline std::string date_text(int n) {
  using namespace std::chrono;
  const year_month_day ymd{sys_days{year{1979} / December / std::chrono::day{31}} + days{n}};
  char text[16];
  std::snprintf(text, sizeof text, "%02u/%02u/%02d", static_cast<unsigned>(ymd.month()),
                static_cast<unsigned>(ymd.day()), static_cast<int>(ymd.year()) % 100);
  return text;
}

// An expected line built from a column table: each field's text right-justified in its
// columns (1-based, both ends included); columns that no field names hold blanks.
class Columns {
 public:
  Columns& at(int first, int last, std::string_view text) {
    EXPECT_LE(text.size(), static_cast<std::size_t>(last - first + 1)) << text;
    if (line_.size() < static_cast<std::size_t>(last)) line_.resize(last, ' ');
    line_.replace(static_cast<std::size_t>(last) - text.size(), text.size(), text);
    return *this;
  }
  // A text that starts in column `first`.
  Columns& from(int first, std::string_view text) {
    return at(first, first + static_cast<int>(text.size()) - 1, text);
  }
  const std::string& str() const { return line_; }

 private:
  std::string line_;
};

// The lines of a file whose every line must end with CR LF.
inline std::vector<std::string> crlf_lines(const std::filesystem::path& p) {
  const std::string text = testing_support::read_file(p);
  EXPECT_TRUE(text.empty() || text.ends_with("\r\n")) << p << ": a line without CR LF at its end";
  return testing_support::lines_of(text);
}

// The virtual date of the fixtures: 1 September 2016.
inline constexpr int kVdate = 13394;

// A run context: run 1 on 09/01/16, `nherds` herds.
inline setup::Context context(int nherds) {
  setup::Context ctx;
  setup::Params& p = ctx.par;
  p.course = "ANSC 435";
  p.campus = "State Univ.-Main";
  p.acyear = 2016;
  p.iyear = 1;
  p.nherds = nherds;
  p.ndpro = 20;
  p.hname = {"", "Green Acres"};
  for (int h = 2; h <= nherds; ++h) p.hname.push_back("Herd " + std::to_string(h));
  ctx.first_run = true;
  ctx.iyear = 1;
  ctx.vdate = kVdate;
  ctx.digits = {0, 9, 0, 1, 1, 6};
  return ctx;
}

// Sets the columns of animal row a that every fixture needs.
inline void animal(herd::Database& db, int a, int herd, int id, int sire, int dam) {
  db.dat(a, herd::kHerd) = herd;
  db.dat(a, herd::kId) = id;
  db.dat(a, herd::kIdCopy) = id;
  db.dat(a, herd::kSire) = sire;
  db.dat(a, herd::kDam) = dam;
  db.sim(a, herd::kDiagA) = 1.0;
  if (a > db.nanim) db.nanim = a;
}

// The pedigree used by the genetic, young-stock and sires tests:
//   1 AI sire 900001 (herd 0)          2 AI sire 900002 (herd 0)
//   3 cow 12 of herd 2, base           4 bull 901001 of herd 2, by 1 out of 3
//   5 cow 5 of herd 1, base            6 cow 104 of herd 1, by 2 out of 5
//   7 cow 201 of herd 1, by 4 out of 6 8 cow 202 of herd 1, by 4 out of 6 (full sister of 7)
//   9 cow 301 of herd 1, by 1 out of 7
inline herd::Database pedigree() {
  herd::Database db;
  animal(db, 1, 0, 900001, 0, 0);
  animal(db, 2, 0, 900002, 0, 0);
  animal(db, 3, 2, 12, 0, 0);
  animal(db, 4, 2, 901001, 1, 3);
  animal(db, 5, 1, 5, 0, 0);
  animal(db, 6, 1, 104, 2, 5);
  animal(db, 7, 1, 201, 4, 6);
  animal(db, 8, 1, 202, 4, 6);
  animal(db, 9, 1, 301, 1, 7);
  db.nanim0 = db.nanim;
  return db;
}

}  // namespace reporttest
