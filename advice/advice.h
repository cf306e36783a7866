// advice/ holds kalvo-advice, the mating advice for herd 1. It may use simulator/genetics (with the
// folders it stands on) and common/.
//
// Mating advice for the manager of herd 1, read from the class directory after a run of kalvo:
// for every cow and heifer that the matings dialogue offers, the AI sires ranked by PTA milk
// (or by an index of the four PTAs), each with the inbreeding its calf would have, and a
// suggested sire per dam in PLAN.CSV, which `matings --plan` takes back.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <ostream>
#include <vector>

#include "simulator/setup/traits.h"

namespace advice {

inline constexpr const char* kAdviceFile = "ADVICE.TXT";
inline constexpr const char* kPlanFile = "PLAN.CSV";

// A calf above this inbreeding coefficient is flagged and its sire is not suggested while
// another sire keeps the calf at or below it: 1/16, the inbreeding of a calf of first cousins.
inline constexpr double kFlaggedInbreeding = 0.0625;

struct Options {
  // A yearling bull of herd 1 to be promoted with the matings: he joins the AI sires, last.
  std::optional<std::int32_t> promote;
  // Weights of PTA milk, fat %, protein % and SC in the index the sires are ranked by.
  std::array<double, setup::kTraits> weights{1.0, 0.0, 0.0, 0.0};
  bool weighted = false;  // weights were given: the index is shown
  // Sires shown per dam in ADVICE.TXT (the suggested sire is always shown).
  int shown = 5;
};

// An AI sire on offer (the promoted bull last), as SIRES.SYS lists it.
struct SireOffer {
  std::int32_t id = 0;
  std::array<double, setup::kTraits> pta{};  // milk, fat %, protein %, SC
  double index = 0;                          // the weighted sum of the PTAs
};

// A dam of herd 1 with the inbreeding of her calf by each sire.
struct DamAdvice {
  std::int32_t id = 0;
  bool heifer = false;
  std::vector<double> calf_f;  // per sire, in the order of the sires
  std::size_t suggested = 0;   // the sire suggested for her
};

struct Advice {
  std::int32_t next_run = 0;
  std::int32_t promoted_yearling = 0;  // 0: none
  std::vector<SireOffer> sires;
  std::vector<std::size_t> ranking;  // the sires by index, best first; ties in list order
  std::vector<DamAdvice> dams;       // in the order of the matings dialogue
};

// The advice from RUN.SYS, PEDIGREE.SYS, SIRES.SYS and DAMS.SYS of `dir`. Bad input is a
// common::Stop naming the file and the line.
Advice advise(const std::filesystem::path& dir, const Options& options);

// Reads RUN.SYS, PEDIGREE.SYS, SIRES.SYS and DAMS.SYS of `dir`, writes ADVICE.TXT and PLAN.CSV
// there (both at once, through the file layer's commit) and prints the advice on `out`. Bad
// input is a common::Stop naming the file and the line, and no file is written.
void write_advice(const std::filesystem::path& dir, const Options& options, std::ostream& out);

}  // namespace advice
