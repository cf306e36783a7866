// The matings page's data for a student's class directory: the AI sires on offer with their
// figures, herd 1's dams with the calf's inbreeding by each sire and the advice's sire, the
// yearling bulls that may be promoted, and the check of a submission. The lists and the advice
// are the advice library's (the same as kalvo-advice and matings --plan use); the dams' own
// figures are the last herd report's (server/report_figures.h).
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace server {

// An AI sire on offer to herd 1's dams, with his PTAs as the advice reads them.
struct SireOffer {
  std::int32_t id = 0;
  double milk = 0;  // PTA milk, for the plan's summary
  std::string pta_milk, pta_fat, pta_protein, pta_sc, reliability, daughters;
  bool promoted = false;  // the yearling promoted this year
};

// What a plan comes to: the mean PTA milk of the sires over the mated dams, the mean and the
// highest calf inbreeding, and the dams of each sire (in the sires' order).
struct PlanTotals {
  int mated = 0;
  double mean_pta = 0, mean_f = 0, max_f = 0;
  std::vector<int> dams_of;
};

// A cow or heifer of herd 1, in the order of the matings dialogue (cows, then heifers).
struct DamRow {
  std::int32_t id = 0;
  bool heifer = false;
  std::string age, parity, last_milk;
  std::string pta_milk, pta_fat, pta_protein, pta_sc, reliability;
  std::vector<double> calf_f;      // the calf's inbreeding with each AI sire, in their order
  std::vector<double> yearling_f;  // the calf's inbreeding with each yearling bull
  std::int32_t advised = 0;        // the advice's sire
  std::int32_t chosen = 0;         // the submitted sire, else the advised one; 0: not mated
};

// A yearling bull of herd 1 that may be promoted to AI sire.
struct YearlingRow {
  std::int32_t id = 0;
  double milk = 0;
  std::string pta_milk, pta_fat, pta_protein, pta_sc, reliability;
};

struct MatingsView {
  std::int32_t next_run = 0;
  std::int32_t promoted_id = 0;  // the AI-sire ID a yearling promoted now receives
  // The AI sires by the advice's merit (PTA milk), best first, then the promoted bull.
  std::vector<SireOffer> sires;
  int share_limit = 0;  // the most dams a sire may have under the advice's share
  PlanTotals advice;    // the advice's plan (the promoted bull not counted)
  std::vector<DamRow> dams;
  std::vector<YearlingRow> yearlings;
  std::int32_t promote = 0;  // the yearling chosen (submitted), 0: none
  bool submitted = false;    // MATINGS.TXT of this year is in the directory
  // The check of the submitted matings: calves above the inbreeding limit, sires over their
  // share of the dams, dams left unmated.
  std::vector<std::string> warnings;
};

// The page data of the matings page. A directory whose files cannot be read is a common::Stop.
MatingsView matings_view(const std::filesystem::path& dir);

}  // namespace server
