// Small working directories for the matings dialogue, and the expected console and file lines
// laid out here with printf widths, independently of the program's own writers.
#pragma once

#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "tests/support/files.h"

namespace matings_test {

namespace fs = std::filesystem;

inline std::string printed(const char* layout, int a, int b = 0, int c = 0, int d = 0) {
  char text[160];
  std::snprintf(text, sizeof text, layout, a, b, c, d);
  return text;
}

// ---- Input files, in the layouts the simulator writes ------------------------------------

// RUN.SYS whose first line holds the next run's number.
inline std::string run_file(int next_run) {
  return printed(" %11d\r\n", next_run) + printed(" %11d\r\n", 40) + printed(" %11d\r\n", 120) +
         printed(" %11d %11d\r\n", 3, 4) + printed(" %11d %11d\r\n", 5, 2) +
         printed(" %11d\r\n", 9);
}

// One SIRES.SYS line, "(6I8,4F10.2)": herd (0 for an AI sire), ID, then made-up rows, genes
// and PTAs.
inline std::string sire_line(int herd, int id) {
  return printed("%8d%8d%8d%8d", herd, id, 11, herd == 0 ? 0 : 12) + printed("%8d%8d", 1, 2) +
         "    123.45      0.01     -0.02      0.03\r\n";
}

// One DAMS.SYS line, "(8I15)": a cow line, or a heifer line (nonzero sire and dam rows).
inline std::string dam_line(int herd, int id, bool heifer = false) {
  std::vector<int> fields = {herd, id + 500, id, 0, 0, 0, 0, 0};
  if (heifer) fields = {herd, id, id, 21, 33, 1, 3, 11000};
  std::string line;
  for (int v : fields) line += printed("%15d", v);
  return line + "\r\n";
}

// AI sires 900001..900003, then the yearling bulls 205 and 209 of herd 1 and 203 and 207 of
// herd 2.
inline std::string sires_file() {
  return sire_line(0, 900001) + sire_line(0, 900002) + sire_line(0, 900003) + sire_line(1, 205) +
         sire_line(1, 209) + sire_line(2, 203) + sire_line(2, 207);
}

// Herd 1 alone: cows 3, 7 and 12, then heifers 201 and 206.
inline std::string one_herd_dams() {
  return dam_line(1, 3) + dam_line(1, 7) + dam_line(1, 12) + dam_line(1, 201, true) +
         dam_line(1, 206, true);
}

// Two herds: the cows of herd 1 (3, 7) and herd 2 (1, 4), then the heifers 202 of herd 1 and
// 203 of herd 2.
inline std::string two_herd_dams() {
  return dam_line(1, 3) + dam_line(1, 7) + dam_line(2, 1) + dam_line(2, 4) +
         dam_line(1, 202, true) + dam_line(2, 203, true);
}

// ---- Expected console lines ----------------------------------------------------------------

inline std::string say(const std::string& text) {
  return " " + text + "\n";
}
// A blank line and a yes/no question.
inline std::string ask(const std::string& question) {
  return " \n" + say(question);
}
// A message followed by a free-form integer (11 columns after one blank).
inline std::string say(const std::string& text, int value) {
  return " " + text + printed(" %11d\n", value);
}
// Cow list lines "(3X,2I7)" and "(3X,2I7,9H         ,2I7)", sire list "(3X,I7)".
inline std::string cow(int id, int sire) {
  return printed("   %7d%7d\n", id, sire);
}
inline std::string cows(int id, int sire, int id2, int sire2) {
  return printed("   %7d%7d         %7d%7d\n", id, sire, id2, sire2);
}
inline std::string sire(int id) {
  return printed("   %7d\n", id);
}

inline const std::string kUpload = "DO YOU WANT TO UPLOAD PREVIOUS DATA? (Y/N)";
inline const std::string kBull = "DO YOU WANT TO SELECT A NEW BULL? (Y/N)";
inline const std::string kMating = "NEW MATING? (Y/N)";
inline const std::string kTypeYearling = "Type the ID number of the yearling bull";
inline const std::string kTypeCow = "Type the ID number of the cow";
inline const std::string kTypeSire = "Type the ID number of the sire";
inline const std::string kCounter = "Number of matings:";

// ---- Expected file lines (free form: one blank, then 11 columns per integer) --------------

inline std::string pair(int a, int b) {
  return printed(" %11d %11d\r\n", a, b);
}
inline std::string triple(int a, int b, int c) {
  return printed(" %11d %11d %11d\r\n", a, b, c);
}
inline const std::string kMatingsHeader = " Herd   Bull No.   Cow No.\r\n";

// ---- Working directories -------------------------------------------------------------------

using testing_support::TempDir;

// A fresh directory holding `files`, removed when the test is done with it.
inline TempDir make_dir(const std::map<std::string, std::string>& files) {
  TempDir dir("matings-test");
  for (const auto& [file, text] : files) testing_support::write_file(dir / file, text);
  return dir;
}

// The bytes of a file, or "<missing>".
inline std::string contents(const fs::path& path) {
  if (!fs::exists(path)) return "<missing>";
  return testing_support::read_file(path);
}

}  // namespace matings_test
