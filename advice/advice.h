// advice/ holds kalvo-advice, the mating advice for herd 1, and the plan library that
// `matings --plan` and the course server share (advice/plan.h). It may use simulator/genetics
// and simulator/dynamics (with the folders they stand on) and common/.
//
// Mating advice for the manager of herd 1, read from the class directory after a run of kalvo:
// for every cow and heifer that the matings dialogue offers, the AI sires ranked by PTA milk
// (or by an index of the four PTAs), each with its reliability, recorded daughters and the
// inbreeding its calf would have; the optimal plan within the inbreeding and share limits in
// PLAN.CSV, which `matings --plan` takes back; and whether promoting a yearling bull pays.
#pragma once

#include <filesystem>
#include <optional>
#include <ostream>

#include "advice/plan.h"
#include "common/file_names.h"

namespace advice {

struct Options {
  // A yearling bull of herd 1 to be promoted with the matings: he joins the AI sires, last.
  std::optional<std::int32_t> promote;
  // Weights of PTA milk, fat %, protein % and SC in the index the sires are ranked by.
  Weights weights = kMilkOnly;
  bool weighted = false;  // weights were given: the index is shown
  double max_f = kDefaultMaxF;
  double max_share = kDefaultMaxShare;
  // Sires shown per dam in ADVICE.TXT (the planned sire is always shown).
  int shown = 5;

  PlanOptions plan_options() const { return {weights, max_f, max_share, promote}; }
};

// The lines of ADVICE.TXT for the class read into `data`, with `plan` made from `offers`.
std::vector<std::string> advice_lines(const ClassData& data, const Offers& offers, const Plan& plan,
                                      const Options& options);

// Reads the class directory `dir` (see load_class), writes ADVICE.TXT and PLAN.CSV there
// (both at once, through the file layer's commit) and prints the advice on `out`. Bad input is
// a common::Stop naming the file and the line, and no file is written.
void write_advice(const std::filesystem::path& dir, const Options& options, std::ostream& out);

// Checks the edited plan at `plan` against the class directory `dir` and prints each warning
// on `out`, or that the plan holds. Writes nothing. Returns 0 when the plan holds, 1 when a
// warning was printed; bad input is a common::Stop.
int check_plan_file(const std::filesystem::path& dir, const std::filesystem::path& plan,
                    const Options& options, std::ostream& out);

// The warnings of the plan `lines` read from the file `plan_name`, with the default limits, as
// `matings --plan` prints them on `err` once it has written what the plan asks for. A class
// directory that cannot be read for the check is said on `err` and is not a stop: the plan's
// own reader has already checked every ID. With Unmated::kLeftOut the dams left unmated are not
// listed (the caller has named them already).
enum class Unmated { kListed, kLeftOut };
void print_plan_warnings(const std::filesystem::path& dir, const std::string& plan_name,
                         const std::vector<PlannedMating>& lines,
                         std::optional<std::int32_t> promote, std::ostream& err,
                         Unmated unmated = Unmated::kListed);

}  // namespace advice
