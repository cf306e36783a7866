// kalvo-advice: the AI sires for every cow and heifer of herd 1, with the inbreeding of the
// calf, and a plan of matings for `matings --plan`, in the current working directory.
#include <iostream>
#include <sstream>
#include <string>

#include "advice/advice.h"
#include "common/cli.h"
#include "common/errors.h"
#include "common/file_names.h"
#include "common/files.h"

namespace {

// The help text is built from the common file-name constants, so the names it prints are those the
// program reads and writes. The option list names every option that main asks the command line
// for.
const common::Program kProgram{
    "kalvo-advice",
    "Usage: kalvo-advice [--promote YEARLING] [--weights MILK,FAT,PROTEIN,SC] [--max-f F]\n"
    "                    [--max-share S] [--check " +
        std::string(common::kPlanFile) +
        "]\n"
        "\n"
        "Mating advice for herd 1, run in a class directory after a run of kalvo. For every cow\n"
        "and heifer that matings offers, lists the best AI sires by PTA milk, each with its\n"
        "reliability (%R), its daughters with a complete lactation and the inbreeding coefficient\n"
        "of the calf (half the relationship of sire and dam, from the whole pedigree).\n"
        "\n"
        "The plan assigns one AI sire to every dam so that the total PTA milk (or index) is the\n"
        "highest possible with every calf at most F inbred and no sire on more than the share S\n"
        "of the dams (rounded up to whole dams; a promoted yearling counts as a sire). A dam for\n"
        "whom no sire keeps the calf within F gets the sire whose calf is least inbred; when the\n"
        "sires cannot cover all dams within S, the smallest share that can is used. Of plans of\n"
        "equal merit the one with the least inbred calves is taken, then the one using the sires\n"
        "listed first in " +
        std::string(common::kSiresFile) +
        ".\n"
        "\n"
        "Reads " +
        std::string(common::kRunFile) + ", " + common::kParamFile + ", " + common::kPedigreeFile +
        ", " + common::kSimvalFile + ", " + common::kSiresFile + ", " + common::kDamsFile +
        " and " + common::kRecordsFile +
        ".\n"
        "Writes " +
        std::string(common::kAdviceFile) +
        " (also printed): the sires per dam, the plan's sires and shares, its\n"
        "calves' inbreeding, its total against the best sire on every dam, and whether promoting\n"
        "the best yearling bull would raise it; and " +
        std::string(common::kPlanFile) +
        ": one line per dam,\n"
        "cow,sire,pta_milk,rel,calf_f. Edit " +
        std::string(common::kPlanFile) +
        " (a blank sire leaves the dam unmated), check\n"
        "it with --check and hand it to matings --plan " +
        std::string(common::kPlanFile) +
        ".\n"
        "\n"
        "  --promote YEARLING  count yearling bull YEARLING of herd 1 as promoted to AI sire "
        "(give\n"
        "                      matings the same --promote)\n"
        "  --weights W         rank by the index W1 x PTA milk + W2 x PTA fat % + W3 x PTA\n"
        "                      protein % + W4 x PTA SC (default 1,0,0,0: PTA milk)\n"
        "  --max-f F           the calves' inbreeding limit, a fraction or a percent (default\n"
        "                      6.25%)\n"
        "  --max-share S       the share of the dams one sire may take, a fraction or a percent\n"
        "                      (default 20%)\n"
        "  --check " +
        std::string(common::kPlanFile) +
        "    check an edited plan instead: recompute every calf's inbreeding and\n"
        "                      report calves over the limit, sires over their share, dams left\n"
        "                      unmated and unknown IDs; writes nothing; exit 0 when the plan "
        "holds,\n"
        "                      1 when something is reported, 2 on bad input\n"
        "  --help              print this text\n"
        "  --version           print the version\n",
    {{"--promote", true},
     {"--weights", true},
     {"--max-f", true},
     {"--max-share", true},
     {"--check", true}},
    0,
    0};

// A share or a limit: a fraction from 0 to 1, or a percent with a '%' after it.
double fraction(const std::string& option, const std::string& text, bool zero_allowed) {
  // A trailing '%' is stripped and scales the number by 0.01. "6.25%" gives 0.0625, "0.2" stays
  // 0.2, and "20" is 20, which is above 1 and is refused. A lone "%" leaves an empty number, which
  // is refused too.
  std::string number = text;
  double scale = 1;
  if (!number.empty() && number.back() == '%') {
    number.pop_back();
    scale = 0.01;
  }
  std::size_t used = 0;
  double v = -1;
  try {
    // A parse failure sets used to 0, so it falls through to the same stop as any trailing text.
    v = std::stod(number, &used) * scale;
  } catch (const std::exception&) {
    used = 0;
  }
  // Every number must be used whole, so "0.2x" is refused. The range test is written as !(v >= 0
  // && v <= 1) so that a NaN fails it too. --max-f may be 0, but --max-share may not, since a zero
  // share would leave every dam without a sire.
  if (number.empty() || used != number.size() || !(v >= 0 && v <= 1) || (!zero_allowed && v == 0))
    common::stop(option + ": expected a fraction from 0 to 1 or a percent such as 6.25%, found '" +
                 text + "'");
  return v;
}

// A whole number from the command line, or a stop naming the option.
std::int32_t whole_number(const std::string& option, const std::string& text) {
  // stol catches both malformed and out-of-range text, and either one leads to the stop. IDs run
  // from 1 to the largest int32, so 0, negative values and "12abc" are refused.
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
  // Items are split at commas, and each must be a number used whole. An empty item, as in
  // "1,,0,0", stops. So does a fifth item. A count other than setup::kTraits stops after the loop,
  // which refuses "1,0,0" as well.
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
  // read_command_line sets a status when the program should end before any work. That status is
  // then the exit code.
  if (auto status = common::read_command_line(kProgram, argc, argv, line, std::cout, std::cerr))
    return *status;
  return common::run_main("kalvo-advice", [&] {
    advice::Options options;
    // Every option is parsed before the directory is touched, so bad option text stops without
    // taking the lock.
    if (line.has("--promote")) options.promote = whole_number("--promote", line.value("--promote"));
    if (line.has("--weights")) {
      options.weights = weights(line.value("--weights"));
      // weighted is set whenever --weights is given, even with 1,0,0,0, so the advice then shows
      // the index column and says "index".
      options.weighted = true;
    }
    if (line.has("--max-f")) options.max_f = fraction("--max-f", line.value("--max-f"), true);
    if (line.has("--max-share"))
      options.max_share = fraction("--max-share", line.value("--max-share"), false);
    // ADVICE.TXT and PLAN.CSV are written into the class directory; a check writes nothing.
    common::require_class_directory(".");
    common::DirectoryLock lock(".");
    common::recover_class_directory(".", std::cerr);
    // A check returns 0 or 1 and writes no file. Otherwise the advice and the plan are written and
    // the program exits with 0.
    if (line.has("--check"))
      return advice::check_plan_file(".", line.value("--check"), options, std::cout);
    advice::write_advice(".", options, std::cout);
    return 0;
  });
}
