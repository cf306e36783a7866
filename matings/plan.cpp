// A plan of matings. The dialogue's choices come from a spreadsheet instead of the keyboard:
// the same lists are offered (the AI sires, a promoted bull last; herd 1's dams in DAMS.SYS
// order) and the same files are left, so a plan and a dialogue with the same choices cannot be
// told apart by the next run. The whole plan is checked before anything is written, and the
// three files are then written together.
#include "matings/plan.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <iostream>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "advice/advice.h"
#include "common/errors.h"
#include "common/files.h"
#include "matings/decisions.h"

namespace matings {
namespace {

namespace fs = std::filesystem;

// The lines of the plan file, decoded: a UTF-8 byte-order mark (which spreadsheets add) is
// skipped, UTF-16 text is refused, line ends are LF or CR LF. Also the separator of its fields:
// a comma, or a semicolon or a tab where the header holds no comma (what spreadsheets write
// where the comma is the decimal sign).
struct PlanText {
  std::vector<std::string> lines;
  char separator = ',';
};

PlanText read_plan_text(const fs::path& plan, const std::string& name) {
  std::ifstream in(plan, std::ios::binary);
  if (!in) common::stop(name + ": cannot be opened");
  PlanText t;
  std::string text;
  while (std::getline(in, text)) {
    if (!text.empty() && text.back() == '\r') text.pop_back();
    if (t.lines.empty()) {
      if (text.starts_with("\xFF\xFE") || text.starts_with("\xFE\xFF") ||
          text.find('\0') != std::string::npos)
        common::stop_in_file(name, 0,
                             "the file is saved as UTF-16 (Unicode) text, which cannot be read; "
                             "save it as plain text (CSV, comma-separated, in ANSI or UTF-8) and "
                             "try again");
      if (text.starts_with("\xEF\xBB\xBF")) text.erase(0, 3);
    }
    t.lines.push_back(text);
  }
  if (!t.lines.empty() && t.lines[0].find(',') == std::string::npos) {
    if (t.lines[0].find(';') != std::string::npos) {
      t.separator = ';';
    } else if (t.lines[0].find('\t') != std::string::npos) {
      t.separator = '\t';
    }
  }
  return t;
}

// The fields of a CSV line: split at the separator, each without surrounding blanks or quotes.
std::vector<std::string> fields(const std::string& line, char separator) {
  std::vector<std::string> out;
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = std::min(line.find(separator, start), line.size());
    std::string f = line.substr(start, end - start);
    const auto blank = [](unsigned char c) { return std::isspace(c) != 0; };
    while (!f.empty() && blank(f.back())) f.pop_back();
    f.erase(f.begin(), std::find_if_not(f.begin(), f.end(), blank));
    if (f.size() >= 2 && f.front() == '"' && f.back() == '"') f = f.substr(1, f.size() - 2);
    out.push_back(f);
    if (end == line.size()) return out;
    start = end + 1;
  }
}

std::string lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// An ID field: a whole number, or 0 for a blank field.
std::int32_t id_field(const std::string& file, long line, const std::string& column,
                      const std::string& text) {
  if (text.empty()) return 0;
  std::int64_t v = 0;
  for (char c : text) {
    if (c < '0' || c > '9' || v > 99'999'999)
      common::stop_in_file(file, line,
                           "the " + column + " is not an ID (a whole number): '" + text + "'");
    v = v * 10 + (c - '0');
  }
  return static_cast<std::int32_t>(v);
}

// The dams the plan leaves without a sire leave the herd at the next run (a plan that mates
// none leaves herd 1 to the automatic matings, which take its cows but no heifer): said on
// standard error, with their IDs.
void note_unmated(const std::vector<Dam>& dams, std::ostream& err) {
  std::vector<std::int32_t> unmated;
  for (const Dam& d : dams)
    if (d.sire <= 0 && std::find(unmated.begin(), unmated.end(), d.cow) == unmated.end())
      unmated.push_back(d.cow);
  std::set<std::int32_t> all;
  for (const Dam& d : dams) all.insert(d.cow);
  if (unmated.empty()) return;
  if (unmated.size() == all.size()) {
    err << "matings: the plan gives none of herd 1's " << all.size()
        << " cows and heifers a sire; at the next run its cows are mated to AI sires drawn at "
           "random and its heifers leave the herd\n";
    return;
  }
  err << "matings: the plan leaves " << unmated.size() << " of herd 1's " << all.size()
      << " cows and heifers without a sire; " << (unmated.size() == 1 ? "she leaves" : "they leave")
      << " the herd at the next run:";
  for (std::size_t i = 0; i < unmated.size(); ++i) err << (i == 0 ? " " : ", ") << unmated[i];
  err << "\n";
}

}  // namespace

int run_plan(const fs::path& dir, const fs::path& plan, std::optional<std::int32_t> promote,
             std::ostream& err) {
  const std::string name = plan.string();
  const std::int32_t next_run = read_next_run(dir);
  std::vector<std::int32_t> sires = read_ai_sires(dir);
  common::Promotion promotion;
  if (promote) {
    if (!is_own_yearling(dir, *promote))
      common::stop("--promote " + std::to_string(*promote) +
                   ": SIRES.SYS lists no yearling bull of herd 1 with this ID");
    promotion = promotion_of(*promote, next_run);
    sires.push_back(promotion.new_id);
  }
  std::vector<Dam> dams = read_own_dams(dir);

  const PlanText decoded = read_plan_text(plan, name);
  long line_number = 0;
  std::size_t cow_column = 0, sire_column = 0;
  bool header = false;
  std::set<std::int32_t> planned;
  std::vector<advice::PlannedMating> asked;  // for the warnings of the plan's check
  int matings = 0;
  for (const std::string& text : decoded.lines) {
    ++line_number;
    const std::vector<std::string> f = fields(text, decoded.separator);
    if (!header) {
      // The header names the columns; only `cow` and `sire` are read, wherever they stand.
      std::vector<std::string> names;
      for (const std::string& n : f) names.push_back(lower(n));
      const auto cow = std::find(names.begin(), names.end(), "cow");
      const auto sire = std::find(names.begin(), names.end(), "sire");
      if (cow == names.end() || sire == names.end())
        common::stop_in_file(name, line_number,
                             "the header must name a cow and a sire column, found '" + text +
                                 "'; save the plan as CSV with commas between the columns");
      cow_column = static_cast<std::size_t>(cow - names.begin());
      sire_column = static_cast<std::size_t>(sire - names.begin());
      header = true;
      continue;
    }
    // A line of blanks and commas only is an empty row of the spreadsheet.
    if (std::all_of(f.begin(), f.end(), [](const std::string& x) { return x.empty(); })) continue;
    const std::string cow_text = cow_column < f.size() ? f[cow_column] : "";
    const std::string sire_text = sire_column < f.size() ? f[sire_column] : "";
    const std::int32_t cow = id_field(name, line_number, "cow", cow_text);
    const std::int32_t sire = id_field(name, line_number, "sire", sire_text);
    const auto dam =
        std::find_if(dams.begin(), dams.end(), [&](const Dam& d) { return d.cow == cow; });
    if (cow_text.empty() || dam == dams.end())
      common::stop_in_file(name, line_number,
                           "cow '" + cow_text + "' is not a cow or heifer of herd 1 in DAMS.SYS");
    if (!planned.insert(cow).second)
      common::stop_in_file(name, line_number,
                           "cow " + cow_text + " is planned on an earlier line already");
    asked.push_back({line_number, cow, sire});
    if (sire_text.empty()) continue;  // left unmated
    if (std::find(sires.begin(), sires.end(), sire) == sires.end())
      common::stop_in_file(
          name, line_number,
          "sire " + sire_text + " is not an AI sire of SIRES.SYS" +
              (promote ? " nor the promoted bull " + std::to_string(promotion.new_id)
                       : std::string()));
    // Every entry of the dam's ID takes the sire, as in the dialogue.
    for (Dam& d : dams)
      if (d.cow == cow) d.sire = sire;
    ++matings;
  }
  if (!header) common::stop_in_file(name, 1, "the file is empty; a header line is expected");

  // The dialogue writes JOKER.TXT after every mating entered (so not at all when none is) and
  // YEARLINGS.TXT with MATINGS.TXT at its end.
  common::Staging out(dir);
  if (matings > 0) out.create(kJokerFile).raw(joker_text(promotion, dams));
  stage_decisions(out, promotion, dams);
  out.commit();
  // The dams left without a sire are counted and named in one line, as the dialogue counts
  // them; the check adds what else the plan breaks.
  note_unmated(dams, err);
  advice::print_plan_warnings(dir, plan.filename().string(), asked, promote, err,
                              advice::Unmated::kLeftOut);
  return 0;
}

}  // namespace matings
