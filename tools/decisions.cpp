// kalvo-decisions: writes the decision files of a whole class without a dialogue, so that a
// class can be simulated over several years unattended (demonstrations and tests), or adds the
// other herds' matings to a student's decisions for herd 1 (decisions/ holds both). Runs in the
// current working directory, under its lock.
#include <iostream>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/cli.h"
#include "common/errors.h"
#include "common/file_names.h"
#include "common/files.h"
#include "common/layouts.h"
#include "decisions/decisions.h"

namespace {

// The option list marks --other-herds with true, and main reads its argument through line.value;
// --force stands alone.
const common::Program kProgram{
    "kalvo-decisions",
    "Usage: kalvo-decisions [--force] [best | random | cycle] [SEED]\n"
    "       kalvo-decisions --other-herds STRATEGY [best | random | cycle] [SEED]\n"
    "\n"
    "Writes the decisions of every herd of the class in the current directory, as matings\n"
    "does for herd 1, so that kalvo can run year after year unattended: " +
        std::string(common::kYearlingsFile) +
        " (no\n"
        "yearling bull promoted) and " +
        std::string(common::kMatingsFile) + ", in which every cow and heifer of " +
        common::kDamsFile +
        " is\n"
        "mated to an AI sire of " +
        std::string(common::kSiresFile) +
        " (at most 99 per herd):\n"
        "\n"
        "  best    every female to the AI sire with the highest PTA for milk\n"
        "  random  each female to an AI sire drawn at random, by a generator started from SEED\n"
        "          (a whole number, 1 if left out)\n"
        "  cycle   the AI sires in turn (the default)\n"
        "\n"
        "Decision files already in the directory are left as they are (the program stops with\n"
        "status 2) unless --force is given.\n"
        "\n"
        "With --other-herds STRATEGY (best, random or cycle) it mates instead the cows and "
        "heifers\n"
        "of every herd but herd 1 by STRATEGY, so that the other herds of the class keep their\n"
        "size. A " +
        std::string(common::kMatingsFile) +
        " already there (the student's) keeps every line as it is and gets the\n"
        "lines of the herds it does not mate; without one, herd 1 is mated by the strategy of the\n"
        "operands, and " +
        std::string(common::kYearlingsFile) +
        " (no promotion) is written if missing.\n"
        "\n"
        "  --force    replace " +
        std::string(common::kYearlingsFile) + " and " + common::kMatingsFile +
        " if they exist\n"
        "  --other-herds STRATEGY\n"
        "             add the matings of the herds other than herd 1\n"
        "  --help     print this text\n"
        "  --version  print the version\n",
    {{"--force"}, {"--other-herds", true}},
    0,
    2};

// The choice and the seed of the operands; nothing when they are not a choice and a seed.
std::optional<std::pair<decisions::Strategy, std::uint64_t>> choice_of(
    const std::vector<std::string>& operands) {
  // No operands means cycle with seed 1; an unknown strategy name makes the whole choice nothing.
  const auto choice = decisions::strategy_named(operands.empty() ? "cycle" : operands[0]);
  if (!choice) return std::nullopt;
  std::uint64_t seed = 1;
  if (operands.size() > 1) {
    const std::string& text = operands[1];
    // Only digits are taken, at most 18 of them, so the value stays below 10^18 and stoull cannot
    // overflow; "007" gives 7, while "", "-1" and "+5" are refused.
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos ||
        text.size() > 18)
      return std::nullopt;
    seed = std::stoull(text);
  }
  return std::make_pair(*choice, seed);
}

}  // namespace

int main(int argc, char** argv) {
  common::CommandLine line;
  // A returned status ends main at once; otherwise `line` holds the options and operands read
  // against kProgram.
  if (auto status = common::read_command_line(kProgram, argc, argv, line, std::cout, std::cerr))
    return *status;
  // The operands are checked even with --other-herds, because their seed drives the other herds
  // and their strategy mates herd 1 when the student gave no matings file.
  const auto choice = choice_of(line.operands);
  if (!choice) {
    std::cerr << "kalvo-decisions: expected best, random or cycle, and a whole-number seed\n\n"
              << kProgram.usage;
    return common::kStopStatus;
  }
  const bool force = line.has("--force");
  std::optional<decisions::Strategy> other;
  if (line.has("--other-herds")) {
    other = decisions::strategy_named(line.value("--other-herds"));
    if (!other) {
      std::cerr << "kalvo-decisions: --other-herds is best, random or cycle\n\n" << kProgram.usage;
      return common::kStopStatus;
    }
  }
  // The help text states this rule: --other-herds keeps the student's matings file, while --force
  // would replace it, so the two options are refused together.
  if (other && force) {
    std::cerr << "kalvo-decisions: --other-herds keeps the student's " +
                     std::string(common::kMatingsFile) +
                     ", which --force "
                     "would replace; give one of them\n\n"
              << kProgram.usage;
    return common::kStopStatus;
  }
  return common::run_main("kalvo-decisions", [&] {
    // The directory is checked before the lock is taken, and recovery runs after it, so recovery
    // and every write happen while the lock is held.
    common::require_class_directory(".");
    common::DirectoryLock lock(".");
    common::recover_class_directory(".", std::cerr);
    if (!other) {
      // With --force, existing decision files are replaced; without it they are left as they are
      // and the program stops.
      decisions::write_every_herd(".", choice->first, choice->second, force);
      return 0;
    }
    // Herds other than 1 are mated by *other. The operands' strategy is passed last, and the help
    // text says herd 1 is mated by it when no student file exists.
    const auto added = decisions::add_other_herds(".", *other, choice->second, choice->first);
    // For example, 120 matings for 9 herds kept beside the student's file print "120 matings of 9
    // other herds added to herd 1's lines"; a count of 1 prints "other herd".
    std::cout << common::kMatingsFile << ": " << added.matings << " matings of " << added.herds
              << (added.herds == 1 ? " other herd" : " other herds") << " added"
              << (added.kept_student_file ? " to herd 1's lines" : "") << "\n";
    return 0;
  });
}
