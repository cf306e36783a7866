// kalvo-dashboard: the instructor's view of one or several class directories, as one HTML page
// or as spreadsheet files.
#include <filesystem>
#include <iostream>
#include <memory>
#include <vector>

#include "common/cli.h"
#include "common/errors.h"
#include "common/files.h"
#include "dashboard/class_data.h"
#include "dashboard/page.h"
#include "dashboard/spreadsheets.h"

namespace {

const common::Program kProgram{
    "kalvo-dashboard",
    "Usage: kalvo-dashboard [-o FILE] DIR...\n"
    "       kalvo-dashboard --csv DIR...\n"
    "\n"
    "Draws what the classes in the directories DIR... did over the years simulated so far, in\n"
    "one self-contained HTML file (default dashboard.html) that opens offline in any browser\n"
    "and prints: for each class the genetic level of milk, fat %, protein % and SC of herd 1\n"
    "against the class mean and the best other herd, the mean inbreeding, the frequency of\n"
    "allele 1 of the two marker genes and the cows per herd; with several directories (one\n"
    "per student) herd 1 of each side by side and a ranking by genetic gain for milk per year.\n"
    "It reads PARAM.TXT, EVOL.SYS and CENSUS.SYS of each directory and changes none of them.\n"
    "\n"
    "With --csv it writes instead, into each DIR, EVOL.csv (year, herd and every column of\n"
    "EVOL.SYS by name) and CENSUS.csv (every column of CENSUS.SYS by name) for spreadsheets.\n"
    "\n"
    "  -o, --output FILE  write the page to FILE\n"
    "  --csv              write the spreadsheet files instead of a page\n"
    "  --help             print this text\n"
    "  --version          print the version\n",
    {{"-o", true}, {"--output", true}, {"--csv", false}},
    1,
    100000};

}  // namespace

int main(int argc, char** argv) {
  common::CommandLine line;
  if (auto status = common::read_command_line(kProgram, argc, argv, line, std::cout, std::cerr))
    return *status;
  return common::run_main("kalvo-dashboard", [&] {
    const bool csv = line.has("--csv");
    if (csv && (line.has("-o") || line.has("--output")))
      common::stop("--csv writes into each directory; it takes no -o");
    // The spreadsheet files are written into the class directories: each is locked, and an
    // interrupted run's commit completed or discarded, before it is read. The page only reads.
    std::vector<std::unique_ptr<common::DirectoryLock>> locks;
    if (csv) {
      for (const std::string& dir : line.operands) {
        if (!std::filesystem::is_directory(dir)) continue;  // read_class names it
        common::require_class_directory(dir);
        locks.push_back(std::make_unique<common::DirectoryLock>(dir));
        common::recover_class_directory(dir, std::cerr);
      }
    }
    std::vector<dashboard::ClassData> classes;
    for (const std::string& dir : line.operands) classes.push_back(dashboard::read_class(dir));
    if (csv) {
      for (const auto& c : classes) dashboard::write_spreadsheets(c);
      return 0;
    }
    const std::string out = line.value("-o", line.value("--output", "dashboard.html"));
    common::write_file_atomically(out, out, dashboard::page(dashboard::figures(classes)));
    std::cout << out << ": " << classes.size() << (classes.size() == 1 ? " class\n" : " classes\n");
    return 0;
  });
}
