// matings: the console dialogue in which the manager of herd 1 chooses the next year's matings,
// in the current working directory.
#include <iostream>

#include "common/cli.h"
#include "matings/dialogue.h"

namespace {

const common::Program kProgram{
    "matings",
    "Usage: matings [--help | --version]\n"
    "\n"
    "The dialogue in which the manager of herd 1 chooses next year's matings, run in a class\n"
    "directory between two runs of kalvo. It asks whether one of the herd's yearling bulls\n"
    "becomes an AI sire, then, cow by cow, which AI sire she is mated to (ID 0 ends the list).\n"
    "\n"
    "Reads RUN.SYS, SIRES.SYS and DAMS.SYS, written by kalvo's last run. Writes YEARLINGS.TXT\n"
    "and MATINGS.TXT, which the next run of kalvo uses up, and JOKER.TXT, which keeps every\n"
    "mating typed so far: an interrupted dialogue is resumed by answering Y to its first\n"
    "question. Cows and heifers left without a sire leave the herd at the next run.\n"
    "\n"
    "  --help     print this text\n"
    "  --version  print the version\n",
    {},
    0,
    0};

}  // namespace

int main(int argc, char** argv) {
  common::CommandLine line;
  if (auto status = common::read_command_line(kProgram, argc, argv, line, std::cout, std::cerr))
    return *status;
  return common::run_main("matings", [] { return matings::run_matings(".", std::cin, std::cout); });
}
