// The run parameters: what an instructor sets up for a class, read from PARAM.TXT at the start of
// every run and written back at its end with the run counter advanced.
//
// The file gives every quantity in the units a breeder uses (kg of milk, percent of fat and
// protein, SC score); inside a run fat %, protein % and SC are held in hundredths, so their
// means and effects are multiplied by 100 and their (co)variances by 100 or 10,000 after
// reading, and divided back before writing. The values a run cannot work with (class sizes
// beyond the tables, a degenerate random stream, a survival curve that never falls, covariance
// matrices that are no covariance matrices) are refused here, before anything is written.
//
// The layout of the file is declared once, as a table of its lines (layout_of): what each line
// holds in the words of the manual, its values with their units and the ranges a run can work
// with, and how the end of the run writes it back. Reading, the range checks, the unit scaling,
// the check that every value fits its columns, the search for a deleted line and the rewrite all
// follow from that table; the reading itself goes through it in named steps (read_lines), each
// adding the checks that join several lines.
#include "simulator/setup/params.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "common/errors.h"
#include "common/file_names.h"
#include "common/format.h"
#include "common/freeform.h"
#include "simulator/random/random.h"
#include "simulator/setup/calendar.h"
#include "simulator/setup/limits.h"
#include "simulator/setup/traits.h"

namespace setup {

namespace {

// Eigenvalues of a correlation matrix below this are taken as rounding of a zero eigenvalue:
// two-decimal parameters of perfectly correlated traits are still accepted.
constexpr double kPsdTolerance = 1e-9;

const char* const kTraitNames[kTraits + 1] = {"", "milk", "fat %", "protein %", "SC"};

// Base means of fat % and protein % are percentages of the milk, above 0 and at most this.
constexpr double kMaxPercentMean = 20.0;

// Base AI sires carry IDs 900001 on, promoted bulls 901001 on (run 2): the two stay apart.
constexpr int kMaxBaseSires = 1000;

// The texts of the file (the titles and the herd names) are 20 characters.
constexpr int kTextWidth = 20;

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
  const std::string file(common::kParamFile);
  if (first == last) return file + ", line " + std::to_string(first);
  return file + ", lines " + std::to_string(first) + "-" + std::to_string(last);
}

// ---- The layout of PARAM.TXT ------------------------------------------------------------------

// The five covariance matrices take four lines each, one row per line.
constexpr int kMatrixCount = 5;

// The lines of the layout by number; after the last line come the herd names, one line per herd.
enum LineNumber : int {
  kCourseLine = 1,
  kCampusLine,
  kAcademicYearLine,
  kSeedLine,
  kRunCounterLine,
  kDateLine,
  kMeansLine,
  kFirstMatrixLine,  // 8 to 27
  kDepressionsLine = kFirstMatrixLine + kMatrixCount * kTraits,
  kHerdsLine,
  kSiresLine,
  kFemalesLine,
  kConceptionLine,
  kCalfDeathLine,
  kWeibullScaleLine,
  kWeibullShapeLine,
  kGene1Line,
  kGene2Line,
  kLayoutLines = kGene2Line
};

// The five covariance matrices, in the order of their lines.
struct Matrix {
  const char* name;  // as a message names it: "the additive genetic matrix"
  rnd::Mat4 Params::*member;
  bool variances_needed;  // the genetic evaluation divides by the variances
};
constexpr Matrix kMatrices[kMatrixCount] = {
    {"the additive genetic matrix", &Params::vg, true},
    {"the permanent cow environment matrix", &Params::vpc, false},
    {"the herd effect matrix", &Params::vph, false},
    {"the herd-year effect matrix", &Params::vth, false},
    {"the temporary environment matrix", &Params::vtc, true},
};

// The line of row i of matrix m (m = 0..4, i = 1..4).
constexpr int matrix_line(int m, int i) {
  return kFirstMatrixLine + kTraits * m + i - 1;
}

// The values a run can work with, and how a refusal says what the value must be.
struct Range {
  enum Form { kAny, kFromTo, kAtLeast, kAbove, kAboveAtMost, kNotNegative, kWholeAboveZero };
  Form form = kAny;
  double low = 0.0, high = 0.0;

  bool holds(double x) const {
    switch (form) {
      case kAny:
        return true;
      case kFromTo:
        return x >= low && x <= high;
      case kAtLeast:
        return x >= low;
      case kAbove:
        return x > low;
      case kAboveAtMost:
        return x > low && x <= high;
      case kNotNegative:
        return x >= 0.0;
      case kWholeAboveZero:
        return x >= 1.0 && x == std::floor(x);
    }
    return true;
  }
  // What follows "must" in a refusal: "be from 1 to 500".
  std::string words() const {
    switch (form) {
      case kAny:
        break;
      case kFromTo:
        return "be from " + shortest(low) + " to " + shortest(high);
      case kAtLeast:
        return "be " + shortest(low) + " or more";
      case kAbove:
        return "be above " + shortest(low);
      case kAboveAtMost:
        return "be above " + shortest(low) + " and at most " + shortest(high);
      case kNotNegative:
        return "not be negative";
      case kWholeAboveZero:
        return "be a whole number above 0 (1, 2, 3, ...)";
    }
    return "";
  }
};

Range from_to(double low, double high) {
  return {Range::kFromTo, low, high};
}

// One value of a line: where the run keeps it, the factor that takes it from the file's units
// into the run's, and the range a run can work with, with the words of a refusal.
struct Field {
  std::variant<std::string*, int*, double*> value;
  double unit = 1.0;
  std::string name;  // what a refusal says before the value: "the number of herds"
  Range range;
  std::string why;  // what a refusal adds after the range
};

Field text(std::string& v) {
  return {&v, 1.0, {}, {}, {}};
}
Field integer(int& v, std::string name = {}, Range range = {}, std::string why = {}) {
  return {&v, 1.0, std::move(name), range, std::move(why)};
}
Field real(double& v, std::string name = {}, Range range = {}, std::string why = {}) {
  return {&v, 1.0, std::move(name), range, std::move(why)};
}
// The factor of trait t: traits 2 to 4 are held in hundredths.
double trait_unit(int t) {
  return t == kMilk ? 1.0 : 100.0;
}
// The four traits of a line, milk first; a row of a covariance matrix also takes the factor of
// its own trait, so a covariance between two of traits 2 to 4 is held x 10,000.
std::vector<Field> traits(rnd::Vec4& v, double row_unit = 1.0) {
  std::vector<Field> fields;
  for (int t = 1; t <= kTraits; ++t)
    fields.push_back({&v[t], row_unit * trait_unit(t), {}, {}, {}});
  return fields;
}

// How the end of the run writes a line back for the next run to read.
enum class Written {
  kText,      // exactly 20 characters, cut or padded: (A20)
  kDate,      // MM/DD/YY: (2I1,1H/,2I1,1H/,2I1)
  kFreeForm,  // the free-form layout, every digit kept
  kYear,      // (I4)
  kInts,      // (I10) each
  kReals,     // (F20.2) each: two decimals
};

// The columns of one value of a line written in fixed columns, and how a refusal names them.
struct FixedColumns {
  const common::Format* format;
  const char* words;
};
std::optional<FixedColumns> fixed_columns(Written written) {
  static const common::Format kYear("(I4)");
  static const common::Format kInt("(I10)");
  static const common::Format kReal("(F20.2)");
  switch (written) {
    case Written::kYear:
      return FixedColumns{&kYear, "4 columns"};
    case Written::kInts:
      return FixedColumns{&kInt, "10 columns"};
    case Written::kReals:
      return FixedColumns{&kReal, "20 columns with two decimals"};
    default:
      return std::nullopt;
  }
}

struct Line {
  std::string meaning;  // what the line holds, in the words of the reports and the manual
  Written written = Written::kFreeForm;
  std::vector<Field> fields;
};

// PARAM.TXT line by line, bound to the values of `p`: [n] is line n, [0] unused.
using Layout = std::vector<Line>;

Layout layout_of(Params& p) {
  const Range probability = from_to(0.0, 1.0);
  const Range above_zero{Range::kAbove, 0.0};
  const std::string lives_end = ", or productive lives never end";
  Layout l(kLayoutLines + 1);
  l[kCourseLine] = {"the course text", Written::kText, {text(p.course)}};
  l[kCampusLine] = {"the campus text", Written::kText, {text(p.campus)}};
  l[kAcademicYearLine] = {
      "the academic year",
      Written::kYear,
      {integer(p.acyear, "the academic year", from_to(kFirstAcademicYear, kLastRunYear),
               ": dates count from 1 January 1980, the oldest females of the base herd are born "
               "16 years before it, and the reports print two-digit years")}};
  l[kSeedLine] = {"the seed",
                  Written::kFreeForm,
                  {real(p.seed0, "the seed", {Range::kWholeAboveZero},
                        "; each run uses the seed plus its run number")}};
  l[kRunCounterLine] = {"the run counter",
                        Written::kFreeForm,
                        {integer(p.iyear, "the run counter", {Range::kAtLeast, 1.0})}};
  // Read as eight one-character fields (read_date); written back from the six digits.
  l[kDateLine] = {"the date MM/DD/YY", Written::kDate, {}};
  for (int k : {1, 2, 4, 5, 7, 8}) l[kDateLine].fields.push_back(integer(p.line6[k]));
  l[kMeansLine] = {"the base means", Written::kReals, traits(p.bmean)};
  for (int t : {kFat, kProtein}) {
    Field& mean = l[kMeansLine].fields[t - 1];
    mean.name = "the base mean of " + std::string(kTraitNames[t]) + " =";
    mean.range = {Range::kAboveAtMost, 0.0, kMaxPercentMean};
    mean.why =
        " (a percentage; decimals are written with a point, since a comma separates two values)";
  }
  for (int m = 0; m < kMatrixCount; ++m)
    for (int i = 1; i <= kTraits; ++i)
      l[matrix_line(m, i)] = {"row " + std::to_string(i) + " of " + kMatrices[m].name,
                              Written::kReals, traits((p.*kMatrices[m].member)[i], trait_unit(i))};
  l[kDepressionsLine] = {"the inbreeding depressions", Written::kReals, traits(p.inbdep)};
  l[kHerdsLine] = {"the number of herds",
                   Written::kFreeForm,
                   {integer(p.nherds, "the number of herds", from_to(1, kMaxHerds))}};
  l[kSiresLine] = {"the number of AI sires and the daughters with records that mark a sire",
                   Written::kInts,
                   {integer(p.nsire0, "the number of AI sires", from_to(1, kMaxBaseSires),
                            ", so that their IDs 900001 on stay below those of promoted bulls, "
                            "901001 on"),
                    integer(p.ndpro)}};
  l[kFemalesLine] = {
      "the number of females per herd and of young females",
      Written::kFreeForm,
      {integer(p.ncowh, "the number of females per herd", from_to(1, kMaxCowsPerHerd)),
       integer(p.nheifh, "the number of young females", {Range::kNotNegative})}};
  l[kConceptionLine] = {"the conception rates",
                        Written::kFreeForm,
                        {real(p.cr1, "the conception rate at the first service =", probability),
                         real(p.cr2, "the conception rate at the second service =", probability),
                         real(p.cr3, "the conception rate at the third service =", probability)}};
  l[kCalfDeathLine] = {"the calf death rate",
                       Written::kFreeForm,
                       {real(p.cmort, "the probability that a calf dies =", probability)}};
  l[kWeibullScaleLine] = {
      "the Weibull scale of productive life",
      Written::kFreeForm,
      {real(p.wlam, "the Weibull scale of productive life", above_zero, lives_end)}};
  l[kWeibullShapeLine] = {
      "the Weibull shape of productive life",
      Written::kFreeForm,
      {real(p.wrho, "the Weibull shape of productive life", above_zero, lives_end)}};
  // The allele frequency of a marker gene, then the effects of one copy of its allele 1.
  auto gene = [&](int g, double& frequency) {
    const std::string which = "gene " + std::to_string(g) + (g == 1 ? " (KCN)" : " (BLG)");
    Line line{"the allele frequency and effects of " + which,
              Written::kReals,
              {real(frequency, "the allele frequency of " + which + " =", probability)}};
    for (Field& f : traits(p.emk[g])) line.fields.push_back(f);
    return line;
  };
  l[kGene1Line] = gene(1, p.fkcn);
  l[kGene2Line] = gene(2, p.fblg);
  return l;
}

// What line `n` of the file holds, in the words of the reports and the manual.
std::string line_meaning(const Layout& layout, int n) {
  if (n >= 1 && n <= kLayoutLines) return layout[n].meaning;
  return "the name of herd " + std::to_string(n - kLayoutLines);
}

// Whether a field holds a value its range allows (a text is not checked).
bool in_range(const Field& f) {
  if (f.range.form == Range::kAny) return true;
  return f.range.holds(std::holds_alternative<int*>(f.value) ? *std::get<int*>(f.value)
                                                             : *std::get<double*>(f.value));
}

std::string value_text(const Field& f) {
  return std::holds_alternative<int*>(f.value) ? std::to_string(*std::get<int*>(f.value))
                                               : shortest(*std::get<double*>(f.value));
}

common::Value format_value(const Field& f) {
  if (std::holds_alternative<int*>(f.value)) return std::int64_t{*std::get<int*>(f.value)};
  return *std::get<double*>(f.value);
}

// Multiplies (or, with `undo`, divides) every value of traits 2 to 4 by its unit factor.
void scale_units(const Layout& layout, bool undo) {
  for (const Line& line : layout)
    for (const Field& f : line.fields) {
      if (f.unit == 1.0) continue;
      double& x = *std::get<double*>(f.value);
      if (undo) {
        x /= f.unit;
      } else {
        x *= f.unit;
      }
    }
}

// ---- Checks of values as read -----------------------------------------------------------------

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
// Refuses matrix m whose upper triangle differs from its lower one, `row_line` being the line of
// the file where row i was read. Only the lower triangle is used, so a difference is almost
// surely a typing error in one of the two entries.
void check_symmetry(const Params& p, int m, const std::array<long, kTraits + 1>& row_line) {
  const rnd::Mat4& v = p.*(kMatrices[m].member);
  for (int i = 2; i <= kTraits; ++i)
    for (int j = 1; j < i; ++j) {
      if (v[i][j] == v[j][i]) continue;
      const long upper = row_line[j], lower = row_line[i];
      common::stop(std::string(common::kParamFile) + ", lines " + std::to_string(upper) + " and " +
                   std::to_string(lower) + ": " + kMatrices[m].name + " is not symmetric: row " +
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
// Refuses matrix m (lower triangle as read, in hundredths), read from `lines`, when it is no
// covariance matrix.
void check_matrix(const Params& p, int m, const std::string& lines) {
  const rnd::Mat4& v = p.*(kMatrices[m].member);
  const std::string where = lines + ": " + kMatrices[m].name;
  for (int i = 1; i <= kTraits; ++i) {
    if (v[i][i] < 0.0 || std::isnan(v[i][i]))
      common::stop(where + " is not positive semi-definite: the variance of " + kTraitNames[i] +
                   " is negative");
    if (kMatrices[m].variances_needed && v[i][i] == 0.0)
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

// The end of a run writes PARAM.TXT back, some values in fixed columns (the academic year in 4,
// nsire0 and ndpro in 10 each, the means, the matrices, the depressions and the marker lines
// with two decimals in 20 each). A value its columns cannot hold would be written as asterisks,
// and the next run would stop on the file the last one wrote: it is refused here, naming the
// line it belongs to, the whole numbers before the reals. `layout` holds the values as read, in
// the file's units.
void check_rewrite_widths(const Layout& layout) {
  for (const bool whole_numbers : {true, false})
    for (int n = 1; n <= kLayoutLines; ++n) {
      const std::optional<FixedColumns> columns = fixed_columns(layout[n].written);
      if (!columns || (layout[n].written == Written::kReals) == whole_numbers) continue;
      for (const Field& f : layout[n].fields)
        if ((*columns->format)({format_value(f)}).find('*') != std::string::npos)
          common::stop_in_file(common::kParamFile, n,
                               "the value " + value_text(f) +
                                   " cannot be written back at the end of the run in its " +
                                   columns->words);
    }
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
          common::kParamFile, r.line_number(),
          layout.what + ": '" + std::string(word) + "' is read as the two values " +
              std::string(word.substr(0, comma)) + " and " + std::string(word.substr(comma + 1)) +
              ", and the line has values left unused; decimals are written with a point, since "
              "a comma separates two values");
    }
    k = end;
  }
}

// What a line of the layout holds, for the search of a deleted line: a text (anything), the
// date, or a count of numbers.
constexpr int kTextShape = -1;
constexpr int kDateShape = -2;

int layout_shape(const Line& line) {
  if (line.written == Written::kText) return kTextShape;
  if (line.written == Written::kDate) return kDateShape;
  return static_cast<int>(line.fields.size());
}

// The shape of one line of the file: the date, the count of numbers it begins with, or text.
int line_shape(std::string_view line) {
  if (line.size() >= 8 && !is_digit(line[2]) && !is_digit(line[5])) {
    bool date = true;
    for (int k : {0, 1, 3, 4, 6, 7}) date = date && (is_digit(line[k]) || line[k] == ' ');
    if (date && line.find_first_not_of(' ', 8) == std::string_view::npos) return kDateShape;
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
  return count == 0 ? kTextShape : count;
}

bool fits(int shape, int expected, bool exact) {
  if (expected == kTextShape) return true;
  if (exact || expected == kDateShape || shape < 0) return shape == expected;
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
std::pair<int, int> missing_line(const std::string& path, const Layout& layout) {
  std::vector<int> expected(kLayoutLines + 1, 0);
  for (int n = 1; n <= kLayoutLines; ++n) expected[n] = layout_shape(layout[n]);
  const std::vector<int> shape = file_shapes(path);
  const int lines = static_cast<int>(shape.size()) - 1;
  if (lines < kLayoutLines - 1) return {0, 0};
  // The file as it is must not fit: a line whose shape differs from its place in the layout.
  bool fits_as_is = true;
  for (int j = 1; j <= lines && j <= kLayoutLines; ++j)
    fits_as_is = fits_as_is && fits(shape[j], expected[j], false);
  if (fits_as_is) return {0, 0};
  // Line k deleted: lines before k hold what their places hold, each line from k on what the
  // place after it holds (as a run writes them: no values beyond those read).
  int first = 0, last = 0;
  for (int k = 1; k <= kLayoutLines; ++k) {
    bool fit = true;
    for (int j = 1; j < k && fit; ++j) fit = fits(shape[j], expected[j], true);
    for (int j = k; j < kLayoutLines && fit; ++j) fit = fits(shape[j], expected[j + 1], true);
    if (!fit) continue;
    if (first == 0) first = k;
    last = k;
  }
  return {first, last};
}

// ---- Reading, in named steps ------------------------------------------------------------------

// The read in progress: the file, the layout bound to the parameters it fills, where the read
// stands in the layout, and for each line of the layout the line of the file where its read
// ended (a short line lets a read continue on the next).
struct ParamRead {
  common::Reader& r;
  Params& p;
  const Layout& layout;
  LayoutLine& place;
  std::array<long, kLayoutLines + 1> ended{};

  [[noreturn]] void stop_here(const std::string& what) const {
    common::stop_in_file(common::kParamFile, r.line_number(), what);
  }
  // The lines of the file that lines `first` to `last` of the layout were read from (each
  // read begins on the line after the last one's end).
  std::string lines(int first, int last) const {
    return lines_text(ended[first - 1] + 1, ended[last]);
  }
  void begin(int n) { place = {n, r.line_number() + 1, line_meaning(layout, n)}; }
};

// One read of numbers into the fields of a line: whole numbers or reals, never both.
void read_numbers(common::Reader& r, const std::vector<Field>& fields) {
  const int n = static_cast<int>(fields.size());
  if (std::holds_alternative<int*>(fields.front().value)) {
    const std::vector<std::int32_t> v = r.read_ints(n);
    for (int k = 0; k < n; ++k) *std::get<int*>(fields[k].value) = v[k];
  } else {
    const std::vector<double> v = r.read_reals(n);
    for (int k = 0; k < n; ++k) *std::get<double*>(fields[k].value) = v[k];
  }
}

// Reads line `n` of the layout as the layout declares it, and refuses a value outside its range.
void read_line(ParamRead& in, int n) {
  const Line& line = in.layout[n];
  in.begin(n);
  if (line.written == Written::kText) {
    *std::get<std::string*>(line.fields.front().value) = in.r.read_text(kTextWidth);
  } else {
    read_numbers(in.r, line.fields);
    refuse_decimal_comma(in.r, in.place);
  }
  in.ended[n] = in.r.line_number();
  for (const Field& f : line.fields)
    if (!in_range(f))
      in.stop_here(f.name + " " + value_text(f) + " must " + f.range.words() + f.why);
}

// Lines 1 to 5: the titles, the academic year, the seed and the run counter, and what the last
// three make together: the calendar year of this run, and the seed of its random stream.
void read_run(ParamRead& in, bool finished_class) {
  Params& p = in.p;
  for (int n = kCourseLine; n <= kRunCounterLine; ++n) read_line(in, n);
  if (p.iyear > kLastRunYear - p.acyear + 1 + (finished_class ? 1 : 0))
    common::stop(lines_text(in.ended[kAcademicYearLine], in.ended[kRunCounterLine]) + ": run " +
                 std::to_string(p.iyear) + " of a class of the academic year " +
                 std::to_string(p.acyear) + " would fall in the year " +
                 std::to_string(p.acyear + p.iyear - 1) + ", after the calendar's last year " +
                 std::to_string(kLastRunYear));
  p.seed = p.seed0 + p.iyear;
  if (degenerate_seed(p.seed))
    common::stop(lines_text(in.ended[kSeedLine], in.ended[kRunCounterLine]) +
                 ": the seed plus the run counter, " + shortest(p.seed) +
                 ", would make the random stream degenerate; it must not be a multiple of "
                 "2147483648");
}

// Line 6: MM?DD?YY as eight one-character fields; a blank digit is 0, separators are skipped.
void read_date(ParamRead& in) {
  Params& p = in.p;
  in.begin(kDateLine);
  const std::string date = in.r.read_text(8);
  in.ended[kDateLine] = in.r.line_number();
  for (int k = 1; k <= 8; ++k) {
    p.line6[k] = 0;
    if (k == 3 || k == 6) continue;
    const char c = date[k - 1];
    if (c == ' ') continue;
    if (c < '0' || c > '9')
      in.stop_here("expected a digit in column " + std::to_string(k) +
                   " of the date MM/DD/YY, found '" + common::printable(std::string(1, c)) + "'");
    p.line6[k] = c - '0';
  }
  const int month = p.month();
  const int day = p.day();
  if (month < 1 || month > 12)
    in.stop_here("the month " + std::to_string(month) + " of the date " + common::printable(date) +
                 " must be from 1 to 12");
  // February 29 is a day of the date: in a year that is not a leap year it becomes March 1.
  static constexpr int kLongestMonth[13] = {0, 31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (day < 1 || day > kLongestMonth[month])
    in.stop_here("the day " + std::to_string(day) + " of the date " + common::printable(date) +
                 " does not exist in month " + std::to_string(month) + " (days 1 to " +
                 std::to_string(kLongestMonth[month]) + ")");
}

// Lines 7 to 28: the base means, the five covariance matrices, each refused as soon as its two
// triangles differ, and the inbreeding depressions.
void read_trait_lines(ParamRead& in) {
  read_line(in, kMeansLine);
  for (int m = 0; m < kMatrixCount; ++m) {
    std::array<long, kTraits + 1> row_line{};
    for (int i = 1; i <= kTraits; ++i) {
      read_line(in, matrix_line(m, i));
      row_line[i] = in.ended[matrix_line(m, i)];
    }
    check_symmetry(in.p, m, row_line);
  }
  read_line(in, kDepressionsLine);
}

// Lines 29 to 31: the herds, the AI sires and the females of a herd, at most half of whom are
// young daughters of the others.
void read_class_size(ParamRead& in) {
  Params& p = in.p;
  for (int n = kHerdsLine; n <= kFemalesLine; ++n) read_line(in, n);
  if (static_cast<double>(p.nheifh) > 0.5 * p.ncowh) {
    p.nheifh = static_cast<int>(0.5 * p.ncowh) - 1;
    if (p.nheifh < 0)
      in.stop_here(
          "with 1 female per herd there is no room for young females; their number must be 0");
  }
}

// Lines 32 to 35: conception, calf deaths and the productive-life curve, which must let the
// base herd's females be given productive lives.
void read_reproduction(ParamRead& in) {
  for (int n = kConceptionLine; n <= kWeibullShapeLine; ++n) read_line(in, n);
  check_productive_life(in.p, lines_text(in.ended[kWeibullScaleLine], in.ended[kWeibullShapeLine]));
}

// Lines 36 and 37, the two marker genes, then the name of each herd.
void read_genes_and_herd_names(ParamRead& in) {
  read_line(in, kGene1Line);
  read_line(in, kGene2Line);
  Params& p = in.p;
  p.hname.assign(1, std::string());
  for (int h = 1; h <= p.nherds; ++h) {
    in.begin(kLayoutLines + h);
    p.hname.push_back(in.r.read_text(kTextWidth));
  }
}

// Reads lines 1 to 37 + nherds of the layout, with the checks that need the line at hand.
void read_lines(ParamRead& in, bool finished_class) {
  read_run(in, finished_class);
  read_date(in);
  read_trait_lines(in);
  read_class_size(in);
  read_reproduction(in);
  read_genes_and_herd_names(in);
}

// ---- Writing back -----------------------------------------------------------------------------

// A text as read: left-justified in exactly 20 columns.
std::string text20(const std::string& text) {
  static const common::Format kText("(A20)");
  std::string t = text.substr(0, kTextWidth);
  t.resize(kTextWidth, ' ');
  return kText({std::string_view(t)});
}

// Line `line` as the end of the run writes it, with its line end.
std::string line_text(const Line& line) {
  static const common::Format kDate("(2I1,1H/,2I1,1H/,2I1)");
  std::string out;
  switch (line.written) {
    case Written::kText:
      out = text20(*std::get<std::string*>(line.fields.front().value));
      break;
    case Written::kDate: {
      std::vector<common::Value> digits;
      for (const Field& f : line.fields) digits.push_back(format_value(f));
      out = kDate(digits);
      break;
    }
    case Written::kFreeForm: {
      common::FreeLine free;
      for (const Field& f : line.fields) {
        if (std::holds_alternative<int*>(f.value)) {
          free.add(std::int32_t{*std::get<int*>(f.value)});
        } else {
          free.add(*std::get<double*>(f.value));
        }
      }
      out = free.str();
      break;
    }
    default:
      for (const Field& f : line.fields)
        out += (*fixed_columns(line.written)->format)({format_value(f)});
  }
  return out + "\r\n";
}

}  // namespace

Params read_params(const std::string& path, bool finished_class) {
  common::Reader r = common::Reader::open(path, common::kParamFile);
  Params p;
  const Layout layout = layout_of(p);
  LayoutLine place;
  ParamRead in{r, p, layout, place};
  try {
    read_lines(in, finished_class);
    check_rewrite_widths(layout);
    scale_units(layout, false);
    for (int m = 0; m < kMatrixCount; ++m)
      check_matrix(p, m, in.lines(matrix_line(m, 1), matrix_line(m, kTraits)));
  } catch (const common::Stop& e) {
    // A deleted line shifts every line after it: report the missing line, not what the lines
    // after it made of the reads.
    const auto [first, last] = missing_line(path, layout);
    if (first == last && first > 0)
      common::stop(lines_text(first, last) + ": the line of " + line_meaning(layout, first) +
                   " is missing (deleted?): every line from line " + std::to_string(first) +
                   " on holds what belongs one line further down");
    if (first > 0)
      common::stop(lines_text(first, last) +
                   ": a line is missing among these lines (deleted?): every line after it holds "
                   "what belongs one line further down; line " +
                   std::to_string(last) + " should hold " + line_meaning(layout, last));
    if (place.start == place.line) throw;
    common::stop(std::string(e.what()) + " (the place of " + place.what + " is line " +
                 std::to_string(place.line) + ": the lines before do not match the layout of " +
                 common::kParamFile + "; a value may be missing there)");
  }

  const double total = p.vg[1][1] + p.vpc[1][1] + p.vtc[1][1];
  p.h2milk = p.vg[1][1] / total;
  p.repmilk = 1.0 - p.vtc[1][1] / total;
  return p;
}

std::string params_text(const Params& params, int next_iyear, const std::array<int, 6>& digits) {
  // Written from a copy in the file's units, with the next run's counter and this run's date.
  Params p = params;
  p.iyear = next_iyear;
  p.line6 = {0, digits[0], digits[1], 0, digits[2], digits[3], 0, digits[4], digits[5]};
  const Layout layout = layout_of(p);
  scale_units(layout, true);
  std::string out;
  for (int n = 1; n <= kLayoutLines; ++n) out += line_text(layout[n]);
  for (int h = 1; h <= p.nherds; ++h)
    out +=
        text20(static_cast<std::size_t>(h) < p.hname.size() ? p.hname[h] : std::string()) + "\r\n";
  return out;
}

}  // namespace setup
