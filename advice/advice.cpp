// Mating advice. The calf of sire s and dam d has the inbreeding coefficient F = a(s,d) / 2, half
// the additive relationship of its parents, exact from the whole pedigree of the class: a cow
// by her animal row, a heifer (not yet in the animal table) and a promoted yearling bull by
// their parents as the sire and dam lists give them. The relationships of every dam with every
// sire come from genetics::dam_sire_relationships, which visits only the ancestors of the
// pairs, so a class of a million animals is advised in about the time it takes to read it.
#include "advice/advice.h"

#include <algorithm>
#include <cstdio>
#include <numeric>
#include <optional>
#include <string>
#include <vector>

#include "common/errors.h"
#include "common/files.h"
#include "common/freeform.h"
#include "common/layouts.h"
#include "simulator/genetics/relationship.h"

namespace advice {
namespace {

namespace fs = std::filesystem;

inline constexpr const char* kPedigreeFile = "PEDIGREE.SYS";
constexpr std::int32_t kHerd = 1;
// Calves are compared with the threshold within this margin, so that a first-cousin mating
// whose F is 1/16 up to rounding counts as at the threshold, not above it.
constexpr double kRounding = 1e-12;

struct Sire {
  std::int32_t id = 0;
  int row = 0;  // row in the pedigree (a promoted bull: a row after the table)
  std::array<double, setup::kTraits> pta{};  // milk, fat %, protein %, SC as SIRES.SYS lists them
};

struct Dam {
  std::int32_t id = 0;
  int row = 0;
  bool heifer = false;
};

struct ClassLists {
  std::int32_t next_run = 0;
  std::vector<int> sire_of{0}, dam_of{0};  // the pedigree, with rows added for heifers and bull
  std::vector<Sire> sires;
  std::vector<Dam> dams;
  std::int32_t promoted_yearling = 0;
};

common::Reader open(const fs::path& dir, const char* name) {
  return common::Reader::open((dir / name).string(), name);
}

// The sire and dam rows of PEDIGREE.SYS, `nanim` lines of 14 whole numbers.
void read_pedigree(const fs::path& dir, int nanim, ClassLists& c) {
  common::Reader in = open(dir, kPedigreeFile);
  c.sire_of.reserve(static_cast<std::size_t>(nanim) + 1);
  c.dam_of.reserve(static_cast<std::size_t>(nanim) + 1);
  std::array<std::int32_t, 14> d{};
  for (int a = 1; a <= nanim; ++a) {
    in.read(d[0], d[1], d[2], d[3], d[4], d[5], d[6], d[7], d[8], d[9], d[10], d[11], d[12], d[13]);
    for (int col : {5, 6})
      if (d[col] < 0 || d[col] >= a)
        common::stop_in_file(kPedigreeFile, in.line_number(),
                             std::string(col == 5 ? "the sire" : "the dam") + " row " +
                                 std::to_string(d[col]) + " of animal row " + std::to_string(a) +
                                 " is not an earlier animal row");
    c.sire_of.push_back(d[5]);
    c.dam_of.push_back(d[6]);
  }
}

// A parent row read from a list must be an animal of the table.
int animal_row(const char* file, long line, std::int32_t row, int nanim, const char* what) {
  if (row < 1 || row > nanim)
    common::stop_in_file(file, line,
                         std::string(what) + " " + std::to_string(row) +
                             " is not a row of the animal table (1 to " + std::to_string(nanim) +
                             ")");
  return row;
}

// Adds a row for an animal not yet in the table, with the given parents; returns it.
int add_row(ClassLists& c, int sire, int dam) {
  c.sire_of.push_back(sire);
  c.dam_of.push_back(dam);
  return static_cast<int>(c.sire_of.size()) - 1;
}

ClassLists read_class(const fs::path& dir, const Options& options) {
  const common::RunState run = common::read_run_state((dir / common::kRunFile).string());
  ClassLists c;
  c.next_run = run.iyear;
  read_pedigree(dir, run.nanim, c);

  // SIRES.SYS: the AI sires, as long as the IDs are AI-sire IDs; the yearling bulls after.
  {
    common::Reader in = open(dir, common::kSiresFile);
    bool ai = true, found = !options.promote;
    for (int i = 1; i <= run.nsire + run.nyoung; ++i) {
      std::int32_t f[6];
      std::array<double, setup::kTraits> pta{};
      in.read(f[0], f[1], f[2], f[3], f[4], f[5], pta[0], pta[1], pta[2], pta[3]);
      const long line = in.line_number();
      if (!common::is_ai_sire_id(f[1])) ai = false;  // the yearling bulls follow
      if (ai) {
        c.sires.push_back(
            {f[1],
             animal_row(common::kSiresFile, line, f[2], run.nanim, "the AI sire's animal row"),
             pta});
      } else if (!found && f[0] == kHerd && f[1] == *options.promote) {
        // The promoted bull joins the sires last, numbered by the next run, with his parents'
        // rows as the yearling line gives them.
        found = true;
        c.promoted_yearling = f[1];
        const int s = animal_row(common::kSiresFile, line, f[2], run.nanim, "the sire row");
        const int d = animal_row(common::kSiresFile, line, f[3], run.nanim, "the dam row");
        c.sires.push_back({common::promoted_sire_id(c.next_run), add_row(c, s, d), pta});
      }
    }
    if (c.sires.empty()) common::stop_in_file(common::kSiresFile, 1, "no AI sire is listed");
    if (!found)
      common::stop("--promote " + std::to_string(*options.promote) +
                   ": SIRES.SYS lists no yearling bull of herd 1 with this ID");
  }

  // DAMS.SYS: the cows and heifers of herd 1, in file order, as the matings dialogue lists them.
  {
    common::Reader in = open(dir, common::kDamsFile);
    for (int i = 1; i <= run.ncow + run.nheif; ++i) {
      const common::DamLine f = common::read_dam_fields(in);
      const long line = in.line_number();
      if (f[0] != kHerd) continue;
      if (f[4] == 0) {
        c.dams.push_back(
            {f[2], animal_row(common::kDamsFile, line, f[1], run.nanim, "the cow's animal row"),
             false});
      } else {
        const int s = animal_row(common::kDamsFile, line, f[3], run.nanim, "the sire row");
        const int d = animal_row(common::kDamsFile, line, f[4], run.nanim, "the dam row");
        c.dams.push_back({f[2], add_row(c, s, d), true});
      }
    }
  }
  return c;
}

bool flagged(double f) {
  return f > kFlaggedInbreeding + kRounding;
}

// The suggested sire: the highest index among the sires whose calf stays at or below the flag;
// when every calf is above it, the sire giving the least inbred calf. Ties go to the sire
// listed first in SIRES.SYS.
std::size_t suggest(const std::vector<SireOffer>& sires, const std::vector<double>& calf_f) {
  std::optional<std::size_t> best;
  for (std::size_t j = 0; j < sires.size(); ++j)
    if (!flagged(calf_f[j]) && (!best || sires[j].index > sires[*best].index)) best = j;
  if (best) return *best;
  std::size_t least = 0;
  for (std::size_t j = 1; j < sires.size(); ++j)
    if (calf_f[j] < calf_f[least]) least = j;
  return least;
}

std::string fixed(double v, int decimals) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
  return buf;
}

std::string padded(const std::string& text, std::size_t width) {
  return text.size() >= width ? text : std::string(width - text.size(), ' ') + text;
}

std::vector<std::string> heading(const Advice& c, const Options& o) {
  std::vector<std::string> lines;
  lines.push_back("Mating advice for herd 1 before run " + std::to_string(c.next_run));
  if (o.weighted) {
    lines.push_back("Sires ranked by the index " + fixed(o.weights[0], 2) + " x PTA milk + " +
                    fixed(o.weights[1], 2) + " x PTA fat % + " + fixed(o.weights[2], 2) +
                    " x PTA protein % + " + fixed(o.weights[3], 2) + " x PTA SC.");
  } else {
    lines.push_back("Sires ranked by PTA milk.");
  }
  lines.push_back(
      "Calf F: the calf's inbreeding coefficient, half the relationship of sire and dam.");
  lines.push_back(
      "A '!' marks a calf above 6.25 % (a first-cousin mating gives 6.25 %, a half-sib");
  lines.push_back("mating 12.5 %, a full-sib or sire x daughter mating 25 %); '<' marks the sire");
  lines.push_back(
      "suggested in PLAN.CSV. Dams left without a sire leave the herd at the next run.");
  if (c.promoted_yearling != 0)
    lines.push_back("Yearling bull " + std::to_string(c.promoted_yearling) +
                    " is counted as promoted, AI sire " + std::to_string(c.sires.back().id) +
                    ": promote him in matings too.");
  return lines;
}

std::vector<std::string> dam_lines(const Advice& c, const Options& o, const DamAdvice& dam) {
  const DamAdvice& a = dam;
  std::vector<std::string> lines;
  lines.push_back("");
  lines.push_back(std::string(dam.heifer ? "Heifer " : "Cow ") + std::to_string(dam.id));
  std::string head = "   rank     sire   PTA milk   fat %   prot %      SC";
  if (o.weighted) head += "      index";
  head += "    calf F";
  lines.push_back(head);
  for (std::size_t r = 0; r < c.ranking.size(); ++r) {
    const std::size_t j = c.ranking[r];
    if (static_cast<int>(r) >= o.shown && j != a.suggested) continue;
    const SireOffer& s = c.sires[j];
    std::string line = padded(std::to_string(r + 1), 7) + padded(std::to_string(s.id), 9) +
                       padded(fixed(s.pta[0], 2), 11) + padded(fixed(s.pta[1], 2), 8) +
                       padded(fixed(s.pta[2], 2), 9) + padded(fixed(s.pta[3], 2), 8);
    if (o.weighted) line += padded(fixed(s.index, 2), 11);
    line += padded(fixed(100 * a.calf_f[j], 2), 8) + " %";
    line += flagged(a.calf_f[j]) ? " !" : "  ";
    if (j == a.suggested) line += " <";
    line.erase(line.find_last_not_of(' ') + 1);
    lines.push_back(line);
  }
  return lines;
}

}  // namespace

Advice advise(const fs::path& dir, const Options& options) {
  const ClassLists c = read_class(dir, options);
  Advice advice;
  advice.next_run = c.next_run;
  advice.promoted_yearling = c.promoted_yearling;
  std::vector<int> dam_rows, sire_rows;
  for (const Sire& s : c.sires) {
    SireOffer offer{s.id, s.pta, 0.0};
    for (int t = 0; t < setup::kTraits; ++t) offer.index += options.weights[t] * s.pta[t];
    advice.sires.push_back(offer);
    sire_rows.push_back(s.row);
  }
  for (const Dam& d : c.dams) dam_rows.push_back(d.row);
  const std::vector<double> a =
      genetics::dam_sire_relationships(c.sire_of, c.dam_of, dam_rows, sire_rows);

  advice.ranking.resize(advice.sires.size());
  std::iota(advice.ranking.begin(), advice.ranking.end(), std::size_t{0});
  std::stable_sort(advice.ranking.begin(), advice.ranking.end(), [&](std::size_t x, std::size_t y) {
    return advice.sires[x].index > advice.sires[y].index;
  });
  const std::size_t n = advice.sires.size();
  for (std::size_t i = 0; i < c.dams.size(); ++i) {
    DamAdvice d{c.dams[i].id, c.dams[i].heifer, {}, 0};
    for (std::size_t j = 0; j < n; ++j) d.calf_f.push_back(0.5 * a[i * n + j]);
    d.suggested = suggest(advice.sires, d.calf_f);
    advice.dams.push_back(std::move(d));
  }
  return advice;
}

void write_advice(const fs::path& dir, const Options& options, std::ostream& out) {
  const Advice advice = advise(dir, options);
  common::Staging staging(dir);
  common::LineWriter& text = staging.create(kAdviceFile);
  common::LineWriter& plan = staging.create(kPlanFile);
  std::vector<std::string> shown;  // printed once the files are in place
  auto say = [&](const std::string& line) {
    text.line(line);
    shown.push_back(line);
  };
  for (const std::string& line : heading(advice, options)) say(line);
  plan.line("cow,sire,pta_milk,calf_f");
  for (const DamAdvice& d : advice.dams) {
    for (const std::string& line : dam_lines(advice, options, d)) say(line);
    const SireOffer& s = advice.sires[d.suggested];
    plan.line(std::to_string(d.id) + "," + std::to_string(s.id) + "," + fixed(s.pta[0], 2) + "," +
              fixed(d.calf_f[d.suggested], 4));
  }
  if (advice.dams.empty()) say("Herd 1 has no cow or heifer to mate.");
  staging.commit();
  for (const std::string& line : shown) out << line << '\n';
  out.flush();
}

}  // namespace advice
