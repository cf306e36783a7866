// The mating plan of herd 1 as a breeding course teaches it, shared by kalvo-advice,
// `matings --plan` and the course server.
//
// A class directory is read once into ClassData: the AI sires on offer with their PTAs, their
// reliability and recorded daughters; herd 1's yearling bulls with their parent-average PTAs;
// herd 1's dams (cows, then heifers, in DAMS.SYS order); and the inbreeding coefficient of the
// calf of every dam by every AI sire and every yearling bull. Everything else works on that
// data and reads no file:
//   - offers():          the sires on offer for a given promotion (the promoted bull last);
//   - candidates():      per dam, the sires with PTA, %R, daughters and calf inbreeding (the
//                        sire chooser);
//   - optimal_plan():    one sire per dam, the highest total merit under an inbreeding limit
//                        and a limit on each sire's share of the dams (a transportation
//                        problem solved exactly as a minimum-cost flow);
//   - check_plan():      the warnings of an edited plan;
//   - promotion_advice(): the yearling bulls ranked, and whether promoting the best pays.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "simulator/setup/traits.h"

namespace advice {

// The limits of a plan, by default: a calf at most as inbred as one of first cousins, and no
// sire on more than a fifth of the dams.
inline constexpr double kDefaultMaxF = 0.0625;
inline constexpr double kDefaultMaxShare = 0.20;

// ---- The class directory's inputs --------------------------------------------------------------

// An AI sire of SIRES.SYS, or a yearling bull of herd 1 (candidate for promotion).
struct Bull {
  std::int32_t id = 0;  // SIRES.SYS field 2: the AI-sire ID, or the yearling's ID
  // PTA milk (kg), fat %, protein %, SC as SIRES.SYS lists them (a yearling: parent average).
  std::array<double, setup::kTraits> pta{};
  double rel = 0;     // reliability of the PTA, 0 to 1 (a yearling: of his parent average)
  int daughters = 0;  // daughters with a complete lactation record
  int row = 0;        // the animal's row in the pedigree (a yearling: a row after the table)
};

// A dam of herd 1 that the matings dialogue offers.
struct Dam {
  std::int32_t id = 0;  // DAMS.SYS field 3
  bool heifer = false;
  double rel = 0;  // reliability of her evaluation (a heifer: of her parent average)
  int row = 0;     // her row in the pedigree (a heifer: a row after the table)
};

struct ClassData {
  std::int32_t next_run = 0;            // RUN.SYS line 1
  std::vector<Bull> sires;              // the AI sires in SIRES.SYS order
  std::vector<Bull> yearlings;          // herd 1's yearling bulls in SIRES.SYS order
  std::vector<Dam> dams;                // herd 1's cows, then heifers, in DAMS.SYS order
  std::vector<double> sire_calf_f;      // [dam * sires.size() + sire]
  std::vector<double> yearling_calf_f;  // [dam * yearlings.size() + yearling]

  // The ID the promoted yearling receives as AI sire in the next run.
  std::int32_t promoted_id() const;
  double calf_f_by_sire(std::size_t dam, std::size_t sire) const {
    return sire_calf_f[dam * sires.size() + sire];
  }
  double calf_f_by_yearling(std::size_t dam, std::size_t yearling) const {
    return yearling_calf_f[dam * yearlings.size() + yearling];
  }
};

// Reads RUN.SYS, PARAM.TXT, PEDIGREE.SYS, SIMVAL.SYS, SIRES.SYS, DAMS.SYS and RECORDS.SYS of
// `dir` (with `reliabilities` false, only RUN.SYS, PEDIGREE.SYS, SIRES.SYS and DAMS.SYS, and
// every rel and daughters is 0). The reliabilities and recorded daughters are those of the
// last run's sires report. Bad input is a common::Stop naming the file and the line. The
// caller holds the directory's lock.
ClassData load_class(const std::filesystem::path& dir, bool reliabilities = true);

// ---- Sires on offer and the sire chooser -------------------------------------------------------

// A sire that a dam can be mated to: an AI sire, or the promoted yearling (last).
struct Offer {
  std::int32_t id = 0;        // the AI-sire ID (the promoted bull: the ID he will receive)
  std::int32_t yearling = 0;  // the promoted bull's yearling ID; 0 for an AI sire
  std::array<double, setup::kTraits> pta{};
  double rel = 0;
  int daughters = 0;
  double merit = 0;  // the weighted sum of the PTAs (PTA milk by default)
};

struct Offers {
  std::vector<Offer> sires;
  std::vector<double> calf_f;  // [dam * sires.size() + sire]
  double f(std::size_t dam, std::size_t sire) const { return calf_f[dam * sires.size() + sire]; }
};

using Weights = std::array<double, setup::kTraits>;  // of PTA milk, fat %, protein %, SC
inline constexpr Weights kMilkOnly{1.0, 0.0, 0.0, 0.0};

// The AI sires, then the yearling `promote` of herd 1 when one is given (a common::Stop when
// he is not a yearling bull of herd 1), each with its merit under `weights`.
Offers offers(const ClassData& data, std::optional<std::int32_t> promote,
              const Weights& weights = kMilkOnly);

// ---- The optimal plan --------------------------------------------------------------------------

struct PlanOptions {
  Weights weights = kMilkOnly;
  double max_f = kDefaultMaxF;          // a calf's inbreeding at most this
  double max_share = kDefaultMaxShare;  // of the herd's dams per sire, rounded up to whole dams
  std::optional<std::int32_t> promote;  // a yearling of herd 1 counted as a sire
};

// One sire per dam. Among all assignments within the limits, the plan has the highest total
// merit; among those of equal merit, the lowest total calf inbreeding (each calf's in
// hundredths of a percent); among those, the
// lowest sum of the sires' places in the list of offers (sires listed first are preferred);
// what is still tied then is settled by exchanges between two dams, the earlier dam (DAMS.SYS
// order) taking the sire listed earlier.
struct Plan {
  std::vector<std::size_t> sire;  // per dam: its sire, an index into Offers::sires
  // Dams without any sire within max_f: each has the sire giving her calf the least
  // inbreeding (the best merit among those), and is listed here (indices of dams).
  std::vector<std::size_t> over_limit;
  int capacity = 0;                // dams per sire at most
  bool share_raised = false;       // max_share could not cover all dams: capacity is the smallest
                                   // that can
  double total_merit = 0;          // sum of the planned sires' merit over the dams
  double unconstrained_merit = 0;  // the best sire on every dam, no limit
  double mean_f = 0, max_f = 0;    // of the planned calves
};

Plan optimal_plan(const ClassData& data, const Offers& offers, const PlanOptions& options);

// The dams per sire that `share` allows: share x dams, rounded up to whole dams.
int share_capacity(double share, std::size_t dams);

// A sire in the chooser of one dam.
struct Candidate {
  std::size_t sire = 0;  // index into Offers::sires
  double calf_f = 0;
  bool over_f = false;   // calf above max_f
  bool planned = false;  // the plan's sire for this dam
};

// The sires of `offers` for dam `dam`, best merit first (ties in list order), each with the
// calf's inbreeding, marked over the limit and planned as `plan` says.
std::vector<Candidate> candidates(const Offers& offers, const Plan& plan, std::size_t dam,
                                  double max_f = kDefaultMaxF);

// The lines of PLAN.CSV for `plan`: the header cow,sire,pta_milk,rel,calf_f, then one line per
// dam (ID, sire's ID, PTA milk with 2 decimals, %R as a whole number, calf F with 4 decimals),
// without line ends.
std::vector<std::string> plan_csv_lines(const ClassData& data, const Offers& offers,
                                        const Plan& plan);

// ---- The check of an edited plan ---------------------------------------------------------------

// A line of an edited plan: a dam and her sire (0: left unmated), as PLAN.CSV gives them.
struct PlannedMating {
  long line = 0;  // line of the plan's file (0 when the plan did not come from a file)
  std::int32_t cow = 0;
  std::int32_t sire = 0;
};

struct Warning {
  enum class Kind {
    kInbred,       // the calf above max_f
    kOverShare,    // a sire on more dams than max_share allows
    kUnmated,      // a dam of herd 1 that the plan leaves unmated
    kUnknownDam,   // not a cow or heifer of herd 1
    kUnknownSire,  // not an AI sire on offer (nor the promoted bull)
    kRepeatedDam,  // a dam planned on an earlier line already
  };
  Kind kind = Kind::kInbred;
  long line = 0;  // the plan's line (0 for a dam left unmated or a sire's share)
  std::int32_t cow = 0;
  std::int32_t sire = 0;
  double calf_f = 0;         // kInbred: the calf's inbreeding
  bool unavoidable = false;  // kInbred: no sire on offer keeps her calf within the limit
  int dams = 0;              // kOverShare: the dams the plan gives the sire
  int capacity = 0;          // kOverShare: the dams his share allows
};

// Recomputes the calf inbreeding of every planned mating and lists what breaks the limits or
// names an unknown animal: the lines in plan order, then the sires over their share (in the
// order of offers), then the dams left unmated (DAMS.SYS order).
std::vector<Warning> check_plan(const ClassData& data, const Offers& offers,
                                const std::vector<PlannedMating>& plan, const PlanOptions& options);

// The warning as one line of text, as kalvo-advice --check and matings --plan print it.
std::string warning_text(const Warning& w, const std::string& plan_name);

// Reads an edited PLAN.CSV with common::read_plan_rows, each cow and sire as an ID (0 for a
// blank sire). A field that is not an ID is a common::Stop naming the file and the line.
std::vector<PlannedMating> read_plan_file(const std::filesystem::path& path);

// ---- Promotion advice --------------------------------------------------------------------------

struct YearlingAdvice {
  std::size_t yearling = 0;  // index into ClassData::yearlings
  double merit = 0;          // parent-average merit under the weights
  double mean_calf_f = 0;    // over herd 1's dams, if he were used on all of them
};

struct PromotionAdvice {
  std::vector<YearlingAdvice> ranked;  // best merit first, ties in SIRES.SYS order
  double plan_merit = 0;               // of the plan without promotion
  double promoted_plan_merit = 0;      // of the plan with the best yearling promoted
  bool raises = false;                 // promoting the best raises the plan's total merit
};

// Ranks herd 1's yearling bulls and plans once with the best promoted (options.promote is
// ignored). Empty when herd 1 has no yearling bull.
PromotionAdvice promotion_advice(const ClassData& data, const PlanOptions& options);

}  // namespace advice
