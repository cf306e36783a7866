// The run parameters: what an instructor sets up for a class, read from PARAM.TXT at the start of
// every run and written back at its end with the run counter advanced.
//
// The file gives every quantity in the units a breeder uses (kg of milk, percent of fat and
// protein, SC score); inside a run fat %, protein % and SC are held in hundredths, so their
// means and effects are multiplied by 100 and their (co)variances by 100 or 10,000 after
// reading, and divided back before writing. The values a run cannot work with (class sizes
// beyond the tables, a degenerate random stream, a survival curve that never falls, covariance
// matrices that are no covariance matrices) are refused here, before anything is written.
#include "simulator/setup/params.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/errors.h"
#include "common/format.h"
#include "common/freeform.h"
#include "simulator/random/random.h"
#include "simulator/setup/calendar.h"
#include "simulator/setup/limits.h"
#include "simulator/setup/traits.h"

namespace setup {

namespace {

const char* const kFile = "PARAM.TXT";

// Eigenvalues of a correlation matrix below this are taken as rounding of a zero eigenvalue:
// two-decimal parameters of perfectly correlated traits are still accepted.
constexpr double kPsdTolerance = 1e-9;

const char* const kTraitNames[kTraits + 1] = {"", "milk", "fat %", "protein %", "SC"};

// Base means of fat % and protein % are percentages of the milk, above 0 and at most this.
constexpr double kMaxPercentMean = 20.0;

// Base AI sires carry IDs 900001 on, promoted bulls 901001 on (run 2): the two stay apart.
constexpr int kMaxBaseSires = 1000;

// The factor that takes element (i, j) of a covariance matrix into hundredths: traits 2 to 4
// are held x 100, so a covariance with milk is x 100 and one between two of them x 10,000.
double matrix_scale(int i, int j) {
  const int scaled = (i > 1 ? 1 : 0) + (j > 1 ? 1 : 0);
  return scaled == 0 ? 1.0 : scaled == 1 ? 100.0 : 10000.0;
}

// Multiplies (or, with `undo`, divides) every value of traits 2 to 4 by its unit factor.
void scale_units(Params& p, bool undo) {
  auto apply = [undo](double& x, double f) {
    if (f == 1.0) return;
    if (undo) {
      x /= f;
    } else {
      x *= f;
    }
  };
  for (int t = kFat; t <= kTraits; ++t) {
    apply(p.bmean[t], 100.0);
    apply(p.inbdep[t], 100.0);
    apply(p.emk[1][t], 100.0);
    apply(p.emk[2][t], 100.0);
  }
  for (rnd::Mat4* m : {&p.vg, &p.vpc, &p.vph, &p.vth, &p.vtc})
    for (int i = 1; i <= kTraits; ++i)
      for (int j = 1; j <= kTraits; ++j) apply((*m)[i][j], matrix_scale(i, j));
}

// A real as its shortest decimal, for messages.
std::string shortest(double v) {
  char text[64];
  const double a = std::abs(v);
  const bool fixed = a == 0.0 || (a >= 1e-6 && a < 1e15);
  const auto r = fixed ? std::to_chars(text, text + sizeof text, v, std::chars_format::fixed)
                       : std::to_chars(text, text + sizeof text, v);
  return std::string(text, r.ptr);
}

std::string lines_text(long first, long last) {
  if (first == last) return std::string(kFile) + ", line " + std::to_string(first);
  return std::string(kFile) + ", lines " + std::to_string(first) + "-" + std::to_string(last);
}

// Eigenvalues of a symmetric n x n matrix (n <= kTraits) by cyclic Jacobi rotations.
std::array<double, kTraits> eigenvalues(std::array<std::array<double, kTraits>, kTraits> a, int n) {
  for (int sweep = 0; sweep < 100; ++sweep) {
    double off = 0.0;
    for (int p = 0; p < n; ++p)
      for (int q = p + 1; q < n; ++q) off += a[p][q] * a[p][q];
    if (off < 1e-30) break;
    for (int p = 0; p < n; ++p) {
      for (int q = p + 1; q < n; ++q) {
        if (a[p][q] == 0.0) continue;
        const double theta = (a[q][q] - a[p][p]) / (2.0 * a[p][q]);
        const double t =
            (theta >= 0 ? 1.0 : -1.0) / (std::abs(theta) + std::sqrt(theta * theta + 1.0));
        const double c = 1.0 / std::sqrt(t * t + 1.0);
        const double s = t * c;
        for (int k = 0; k < n; ++k) {  // columns p and q
          const double akp = a[k][p], akq = a[k][q];
          a[k][p] = c * akp - s * akq;
          a[k][q] = s * akp + c * akq;
        }
        for (int k = 0; k < n; ++k) {  // rows p and q
          const double apk = a[p][k], aqk = a[q][k];
          a[p][k] = c * apk - s * aqk;
          a[q][k] = s * apk + c * aqk;
        }
      }
    }
  }
  std::array<double, kTraits> ev{};
  for (int k = 0; k < n; ++k) ev[k] = a[k][k];
  return ev;
}

struct MatrixLines {
  const char* name;  // as a message names it: "the additive genetic matrix"
  rnd::Mat4 Params::*matrix;
  bool variances_needed;  // the genetic evaluation divides by the variances
  long first = 0, last = 0;
  std::array<long, 5> row_line{};  // the line where row i ended, [1..4]
};

// Refuses a matrix whose upper triangle differs from its lower one. Only the lower triangle is
// used, so a difference is almost surely a typing error in one of the two entries.
void check_symmetry(const Params& p, const MatrixLines& m) {
  const rnd::Mat4& v = p.*(m.matrix);
  for (int i = 2; i <= kTraits; ++i)
    for (int j = 1; j < i; ++j) {
      if (v[i][j] == v[j][i]) continue;
      const long upper = m.row_line[j], lower = m.row_line[i];
      common::stop(std::string(kFile) + ", lines " + std::to_string(upper) + " and " +
                   std::to_string(lower) + ": " + m.name + " is not symmetric: row " +
                   std::to_string(j) + ", column " + std::to_string(i) + " holds " +
                   shortest(v[j][i]) + " (line " + std::to_string(upper) + ") but row " +
                   std::to_string(i) + ", column " + std::to_string(j) + " holds " +
                   shortest(v[i][j]) + " (line " + std::to_string(lower) +
                   "); the two must be equal");
    }
}

// The probability that a pair (age class, leaving class) drawn for a female of the base herd is
// kept: the age class r is drawn with probability S(r) / N (r = 0..12), the leaving class s
// with P(s = j) = (S(j) - S(j + 1)) / S(r); a pair with s = r + 1 is drawn again, and one with
// s = r is kept only when a fresh leaving class from class 0 is not 0 (probability S(1)).
double kept_life_draw(double wrho, double wlam) {
  std::array<double, rnd::kOldestClass + 3> surv{};
  for (int i = 0; i < static_cast<int>(surv.size()); ++i)
    surv[static_cast<std::size_t>(i)] = rnd::survival(wrho, wlam, i);
  double total = 0.0;
  for (int r = 0; r <= rnd::kOldestClass; ++r) total += surv[static_cast<std::size_t>(r)];
  double redrawn = 0.0;
  for (std::size_t r = 0; r <= rnd::kOldestClass; ++r) {
    if (surv[r] == 0.0) continue;
    const double next_class = (surv[r + 1] - surv[r + 2]) / surv[r];
    const double same_class = (surv[r] - surv[r + 1]) / surv[r];
    redrawn += surv[r] / total * (next_class + same_class * (1.0 - surv[1]));
  }
  return 1.0 - redrawn;
}

// Refuses Weibull parameters for which no productive life would be drawn: every pair drawn
// for a base female would be drawn again, or the leaving class would not be reached within the
// classes surv1 walks, even by the smallest uniform of the stream.
void check_productive_life(const Params& p, const std::string& lines) {
  const std::string curve = lines +
                            ": with the Weibull scale of productive life = " + shortest(p.wlam) +
                            " and its shape = " + shortest(p.wrho) + " ";
  const double tail = rnd::survival(p.wrho, p.wlam, rnd::kLastLeavingClass);
  const double floor = rnd::kSmallestUniform * rnd::survival(p.wrho, p.wlam, rnd::kOldestClass);
  if (!(tail <= floor))
    common::stop(curve + "the productive-life curve falls too slowly: lives would run beyond " +
                 std::to_string(rnd::kLastLeavingClass) +
                 " years, so no productive life would be drawn");
  const double kept = kept_life_draw(p.wrho, p.wlam);
  if (!(kept >= kMinKeptLifeDraw))
    common::stop(curve +
                 "almost every female would leave the herd in her first productive "
                 "year: a productive life of the base herd would be kept with probability " +
                 shortest(kept) + ", below " + shortest(kMinKeptLifeDraw) +
                 ", so no productive life would be drawn");
}

// Refuses a matrix (lower triangle as read, in hundredths) that is no covariance matrix.
void check_matrix(const Params& p, const MatrixLines& m) {
  const rnd::Mat4& v = p.*(m.matrix);
  const std::string where = lines_text(m.first, m.last) + ": " + m.name;
  for (int i = 1; i <= kTraits; ++i) {
    if (v[i][i] < 0.0 || std::isnan(v[i][i]))
      common::stop(where + " is not positive semi-definite: the variance of " + kTraitNames[i] +
                   " is negative");
    if (m.variances_needed && v[i][i] == 0.0)
      common::stop(where + " has a variance of 0 for " + kTraitNames[i] +
                   "; every variance of the additive genetic and the temporary environment "
                   "matrices must be above 0 because the genetic evaluation divides by them");
  }
  // The correlation matrix of the traits that vary; a trait without variance must not covary.
  int kept[kTraits];
  int n = 0;
  for (int i = 1; i <= kTraits; ++i) {
    if (v[i][i] > 0.0) {
      kept[n++] = i;
      continue;
    }
    for (int j = 1; j <= kTraits; ++j) {
      const double c = i > j ? v[i][j] : v[j][i];
      if (j != i && c != 0.0)
        common::stop(where + " is not positive semi-definite: " + kTraitNames[i] +
                     " has a variance of 0 but a covariance with " + kTraitNames[j]);
    }
  }
  std::array<std::array<double, kTraits>, kTraits> r{};
  for (int a = 0; a < n; ++a)
    for (int b = 0; b < n; ++b) {
      const int i = kept[a], j = kept[b];
      const double c = i >= j ? v[i][j] : v[j][i];
      r[a][b] = a == b ? 1.0 : c / std::sqrt(v[i][i] * v[j][j]);
    }
  const std::array<double, kTraits> ev = eigenvalues(r, n);
  for (int k = 0; k < n; ++k)
    if (!(ev[k] >= -kPsdTolerance)) common::stop(where + " is not positive semi-definite");
}

// The end of a run writes PARAM.TXT back, some values in fixed columns: the academic year in 4,
// nsire0 and ndpro in 10 each, and the means, the matrices, the depressions and the marker
// lines with two decimals in 20 each. A value its columns cannot hold would be written as
// asterisks, and the next run would stop on the file the last one wrote: it is refused here,
// naming the line it belongs to. `p` is as read, in the file's units.
void check_rewrite_widths(const Params& p) {
  static const common::Format kReal("(F20.2)");
  static const common::Format kYear("(I4)");
  static const common::Format kInt("(I10)");
  auto check = [](long line, const common::Format& layout, common::Value v, const std::string& text,
                  const char* columns) {
    if (layout({v}).find('*') != std::string::npos)
      common::stop_in_file(
          kFile, line,
          "the value " + text + " cannot be written back at the end of the run in its " + columns);
  };
  auto reals = [&check](long line, std::initializer_list<double> values) {
    for (double v : values) check(line, kReal, v, shortest(v), "20 columns with two decimals");
  };
  check(3, kYear, std::int64_t{p.acyear}, std::to_string(p.acyear), "4 columns");
  for (int v : {p.nsire0, p.ndpro})
    check(30, kInt, std::int64_t{v}, std::to_string(v), "10 columns");
  reals(7, {p.bmean[1], p.bmean[2], p.bmean[3], p.bmean[4]});
  long line = 8;
  for (const rnd::Mat4* m : {&p.vg, &p.vpc, &p.vph, &p.vth, &p.vtc})
    for (int i = 1; i <= kTraits; ++i, ++line)
      reals(line, {(*m)[i][1], (*m)[i][2], (*m)[i][3], (*m)[i][4]});
  reals(28, {p.inbdep[1], p.inbdep[2], p.inbdep[3], p.inbdep[4]});
  reals(36, {p.fkcn, p.emk[1][1], p.emk[1][2], p.emk[1][3], p.emk[1][4]});
  reals(37, {p.fblg, p.emk[2][1], p.emk[2][2], p.emk[2][3], p.emk[2][4]});
}

// A seed from which the generator would reach state 0 and give nothing but zeros.
bool degenerate_seed(double seed) {
  if (!(seed > 0.0) || !std::isfinite(seed)) return true;
  double s = seed;
  rnd::unif(s);
  return s == 0.0;
}

// Where the read in progress belongs in the layout of PARAM.TXT. Every read of the layout takes
// one line, but a line with too few values lets its read continue on the next line and shifts
// every later read; a stop after such a shift names the line where the values belong, so that
// the line at fault can be found.
struct LayoutLine {
  long line = 0;   // where the values belong
  long start = 0;  // where their read began
  std::string what;
};

bool is_digit(char c) {
  return c >= '0' && c <= '9';
}

// A number written with a decimal comma: digits, one comma, digits ("0,06", "-1,5").
bool comma_split_number(std::string_view word) {
  if (!word.empty() && (word[0] == '-' || word[0] == '+')) word.remove_prefix(1);
  const std::size_t comma = word.find(',');
  if (comma == std::string_view::npos || comma == 0 || comma + 1 == word.size()) return false;
  for (std::size_t k = 0; k < word.size(); ++k)
    if (k != comma && !is_digit(word[k])) return false;
  return true;
}

// A comma separates two values, so "0,06" is read as 0 and 6. When such a number stands on a
// line that leaves values unused, the comma was almost surely meant as a decimal point and the
// value read is wrong: the run stops rather than go on with it (and write it back).
void refuse_decimal_comma(const common::Reader& r, const LayoutLine& layout) {
  auto blank = [](char c) { return c == ' ' || c == '\t' || c == ','; };
  const std::string_view rest = r.unread_text();
  if (std::all_of(rest.begin(), rest.end(), blank)) return;
  const std::string_view line = r.current_line();
  std::size_t k = 0;
  while (k < line.size()) {
    while (k < line.size() && (line[k] == ' ' || line[k] == '\t')) ++k;
    std::size_t end = k;
    while (end < line.size() && line[end] != ' ' && line[end] != '\t') ++end;
    std::string_view word = line.substr(k, end - k);
    while (!word.empty() && word.front() == ',') word.remove_prefix(1);
    while (!word.empty() && word.back() == ',') word.remove_suffix(1);
    if (comma_split_number(word)) {
      const std::size_t comma = word.find(',');
      common::stop_in_file(
          kFile, r.line_number(),
          layout.what + ": '" + std::string(word) + "' is read as the two values " +
              std::string(word.substr(0, comma)) + " and " + std::string(word.substr(comma + 1)) +
              ", and the line has values left unused; decimals are written with a point, since "
              "a comma separates two values");
    }
    k = end;
  }
}

// What each of lines 1 to 37 holds, for the search of a deleted line: a text (anything), the
// date, or a count of numbers.
constexpr int kText = -1;
constexpr int kDate = -2;
constexpr int kLayoutLines = 37;
constexpr int kLayoutShape[kLayoutLines + 1] = {0, kText, kText, 1, 1, 1, kDate, 4, 4, 4, 4, 4, 4,
                                                4, 4,     4,     4, 4, 4, 4,     4, 4, 4, 4, 4, 4,
                                                4, 4,     4,     1, 2, 2, 3,     1, 1, 1, 5, 5};

// The shape of one line of the file: the date, the count of numbers it begins with, or text.
int line_shape(std::string_view line) {
  if (line.size() >= 8 && !is_digit(line[2]) && !is_digit(line[5])) {
    bool date = true;
    for (int k : {0, 1, 3, 4, 6, 7}) date = date && (is_digit(line[k]) || line[k] == ' ');
    if (date && line.find_first_not_of(' ', 8) == std::string_view::npos) return kDate;
  }
  int count = 0;
  std::size_t k = 0;
  for (;;) {
    while (k < line.size() && (line[k] == ' ' || line[k] == '\t' || line[k] == ',')) ++k;
    if (k == line.size()) break;
    std::size_t end = k;
    while (end < line.size() && line[end] != ' ' && line[end] != '\t' && line[end] != ',') ++end;
    double v = 0;
    std::string_view word = line.substr(k, end - k);
    if (word.size() > 1 && word[0] == '+') word.remove_prefix(1);
    const auto r = std::from_chars(word.data(), word.data() + word.size(), v);
    if (r.ec != std::errc() || r.ptr != word.data() + word.size()) break;
    ++count;
    k = end;
  }
  return count == 0 ? kText : count;
}

bool fits(int shape, int expected, bool exact) {
  if (expected == kText) return true;
  if (exact || expected == kDate || shape < 0) return shape == expected;
  return shape >= expected;
}

// The lines 1 to 37 of the file at `path`, as their shapes; [0] unused.
std::vector<int> file_shapes(const std::string& path) {
  std::vector<int> shapes(1, 0);
  std::ifstream in(path, std::ios::binary);
  std::string line;
  while (static_cast<int>(shapes.size()) <= kLayoutLines && std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (shapes.size() == 1 && line.starts_with("\xEF\xBB\xBF")) line.erase(0, 3);
    shapes.push_back(line_shape(line));
  }
  return shapes;
}

// After a stop: when lines 1 to 37 of the file match the layout only if one line is taken as
// missing, that is the fault to report, rather than what the lines after it made of the reads.
// Returns the first and last line at which the deleted line may have stood (0, 0 when the file
// does not show one).
std::pair<int, int> missing_line(const std::string& path) {
  const std::vector<int> shape = file_shapes(path);
  const int lines = static_cast<int>(shape.size()) - 1;
  if (lines < kLayoutLines - 1) return {0, 0};
  // The file as it is must not fit: a line whose shape differs from its place in the layout.
  bool fits_as_is = true;
  for (int j = 1; j <= lines && j <= kLayoutLines; ++j)
    fits_as_is = fits_as_is && fits(shape[j], kLayoutShape[j], false);
  if (fits_as_is) return {0, 0};
  // Line k deleted: lines before k hold what their places hold, each line from k on what the
  // place after it holds (as a run writes them: no values beyond those read).
  int first = 0, last = 0;
  for (int k = 1; k <= kLayoutLines; ++k) {
    bool fit = true;
    for (int j = 1; j < k && fit; ++j) fit = fits(shape[j], kLayoutShape[j], true);
    for (int j = k; j < kLayoutLines && fit; ++j) fit = fits(shape[j], kLayoutShape[j + 1], true);
    if (!fit) continue;
    if (first == 0) first = k;
    last = k;
  }
  return {first, last};
}

// What line `line` of the layout holds, in the words of the reports and the manual.
std::string line_meaning(int line, const MatrixLines (&matrices)[5]) {
  static const char* const kMeaning[kLayoutLines + 1] = {
      "",
      "the course text",
      "the campus text",
      "the academic year",
      "the seed",
      "the run counter",
      "the date MM/DD/YY",
      "the base means",
      "",
      "",
      "",
      "",
      "",
      "",
      "",
      "",
      "",
      "",
      "",
      "",
      "",
      "",
      "",
      "",
      "",
      "",
      "",
      "",
      "the inbreeding depressions",
      "the number of herds",
      "the number of AI sires and the daughters with records that mark a sire",
      "the number of females per herd and of young females",
      "the conception rates",
      "the calf death rate",
      "the Weibull scale of productive life",
      "the Weibull shape of productive life",
      "the allele frequency and effects of gene 1 (KCN)",
      "the allele frequency and effects of gene 2 (BLG)"};
  if (line >= 8 && line <= 27)
    return "row " + std::to_string((line - 8) % 4 + 1) + " of " + matrices[(line - 8) / 4].name;
  if (line >= 1 && line <= kLayoutLines) return kMeaning[line];
  return "the name of herd " + std::to_string(line - kLayoutLines);
}

// Reads lines 1 to 37 + nherds of the layout, with the checks that need the line at hand.
void read_lines(common::Reader& r, Params& p, MatrixLines (&matrices)[5], LayoutLine& layout,
                bool finished_class) {
  auto stop_here = [&r](const std::string& what) {
    common::stop_in_file(kFile, r.line_number(), what);
  };
  auto at = [&](long line) {
    layout = {line, r.line_number() + 1, line_meaning(static_cast<int>(line), matrices)};
  };
  // One line of numbers, with its decimal commas refused.
  auto read = [&](auto&... values) {
    r.read(values...);
    refuse_decimal_comma(r, layout);
  };

  at(1);
  p.course = r.read_text(20);
  at(2);
  p.campus = r.read_text(20);
  at(3);
  read(p.acyear);
  if (p.acyear < kFirstAcademicYear || p.acyear > kLastRunYear)
    stop_here("the academic year " + std::to_string(p.acyear) + " must be from " +
              std::to_string(kFirstAcademicYear) + " to " + std::to_string(kLastRunYear) +
              ": dates count from 1 January 1980, the oldest females of the base herd are born "
              "16 years before it, and the reports print two-digit years");
  const long acyear_line = r.line_number();
  at(4);
  read(p.seed0);
  if (!(p.seed0 >= 1.0 && p.seed0 == std::floor(p.seed0)))
    stop_here("the seed " + shortest(p.seed0) +
              " must be a whole number above 0 (1, 2, 3, ...); each run uses the seed plus its "
              "run number");
  const long seed0_line = r.line_number();
  at(5);
  read(p.iyear);
  if (p.iyear < 1) stop_here("the run counter " + std::to_string(p.iyear) + " must be 1 or more");
  if (p.iyear > kLastRunYear - p.acyear + 1 + (finished_class ? 1 : 0))
    common::stop(lines_text(acyear_line, r.line_number()) + ": run " + std::to_string(p.iyear) +
                 " of a class of the academic year " + std::to_string(p.acyear) +
                 " would fall in the year " + std::to_string(p.acyear + p.iyear - 1) +
                 ", after the calendar's last year " + std::to_string(kLastRunYear));
  p.seed = p.seed0 + p.iyear;
  if (degenerate_seed(p.seed))
    common::stop(lines_text(seed0_line, r.line_number()) + ": the seed plus the run counter, " +
                 shortest(p.seed) +
                 ", would make the random stream degenerate; it must not be a multiple of "
                 "2147483648");

  // Line 6: MM?DD?YY as eight one-character fields; a blank digit is 0, separators are skipped.
  at(6);
  const std::string date = r.read_text(8);
  for (int k = 1; k <= 8; ++k) {
    p.line6[k] = 0;
    if (k == 3 || k == 6) continue;
    const char c = date[k - 1];
    if (c == ' ') continue;
    if (c < '0' || c > '9')
      stop_here("expected a digit in column " + std::to_string(k) +
                " of the date MM/DD/YY, found '" + common::printable(std::string(1, c)) + "'");
    p.line6[k] = c - '0';
  }
  const int month = p.month();
  const int day = p.day();
  if (month < 1 || month > 12)
    stop_here("the month " + std::to_string(month) + " of the date " + common::printable(date) +
              " must be from 1 to 12");
  // February 29 is a day of the date: in a year that is not a leap year it becomes March 1.
  static constexpr int kLongestMonth[13] = {0, 31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (day < 1 || day > kLongestMonth[month])
    stop_here("the day " + std::to_string(day) + " of the date " + common::printable(date) +
              " does not exist in month " + std::to_string(month) + " (days 1 to " +
              std::to_string(kLongestMonth[month]) + ")");

  at(7);
  read(p.bmean[1], p.bmean[2], p.bmean[3], p.bmean[4]);
  for (int t : {kFat, kProtein}) {
    if (!(p.bmean[t] > 0.0 && p.bmean[t] <= kMaxPercentMean))
      stop_here("the base mean of " + std::string(kTraitNames[t]) + " = " + shortest(p.bmean[t]) +
                " must be above 0 and at most " + shortest(kMaxPercentMean) +
                " (a percentage; decimals are written with a point, since a comma separates "
                "two values)");
  }
  long line = 8;
  for (MatrixLines& m : matrices) {
    rnd::Mat4& v = p.*(m.matrix);
    m.first = r.line_number() + 1;
    for (int i = 1; i <= kTraits; ++i) {
      at(line++);
      read(v[i][1], v[i][2], v[i][3], v[i][4]);
      m.row_line[i] = r.line_number();
    }
    m.last = r.line_number();
    check_symmetry(p, m);
  }
  at(28);
  read(p.inbdep[1], p.inbdep[2], p.inbdep[3], p.inbdep[4]);

  at(29);
  read(p.nherds);
  if (p.nherds < 1 || p.nherds > kMaxHerds)
    stop_here("the number of herds " + std::to_string(p.nherds) + " must be from 1 to " +
              std::to_string(kMaxHerds));
  at(30);
  read(p.nsire0, p.ndpro);
  if (p.nsire0 < 1 || p.nsire0 > kMaxBaseSires)
    stop_here("the number of AI sires " + std::to_string(p.nsire0) + " must be from 1 to " +
              std::to_string(kMaxBaseSires) +
              ", so that their IDs 900001 on stay below those of promoted bulls, 901001 on");
  at(31);
  read(p.ncowh, p.nheifh);
  if (p.ncowh < 1 || p.ncowh > kMaxCowsPerHerd)
    stop_here("the number of females per herd " + std::to_string(p.ncowh) + " must be from 1 to " +
              std::to_string(kMaxCowsPerHerd));
  if (p.nheifh < 0)
    stop_here("the number of young females " + std::to_string(p.nheifh) + " must not be negative");
  // At most half of the females are young daughters of the others.
  if (static_cast<double>(p.nheifh) > 0.5 * p.ncowh) {
    p.nheifh = static_cast<int>(0.5 * p.ncowh) - 1;
    if (p.nheifh < 0)
      stop_here(
          "with 1 female per herd there is no room for young females; their number must be 0");
  }
  // A probability or an allele frequency lies from 0 to 1.
  auto check_probability = [&](const char* what, double x) {
    if (!(x >= 0.0 && x <= 1.0))
      stop_here(std::string(what) + " = " + shortest(x) + " must be from 0 to 1");
  };
  at(32);
  read(p.cr1, p.cr2, p.cr3);
  check_probability("the conception rate at the first service", p.cr1);
  check_probability("the conception rate at the second service", p.cr2);
  check_probability("the conception rate at the third service", p.cr3);
  at(33);
  read(p.cmort);
  check_probability("the probability that a calf dies", p.cmort);
  at(34);
  read(p.wlam);
  if (!(p.wlam > 0.0))
    stop_here("the Weibull scale of productive life " + shortest(p.wlam) +
              " must be above 0, or productive lives never end");
  const long wlam_line = r.line_number();
  at(35);
  read(p.wrho);
  if (!(p.wrho > 0.0))
    stop_here("the Weibull shape of productive life " + shortest(p.wrho) +
              " must be above 0, or productive lives never end");
  check_productive_life(p, lines_text(wlam_line, r.line_number()));
  at(36);
  read(p.fkcn, p.emk[1][1], p.emk[1][2], p.emk[1][3], p.emk[1][4]);
  check_probability("the allele frequency of gene 1 (KCN)", p.fkcn);
  at(37);
  read(p.fblg, p.emk[2][1], p.emk[2][2], p.emk[2][3], p.emk[2][4]);
  check_probability("the allele frequency of gene 2 (BLG)", p.fblg);
  p.hname.assign(1, std::string());
  for (int h = 1; h <= p.nherds; ++h) {
    at(kLayoutLines + h);
    p.hname.push_back(r.read_text(20));
  }
}

}  // namespace

Params read_params(const std::string& path, bool finished_class) {
  common::Reader r = common::Reader::open(path, kFile);
  Params p;
  MatrixLines matrices[] = {
      {"the additive genetic matrix", &Params::vg, true},
      {"the permanent cow environment matrix", &Params::vpc, false},
      {"the herd effect matrix", &Params::vph, false},
      {"the herd-year effect matrix", &Params::vth, false},
      {"the temporary environment matrix", &Params::vtc, true},
  };
  LayoutLine layout;
  try {
    read_lines(r, p, matrices, layout, finished_class);
    check_rewrite_widths(p);
    scale_units(p, false);
    for (const MatrixLines& m : matrices) check_matrix(p, m);
  } catch (const common::Stop& e) {
    // A deleted line shifts every line after it: report the missing line, not what the lines
    // after it made of the reads.
    const auto [first, last] = missing_line(path);
    if (first == last && first > 0)
      common::stop(lines_text(first, last) + ": the line of " + line_meaning(first, matrices) +
                   " is missing (deleted?): every line from line " + std::to_string(first) +
                   " on holds what belongs one line further down");
    if (first > 0)
      common::stop(lines_text(first, last) +
                   ": a line is missing among these lines (deleted?): every line after it holds "
                   "what belongs one line further down; line " +
                   std::to_string(last) + " should hold " + line_meaning(last, matrices));
    if (layout.start == layout.line) throw;
    common::stop(std::string(e.what()) + " (the place of " + layout.what + " is line " +
                 std::to_string(layout.line) +
                 ": the lines before do not match the layout of PARAM.TXT; a value may be "
                 "missing there)");
  }

  const double total = p.vg[1][1] + p.vpc[1][1] + p.vtc[1][1];
  p.h2milk = p.vg[1][1] / total;
  p.repmilk = 1.0 - p.vtc[1][1] / total;
  return p;
}

std::string params_text(const Params& params, int next_iyear, const std::array<int, 6>& digits) {
  static const common::Format kText("(A20)");
  static const common::Format kYear("(I4)");
  static const common::Format kDate("(2I1,1H/,2I1,1H/,2I1)");
  static const common::Format kFour("(4F20.2)");
  static const common::Format kTwoInts("(2I10)");
  static const common::Format kFive("(5F20.2)");

  Params p = params;
  scale_units(p, true);

  std::string out;
  auto line = [&out](const std::string& text) {
    out += text;
    out += "\r\n";
  };
  auto four = [&](const rnd::Vec4& x) { line(kFour({x[1], x[2], x[3], x[4]})); };
  auto i64 = [](int v) { return std::int64_t{v}; };

  // Texts are written as read: left-justified in exactly 20 columns.
  auto text20 = [&](const std::string& text) {
    std::string t = text.substr(0, 20);
    t.resize(20, ' ');
    line(kText({std::string_view(t)}));
  };
  text20(p.course);
  text20(p.campus);
  line(kYear({i64(p.acyear)}));
  line(common::FreeLine().add(p.seed0).str());
  line(common::FreeLine().add(std::int32_t{next_iyear}).str());
  line(kDate({i64(digits[0]), i64(digits[1]), i64(digits[2]), i64(digits[3]), i64(digits[4]),
              i64(digits[5])}));
  four(p.bmean);
  for (const rnd::Mat4* m : {&p.vg, &p.vpc, &p.vph, &p.vth, &p.vtc})
    for (int i = 1; i <= kTraits; ++i) four((*m)[i]);
  four(p.inbdep);
  line(common::FreeLine().add(std::int32_t{p.nherds}).str());
  line(kTwoInts({i64(p.nsire0), i64(p.ndpro)}));
  line(common::FreeLine().add(std::int32_t{p.ncowh}).add(std::int32_t{p.nheifh}).str());
  line(common::FreeLine().add(p.cr1).add(p.cr2).add(p.cr3).str());
  line(common::FreeLine().add(p.cmort).str());
  line(common::FreeLine().add(p.wlam).str());
  line(common::FreeLine().add(p.wrho).str());
  line(kFive({p.fkcn, p.emk[1][1], p.emk[1][2], p.emk[1][3], p.emk[1][4]}));
  line(kFive({p.fblg, p.emk[2][1], p.emk[2][2], p.emk[2][3], p.emk[2][4]}));
  for (int h = 1; h <= p.nherds; ++h)
    text20(static_cast<std::size_t>(h) < p.hname.size() ? p.hname[h] : std::string());
  return out;
}

}  // namespace setup
