// kalvo-decisions: writes the decision files of a whole class without a dialogue, so that a
// class can be simulated over several years unattended (demonstrations and tests).
//
// Every cow and heifer listed in DAMS.SYS, of every herd, is mated to an AI sire of SIRES.SYS:
// best   every female to the AI sire with the highest PTA for milk;
// random each female to a sire drawn at random (a small generator seeded with `seed`);
// cycle  the sires in turn (the default).
// A herd gets at most 99 matings, the most that kalvo takes from the file for one herd.
// No yearling bull is promoted. Runs in the current working directory, and leaves decision
// files already there (a student's own, written by matings) alone unless told to replace them.
#include <cstdint>
#include <filesystem>
#include <iostream>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/cli.h"
#include "common/errors.h"
#include "common/files.h"
#include "common/format.h"
#include "common/freeform.h"
#include "common/layouts.h"

namespace {

const common::Program kProgram{
    "kalvo-decisions",
    "Usage: kalvo-decisions [--force] [best | random | cycle] [SEED]\n"
    "\n"
    "Writes the decisions of every herd of the class in the current directory, as matings\n"
    "does for herd 1, so that kalvo can run year after year unattended: YEARLINGS.TXT (no\n"
    "yearling bull promoted) and MATINGS.TXT, in which every cow and heifer of DAMS.SYS is\n"
    "mated to an AI sire of SIRES.SYS (at most 99 per herd):\n"
    "\n"
    "  best    every female to the AI sire with the highest PTA for milk\n"
    "  random  each female to an AI sire drawn at random, by a generator started from SEED\n"
    "          (a whole number, 1 if left out)\n"
    "  cycle   the AI sires in turn (the default)\n"
    "\n"
    "Decision files already in the directory are left as they are (the program stops with\n"
    "status 2) unless --force is given.\n"
    "\n"
    "  --force    replace YEARLINGS.TXT and MATINGS.TXT if they exist\n"
    "  --help     print this text\n"
    "  --version  print the version\n",
    {{"--force"}},
    0,
    2};

struct Sire {
  std::int32_t id = 0;
  double pta_milk = 0;
};

int write_decisions(const std::string& choice, std::uint64_t seed, bool force) {
  common::require_class_directory(".");
  common::DirectoryLock lock(".");
  common::recover_class_directory(".", std::cerr);
  if (!force)
    for (const char* name : {common::kYearlingsFile, common::kMatingsFile})
      if (std::filesystem::exists(name))
        common::stop_in_file(name, 0,
                             "the file exists (decisions written by matings?) and is left as it "
                             "is; give --force to replace it");
  std::vector<Sire> sires;
  {
    auto in = common::Reader::open("SIRES.SYS", "SIRES.SYS");
    while (!in.at_end()) {
      std::int32_t herd = 0, id = 0, row = 0, dam = 0, gene1 = 0, gene2 = 0;
      double pta_milk = 0;
      in.read(herd, id, row, dam, gene1, gene2, pta_milk);
      if (!common::is_ai_sire_id(id)) break;  // the yearling bulls follow the AI sires
      sires.push_back({id, pta_milk});
    }
  }
  if (sires.empty()) common::stop("SIRES.SYS: no AI sire listed");

  // Dams per herd, in file order (cows of every herd come before the heifers).
  std::map<std::int32_t, std::vector<std::int32_t>> dams;
  {
    auto in = common::Reader::open("DAMS.SYS", "DAMS.SYS");
    while (!in.at_end()) {
      std::vector<std::int32_t> f = in.read_ints(3);
      dams[f[0]].push_back(f[2]);
    }
  }

  std::size_t best = 0;
  for (std::size_t i = 1; i < sires.size(); ++i)
    if (sires[i].pta_milk > sires[best].pta_milk) best = i;

  common::Staging out(".");
  common::LineWriter& matings = out.create(common::kMatingsFile);
  matings.line(common::matings_header_line());
  std::uint64_t state = seed * 2862933555777941757ULL + 3037000493ULL;
  std::size_t turn = 0;
  for (const auto& [h, ids] : dams) {
    int taken = 0;
    for (std::int32_t id : ids) {
      if (++taken > common::kMaxFileMatingsPerHerd) break;
      std::size_t s = turn++ % sires.size();
      if (choice == "best") {
        s = best;
      } else if (choice == "random") {
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        s = static_cast<std::size_t>((state >> 33) % sires.size());
      }
      matings.line(common::mating_line({h, sires[s].id, id}));
    }
  }
  matings.line(common::matings_end_line());
  out.create(common::kYearlingsFile).line(common::no_promotion_line());
  out.commit();
  return 0;
}

// The choice and the seed of the operands; nothing when they are not a choice and a seed.
std::optional<std::pair<std::string, std::uint64_t>> choice_of(
    const std::vector<std::string>& operands) {
  const std::string choice = operands.empty() ? "cycle" : operands[0];
  if (choice != "best" && choice != "random" && choice != "cycle") return std::nullopt;
  std::uint64_t seed = 1;
  if (operands.size() > 1) {
    const std::string& text = operands[1];
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos ||
        text.size() > 18)
      return std::nullopt;
    seed = std::stoull(text);
  }
  return std::make_pair(choice, seed);
}

}  // namespace

int main(int argc, char** argv) {
  common::CommandLine line;
  if (auto status = common::read_command_line(kProgram, argc, argv, line, std::cout, std::cerr))
    return *status;
  const auto choice = choice_of(line.operands);
  if (!choice) {
    std::cerr << "kalvo-decisions: expected best, random or cycle, and a whole-number seed\n\n"
              << kProgram.usage;
    return common::kStopStatus;
  }
  const bool force = line.has("--force");
  return common::run_main("kalvo-decisions",
                          [&] { return write_decisions(choice->first, choice->second, force); });
}
