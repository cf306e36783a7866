// matings: the console dialogue in which the manager of herd 1 chooses the next year's matings,
// in the current working directory.
#include <iostream>

#include <optional>
#include <string>

#include "common/cli.h"
#include "common/errors.h"
#include "common/file_names.h"
#include "common/files.h"
#include "matings/dialogue.h"
#include "matings/genotype_order.h"
#include "matings/plan_intake.h"

namespace {

// The usage text, printed after each refusal in main, and the option table, in which true marks
// the options that take a value, as the usage shows.
const common::Program kProgram{
    "matings",
    "Usage: matings [--help | --version]\n"
    "       matings --plan FILE [--promote YEARLING]\n"
    "       matings --genotype ID[,ID...] | --candidates\n"
    "\n"
    "The dialogue in which the manager of herd 1 chooses next year's matings, run in a class\n"
    "directory between two runs of kalvo. It asks whether one of the herd's yearling bulls\n"
    "becomes an AI sire, then, cow by cow, which AI sire she is mated to (ID 0 ends the list).\n"
    "\n"
    "Reads " +
        std::string(common::kRunFile) + ", " + common::kSiresFile + " and " + common::kDamsFile +
        ", written by kalvo's last run. Writes " + common::kYearlingsFile +
        "\n"
        "and " +
        std::string(common::kMatingsFile) + ", which the next run of kalvo uses up, and " +
        common::kJokerFile +
        ", which keeps every\n"
        "mating typed so far: an interrupted dialogue is resumed by answering Y to its first\n"
        "question. Cows and heifers left without a sire leave the herd at the next run.\n"
        "\n"
        "With --plan, the choices come from FILE instead of the dialogue: a CSV file with a "
        "header\n"
        "line naming a cow and a sire column (" +
        std::string(common::kPlanFile) +
        " of kalvo-advice, edited). A dam left out or\n"
        "with a blank sire is not mated. The files written are those the dialogue writes for the\n"
        "same choices; a bad line is named and nothing is written.\n"
        "\n"
        "In a genomic class, --genotype orders genotype tests of herd 1's cows, heifers, yearling\n"
        "bulls and calves (IDs as the last herd report shows them, separated by commas) for the\n"
        "next run of kalvo, which makes them. It writes " +
        std::string(common::kGenotypingFile) +
        ", replacing an earlier order, and\n"
        "nothing else. --candidates lists the animals an order may name, with their PTA milk,\n"
        "reliability and the run of their genotype.\n"
        "\n"
        "  --plan FILE          take the matings from FILE\n"
        "  --promote YEARLING   with --plan: promote yearling bull YEARLING of herd 1 to AI sire\n"
        "  --genotype IDS       order genotype tests of herd 1's animals IDS for the next run\n"
        "  --candidates         list herd 1's animals a genotype order may name\n"
        "  --help               print this text\n"
        "  --version            print the version\n",
    {{"--plan", true}, {"--promote", true}, {"--genotype", true}, {"--candidates", false}},
    0,
    0};

}  // namespace

int main(int argc, char** argv) {
  common::CommandLine line;
  if (auto status = common::read_command_line(kProgram, argc, argv, line, std::cout, std::cerr))
    return *status;
  // --promote without --plan is refused here, before the lambda runs, since the dialogue asks for
  // the bull itself.
  if (line.has("--promote") && !line.has("--plan")) {
    std::cerr << "matings: --promote is given with --plan only (the dialogue asks for the bull)\n\n"
              << kProgram.usage;
    return common::kStopStatus;
  }
  // Counting both genotype options lets one test refuse them together as well as either one beside
  // --plan or --promote: --genotype 5 --plan p.csv gives 1 with --plan present and stops.
  const int genotyping = (line.has("--genotype") ? 1 : 0) + (line.has("--candidates") ? 1 : 0);
  if (genotyping > 0 && (genotyping > 1 || line.has("--plan") || line.has("--promote"))) {
    std::cerr << "matings: --genotype and --candidates are each given alone\n\n" << kProgram.usage;
    return common::kStopStatus;
  }
  return common::run_main("matings", [&] {
    std::optional<std::int32_t> promote;
    if (line.has("--promote")) {
      // The ID is checked before the class directory is touched. Nine digits at most keep it
      // within std::stoi's 32-bit range, and an empty value stops.
      const std::string text = line.value("--promote");
      if (text.empty() || text.size() > 9 ||
          text.find_first_not_of("0123456789") != std::string::npos)
        common::stop("--promote: expected the ID of a yearling bull, found '" + text + "'");
      promote = std::stoi(text);
    }
    // An interrupted run's commit is completed or discarded before anything is read. A plan
    // holds the directory's lock throughout; the dialogue takes it again only while it writes.
    common::require_class_directory(".");
    // Held in an optional so the dialogue's branch can release it early; the other branches keep
    // it until the lambda returns and it is destroyed.
    std::optional<common::DirectoryLock> lock;
    lock.emplace(".");
    common::recover_class_directory(".", std::cerr);
    // The genotype options and the plan return from here with the lock still held and after the
    // recovery, so each reads the directory as the last commit left it.
    if (line.has("--candidates")) return matings::list_candidates(".", std::cout);
    if (line.has("--genotype"))
      return matings::order_genotypes(".", line.value("--genotype"), std::cout);
    if (line.has("--plan")) return matings::run_plan(".", line.value("--plan"), promote);
    // Released so the lock is not held while the dialogue waits for replies on standard input.
    lock.reset();
    return matings::run_matings(".", std::cin, std::cout);
  });
}
