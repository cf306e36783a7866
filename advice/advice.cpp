// Mating advice: ADVICE.TXT and PLAN.CSV from the plan library, and the check of an edited
// plan. A class of a million animals is advised in about the time it takes to read it: the
// calves' inbreeding visits only the ancestors of the pairs, and the plan is a flow over the
// herd's dams and the sires on offer.
#include "advice/advice.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "common/errors.h"
#include "common/file_names.h"
#include "common/files.h"
#include "common/plan_file.h"

namespace advice {
namespace {

namespace fs = std::filesystem;

// Formats v with the given number of decimals through printf's "%.*f", so the last digit is
// rounded rather than cut: fixed(6.25, 1) gives "6.2" or "6.3" as the C library rounds, and
// fixed(6.25, 2) gives "6.25".
std::string fixed(double v, int decimals) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
  return buf;
}

// Right-aligns text in a column by putting spaces before it. padded("42", 5) gives "   42". Text
// as wide as the column or wider comes back whole, so a long value pushes the rest of the line
// right instead of being cut.
std::string padded(const std::string& text, std::size_t width) {
  return text.size() >= width ? text : std::string(width - text.size(), ' ') + text;
}

// f is a fraction, not a percent: 0.0625 becomes "6.25 %".
std::string percent(double f) {
  return fixed(100 * f, 2) + " %";
}

// %R as the reports print it: 100 x the reliability, truncated.
std::string rel_pct(double rel) {
  // The cast truncates toward zero, so a reliability of 0.876 prints "87", not "88".
  return std::to_string(static_cast<int>(100 * rel));
}

// The fixed opening lines of the advice. The number of dams per sire shown here is computed again
// from the option with share_capacity, rounding up to whole dams. A share of 0.2 of 70 dams gives
// 14. When that share cannot cover the herd, the raised capacity the plan actually used is added
// below it.
std::vector<std::string> heading(const ClassData& data, const Offers& offers, const Plan& plan,
                                 const Options& o) {
  std::vector<std::string> lines;
  const std::size_t n = data.dams.size();
  lines.push_back("Mating advice for herd 1 before run " + std::to_string(data.next_run));
  if (o.weighted) {
    lines.push_back("Sires ranked by the index " + fixed(o.weights[0], 2) + " x PTA milk + " +
                    fixed(o.weights[1], 2) + " x PTA fat % + " + fixed(o.weights[2], 2) +
                    " x PTA protein % + " + fixed(o.weights[3], 2) + " x PTA SC.");
  } else {
    lines.push_back("Sires ranked by PTA milk.");
  }
  lines.push_back("The plan (" + std::string(common::kPlanFile) +
                  "): one AI sire per dam, the highest total " +
                  std::string(o.weighted ? "index" : "PTA milk") + " with every calf at most " +
                  percent(o.max_f) + " inbred");
  lines.push_back("and no sire on more than " + fixed(100 * o.max_share, 1) + " % of the " +
                  std::to_string(n) + " dams (" + std::to_string(share_capacity(o.max_share, n)) +
                  " dams).");
  if (plan.share_raised)
    lines.push_back("The sires cannot cover all " + std::to_string(n) +
                    " dams within that share: " + "the plan uses the smallest share that can, " +
                    std::to_string(plan.capacity) + " dams per sire.");
  lines.push_back(
      "Calf F: the calf's inbreeding coefficient, half the relationship of sire and dam.");
  lines.push_back("A '!' marks a calf above " + percent(o.max_f) +
                  " (a first-cousin mating gives 6.25 %, a half-sib");
  lines.push_back("mating 12.5 %, a full-sib or sire x daughter mating 25 %); '<' marks the sire");
  lines.push_back("planned in " + std::string(common::kPlanFile) +
                  ". %R: reliability of the PTA; dau: daughters with a complete");
  lines.push_back("lactation. Dams left without a sire leave the herd at the next run.");
  // offers() appends a promoted yearling after every AI sire, so back() is his offer and its id is
  // the AI-sire ID he is given. This holds only when offers was built with the same promote as o.
  if (o.promote)
    lines.push_back("Yearling bull " + std::to_string(*o.promote) +
                    " is counted as promoted, AI sire " + std::to_string(offers.sires.back().id) +
                    ": promote him in matings too.");
  return lines;
}

// Only a plain PTA-milk ranking is in kilograms. An index mixes traits, so it gets no unit.
std::string merit_text(double v, const Options& o) {
  return fixed(v, 2) + (o.weighted ? "" : " kg");
}

// The plan's part of the advice. It counts the dams planned for each sire and lists only the sires
// that got at least one dam, in their order of offer. It then gives the calves' inbreeding, the
// merit against the unconstrained best, and the dams the inbreeding limit could not be kept for.
std::vector<std::string> summary(const ClassData& data, const Offers& offers, const Plan& plan,
                                 const Options& o) {
  std::vector<std::string> lines{"", "The plan"};
  const std::size_t n = data.dams.size();
  // With no dams the plan is empty, and each share below would divide by zero.
  if (n == 0) {
    lines.push_back("Herd 1 has no cow or heifer to mate.");
    return lines;
  }
  lines.push_back("     sire   PTA milk   %R   dau   dams    share");
  // plan.sire holds one index into offers.sires per dam, so each entry must be smaller than
  // offers.sires.size().
  std::vector<int> used(offers.sires.size(), 0);
  for (std::size_t s : plan.sire) ++used[s];
  for (std::size_t s = 0; s < offers.sires.size(); ++s) {
    if (used[s] == 0) continue;
    const Offer& b = offers.sires[s];
    // Share is dams over the whole herd: 14 of 70 dams prints "20.0 %".
    lines.push_back(padded(std::to_string(b.id), 9) + padded(fixed(b.pta[0], 2), 11) +
                    padded(rel_pct(b.rel), 5) + padded(std::to_string(b.daughters), 6) +
                    padded(std::to_string(used[s]), 7) +
                    padded(fixed(100.0 * used[s] / static_cast<double>(n), 1), 8) + " %");
  }
  lines.push_back("Calves' inbreeding: mean " + percent(plan.mean_f) + ", highest " +
                  percent(plan.max_f) + ".");
  // The price of the limits is the unconstrained total minus the plan's. For example, a best sire
  // of 500.00 on 70 dams gives 35000.00, and a plan total of 34200.00 leaves 800.00.
  lines.push_back(std::string("Total ") + (o.weighted ? "index" : "PTA milk") +
                  " of the plan: " + merit_text(plan.total_merit, o) +
                  "; the best sire on every dam: " + merit_text(plan.unconstrained_merit, o) +
                  "; the price of the limits: " +
                  merit_text(plan.unconstrained_merit - plan.total_merit, o) + ".");
  if (!plan.over_limit.empty()) {
    lines.push_back("No sire keeps the calf within " + percent(o.max_f) +
                    " for these dams; each has the sire whose calf is least inbred:");
    std::string ids;
    // Each ID gets a space before it, and the line gets one more, so the list is indented under
    // its sentence.
    for (std::size_t d : plan.over_limit) ids += " " + std::to_string(data.dams[d].id);
    lines.push_back(" " + ids);
  }
  return lines;
}

// The promotion part of the advice. promotion_advice ranks the yearlings by merit, highest first,
// with ties kept in list order. It then solves the plan once without a promotion and once with the
// top-ranked yearling promoted.
std::vector<std::string> promotion(const ClassData& data, const Options& o) {
  std::vector<std::string> lines{"", "Promotion"};
  if (data.yearlings.empty()) {
    lines.push_back("Herd 1 has no yearling bull.");
    return lines;
  }
  // The promote carried in these options is cleared or replaced inside promotion_advice, so the
  // advice does not depend on --promote.
  PlanOptions po = o.plan_options();
  const PromotionAdvice a = promotion_advice(data, po);
  lines.push_back("Herd 1's yearling bulls by parent-average " +
                  std::string(o.weighted ? "index" : "PTA milk") +
                  ", with the mean inbreeding of their calves on herd 1's dams:");
  lines.push_back(" yearling   PTA milk   fat %   prot %      SC   %R   mean calf F");
  for (const YearlingAdvice& y : a.ranked) {
    const Bull& b = data.yearlings[y.yearling];
    lines.push_back(padded(std::to_string(b.id), 9) + padded(fixed(b.pta[0], 2), 11) +
                    padded(fixed(b.pta[1], 2), 8) + padded(fixed(b.pta[2], 2), 9) +
                    padded(fixed(b.pta[3], 2), 8) + padded(rel_pct(b.rel), 5) +
                    padded(percent(y.mean_calf_f), 14));
  }
  // ranked has one entry per yearling, and the list was checked non-empty above, so front() exists
  // and is the yearling with the highest merit.
  const std::int32_t best = data.yearlings[a.ranked.front().yearling].id;
  lines.push_back("Promoting " + std::to_string(best) + " (AI sire " +
                  std::to_string(data.promoted_id()) + ") " +
                  (a.raises ? "would raise" : "would not raise") +
                  " the plan's total: " + merit_text(a.plan_merit, o) + " without him, " +
                  merit_text(a.promoted_plan_merit, o) + " with him.");
  return lines;
}

// One dam's block. The candidates come sorted by merit, highest first, with ties in offer order.
// Ranks up to o.shown are printed, and so is the planned sire wherever he falls. The printed rank
// is his place in the full list: with shown = 5 and the planned sire ninth, ranks 1 to 5 and 9
// appear.
std::vector<std::string> dam_lines(const ClassData& data, const Offers& offers, const Plan& plan,
                                   const Options& o, std::size_t d) {
  std::vector<std::string> lines;
  const Dam& dam = data.dams[d];
  lines.push_back("");
  lines.push_back(std::string(dam.heifer ? "Heifer " : "Cow ") + std::to_string(dam.id));
  std::string head = "   rank     sire   PTA milk   fat %   prot %      SC   %R   dau";
  if (o.weighted) head += "      index";
  head += "    calf F";
  lines.push_back(head);
  const std::vector<Candidate> list = candidates(offers, plan, d, o.max_f);
  for (std::size_t r = 0; r < list.size(); ++r) {
    const Candidate& c = list[r];
    if (static_cast<int>(r) >= o.shown && !c.planned) continue;
    const Offer& s = offers.sires[c.sire];
    std::string line = padded(std::to_string(r + 1), 7) + padded(std::to_string(s.id), 9) +
                       padded(fixed(s.pta[0], 2), 11) + padded(fixed(s.pta[1], 2), 8) +
                       padded(fixed(s.pta[2], 2), 9) + padded(fixed(s.pta[3], 2), 8) +
                       padded(rel_pct(s.rel), 5) + padded(std::to_string(s.daughters), 6);
    if (o.weighted) line += padded(fixed(s.merit, 2), 11);
    // Calf F is printed as a percent without the unit's space, to keep the column narrow.
    line += padded(fixed(100 * c.calf_f, 2), 8) + " %";
    // Two spaces stand in for a missing '!', so the '<' mark lines up on every row.
    line += c.over_f ? " !" : "  ";
    if (c.planned) line += " <";
    // Trailing spaces left by an empty marker are dropped. The line always holds digits, so
    // find_last_not_of never returns npos here.
    line.erase(line.find_last_not_of(' ') + 1);
    lines.push_back(line);
  }
  return lines;
}

}  // namespace

// The order of ADVICE.TXT is heading, plan summary, promotion, then one block per dam in the order
// of data.dams, which is the file order of DAMS.SYS.
std::vector<std::string> advice_lines(const ClassData& data, const Offers& offers, const Plan& plan,
                                      const Options& options) {
  std::vector<std::string> lines = heading(data, offers, plan, options);
  for (const std::string& l : summary(data, offers, plan, options)) lines.push_back(l);
  for (const std::string& l : promotion(data, options)) lines.push_back(l);
  for (std::size_t d = 0; d < data.dams.size(); ++d)
    for (const std::string& l : dam_lines(data, offers, plan, options, d)) lines.push_back(l);
  return lines;
}

void write_advice(const fs::path& dir, const Options& options, std::ostream& out) {
  const ClassData data = load_class(dir);
  // The same offers must feed the plan, the advice and the CSV, because plan.sire indexes its
  // sires.
  const Offers o = offers(data, options.promote, options.weights);
  const Plan plan = optimal_plan(data, o, options.plan_options());
  const std::vector<std::string> lines = advice_lines(data, o, plan, options);
  // Both files are staged and appear only at commit. The advice is printed after the commit, so
  // the console shows it only once both files are in place.
  common::Staging staging(dir);
  common::LineWriter& text = staging.create(common::kAdviceFile);
  for (const std::string& line : lines) text.line(line);
  common::LineWriter& csv = staging.create(common::kPlanFile);
  for (const std::string& line : plan_csv_lines(data, o, plan)) csv.line(line);
  staging.commit();
  for (const std::string& line : lines) out << line << '\n';
  out.flush();
}

// The plan file is read first, so a malformed plan stops before the class is loaded. The class is
// loaded without reliabilities: only the parents are read, which is all the inbreeding check
// needs.
int check_plan_file(const fs::path& dir, const fs::path& plan, const Options& options,
                    std::ostream& out) {
  const std::vector<PlannedMating> lines = read_plan_file(plan);
  const ClassData data = load_class(dir, false);
  const Offers o = offers(data, options.promote, options.weights);
  const std::vector<Warning> warnings = check_plan(data, o, lines, options.plan_options());
  // Only the file name, not the path, appears in the messages.
  const std::string name = plan.filename().string();
  for (const Warning& w : warnings) out << warning_text(w, name) << '\n';
  if (warnings.empty())
    out << name << ": every dam of herd 1 is mated within " << percent(options.max_f)
        << " and every sire within his share.\n";
  out.flush();
  return warnings.empty() ? 0 : 1;
}

// The plan is checked with default PlanOptions and default weights. A stop raised while loading
// the class or while checking is caught and reported as the plan being unchecked. In that case
// nothing else is printed, and the caller goes on.
void print_plan_warnings(const fs::path& dir, const std::string& plan_name,
                         const std::vector<PlannedMating>& lines,
                         std::optional<std::int32_t> promote, std::ostream& err, Unmated unmated) {
  std::vector<Warning> warnings;
  try {
    const ClassData data = load_class(dir, false);
    warnings = check_plan(data, offers(data, promote), lines, PlanOptions{});
  } catch (const common::Stop& e) {
    err << plan_name << ": the plan was not checked: " << e.what() << '\n';
    return;
  }
  // Unmated warnings are left out only when the caller asks for kLeftOut. Every other kind is
  // always printed.
  for (const Warning& w : warnings)
    if (w.kind != Warning::Kind::kUnmated || unmated == Unmated::kListed)
      err << warning_text(w, plan_name) << '\n';
  err.flush();
}

}  // namespace advice
