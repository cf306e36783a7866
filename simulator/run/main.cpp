// kalvo: advances every herd of the class one year, in the current working directory.
//
// KALVO_THREADS=1 in the environment solves the genetic evaluation on one thread (for
// comparison, or a machine shared with other work); KALVO_THREADS=2 on two. Without it the
// evaluation uses two threads for a large class when the machine has two cores. The output is
// the same either way.
#include <cstdlib>
#include <iostream>
#include <string>
#include <string_view>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "common/cli.h"
#include "common/file_names.h"
#include "common/files.h"
#include "simulator/run/run_sequence.h"

namespace {

// The --help text, with the file names of common/file_names.h.
std::string usage() {
  using namespace common;
  const std::string param = kParamFile;
  const std::string saved = std::string(kRunFile) + ", " + kPedigreeFile + ", " + kSimvalFile +
                            ",\n" + kSiresFile + ", " + kDamsFile + ", " + kCalvesFile + ", " +
                            kRecordsFile + ", " + kEffectsFile + ", " + kEvolFile;
  const std::string decisions = std::string(kYearlingsFile) + ", " + kMatingsFile;
  const std::string exports = std::string(kCowsCsvFile) + " and " + kCensusFile;
  return "Usage: kalvo [--check | --help | --version]\n"
         "\n"
         "Advances every herd of the class in the current directory by one year: matings,\n"
         "pregnancies, calvings, lactation records, calves and disposals, then a genetic "
         "evaluation\n"
         "of every animal. Run it in a class directory that holds the class's " +
         param + ".\n\nThe first run (run counter 1 on " + param +
         " line 5) builds the herds from " + param +
         " alone.\nA later run reads the state the last run saved (" + saved +
         ") and the decisions\nwritten by matings (" + decisions +
         "), which it uses up.\n"
         "A class whose directory holds " +
         kGenomeParamFile + " at its first run is genomic: its animals carry\ngenomes, " +
         "saved in " + kGenomeFile +
         ", and their true values follow from the QTL they carry.\n"
         "\n"
         "Writes the herd report of herd 1 (h001yrNN.txt), the sires report (SiresNN.txt), the\n"
         "genetic trend " +
         kEvolFile + ", the exports " + exports + ", the saved state, and\n" + param +
         " with the next run counter. The files change all at once: a run that stops on\n"
         "bad input says why on standard error, exits with status 2 and changes no file. A run\n"
         "that succeeds gives a short account on standard error: the files written, herd 1's\n"
         "cows, heifers and calves, and the dams that left the herd and why.\n"
         "\n"
         "  --check    read and check every file the next run would read, report the first\n"
         "             fault as the run would (status 2) or that all is in order (status 0);\n"
         "             run nothing and write no file\n"
         "  --help     print this text\n"
         "  --version  print the version\n";
}

const common::Program kProgram{"kalvo", usage(), {{"--check"}}, 0, 0};

}  // namespace

int main(int argc, char** argv) {
  common::CommandLine line;
  if (auto status = common::read_command_line(kProgram, argc, argv, line, std::cout, std::cerr))
    return *status;
  const char* threads = std::getenv("KALVO_THREADS");
  const int evaluation_threads = threads == nullptr                 ? 0
                                 : std::string_view(threads) == "1" ? 1
                                 : std::string_view(threads) == "2" ? 2
                                                                    : 0;
  const bool check = line.has("--check");
#if defined(__GLIBC__)
  // The steps of a run claim their large working lists and give them back one after the other
  // (the loaders', the evaluation's). Each block from 256 KB up is a mapping of its own, which
  // goes back to the system when released, instead of a hole in the heap that the next step's
  // lists may not fit: glibc would otherwise raise this size to the largest block released.
  mallopt(M_MMAP_THRESHOLD, 256 * 1024);
#endif
  // Another run holding the directory is told apart by the exit status, so that a program
  // that runs kalvo can try again without reading its message.
  return common::run_main(
      "kalvo",
      [check, evaluation_threads] {
        // One run at a time in a class directory; an interrupted run's commit is completed or
        // discarded before anything is read. A check writes nothing: it leaves an interrupted
        // commit to the next run (and says so).
        common::require_class_directory(".");
        common::DirectoryLock lock(".");
        if (check) {
          run::check_kalvo(".", std::cout);
        } else {
          common::recover_class_directory(".", std::cerr);
          run::run_kalvo(".", std::cout, &std::cerr, evaluation_threads);
        }
        return 0;
      },
      common::kBusyStatus);
}
