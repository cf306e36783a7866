// kalvo-advice: the AI sires for every cow and heifer of herd 1, with the inbreeding of the
// calf, and a plan of matings for `matings --plan`, in the current working directory.
#include <iostream>
#include <sstream>
#include <string>

#include "advice/advice.h"
#include "common/cli.h"
#include "common/errors.h"
#include "common/files.h"

namespace {

const common::Program kProgram{
    "kalvo-advice",
    "Usage: kalvo-advice [--promote YEARLING] [--weights MILK,FAT,PROTEIN,SC]\n"
    "\n"
    "Mating advice for herd 1, run in a class directory after a run of kalvo. For every cow\n"
    "and heifer that matings offers, lists the best AI sires by PTA milk, each with the\n"
    "inbreeding coefficient of the calf (half the relationship of sire and dam, from the whole\n"
    "pedigree); a calf above 6.25 % is marked with '!'.\n"
    "\n"
    "Reads RUN.SYS, PEDIGREE.SYS, SIRES.SYS and DAMS.SYS. Writes ADVICE.TXT (also printed) and\n"
    "PLAN.CSV: one line per dam, cow,sire,pta_milk,calf_f, with the suggested sire: the highest\n"
    "PTA milk (or index) among the sires whose calf stays at or below 6.25 %, else the sire\n"
    "giving the least inbred calf. Edit PLAN.CSV (a blank sire leaves the dam unmated) and\n"
    "hand it to matings --plan PLAN.CSV.\n"
    "\n"
    "  --promote YEARLING  count yearling bull YEARLING of herd 1 as promoted to AI sire (give\n"
    "                      matings the same --promote)\n"
    "  --weights W         rank by the index W1 x PTA milk + W2 x PTA fat % + W3 x PTA\n"
    "                      protein % + W4 x PTA SC (default 1,0,0,0: PTA milk)\n"
    "  --help              print this text\n"
    "  --version           print the version\n",
    {{"--promote", true}, {"--weights", true}},
    0,
    0};

// A whole number from the command line, or a stop naming the option.
std::int32_t whole_number(const std::string& option, const std::string& text) {
  std::size_t used = 0;
  long v = 0;
  try {
    v = std::stol(text, &used);
  } catch (const std::exception&) {
    used = 0;
  }
  if (used != text.size() || text.empty() || v < 1 || v > 2147483647)
    common::stop(option + ": expected a positive whole number, found '" + text + "'");
  return static_cast<std::int32_t>(v);
}

// Four numbers separated by commas.
std::array<double, setup::kTraits> weights(const std::string& text) {
  std::array<double, setup::kTraits> w{};
  std::stringstream in(text);
  std::string item;
  int n = 0;
  while (std::getline(in, item, ',')) {
    std::size_t used = 0;
    double v = 0;
    try {
      v = std::stod(item, &used);
    } catch (const std::exception&) {
      used = 0;
    }
    if (n >= setup::kTraits || item.empty() || used != item.size())
      common::stop("--weights: expected four numbers milk,fat,protein,sc, found '" + text + "'");
    w[n++] = v;
  }
  if (n != setup::kTraits)
    common::stop("--weights: expected four numbers milk,fat,protein,sc, found '" + text + "'");
  return w;
}

}  // namespace

int main(int argc, char** argv) {
  common::CommandLine line;
  if (auto status = common::read_command_line(kProgram, argc, argv, line, std::cout, std::cerr))
    return *status;
  return common::run_main("kalvo-advice", [&] {
    advice::Options options;
    if (line.has("--promote")) options.promote = whole_number("--promote", line.value("--promote"));
    if (line.has("--weights")) {
      options.weights = weights(line.value("--weights"));
      options.weighted = true;
    }
    // ADVICE.TXT and PLAN.CSV are written into the class directory.
    common::require_class_directory(".");
    common::DirectoryLock lock(".");
    common::recover_class_directory(".", std::cerr);
    advice::write_advice(".", options, std::cout);
    return 0;
  });
}
