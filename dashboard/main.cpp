// kalvo-dashboard: the instructor's view of one or several class directories, as one HTML page
// or as spreadsheet files.
#include <filesystem>
#include <iostream>
#include <memory>
#include <vector>

#include "common/cli.h"
#include "common/errors.h"
#include "common/file_names.h"
#include "common/files.h"
#include "dashboard/class_data.h"
#include "dashboard/page.h"
#include "dashboard/spreadsheets.h"

namespace {

// The option table marks -o, --output and --csv-course as taking a value and --csv as a flag; the
// help text is assembled from the shared file-name constants so it names the same files the code
// reads.
const common::Program kProgram{
    "kalvo-dashboard",
    "Usage: kalvo-dashboard [-o FILE] DIR...\n"
    "       kalvo-dashboard --csv DIR...\n"
    "       kalvo-dashboard --csv-course FILE DIR...\n"
    "\n"
    "Draws what the students did in the class directories DIR... (one per student, herd 1\n"
    "being the student's herd) over the years simulated so far, in one self-contained HTML\n"
    "file (default " +
        std::string(common::kDashboardPage) +
        ") that opens offline in any browser and prints. With several\n"
        "directories: a ranking of the students, sortable by any column; herd 1 of every student\n"
        "as a grey line in each chart, the one chosen in the ranking (or under the pointer) in\n"
        "colour; and genetic gain per year against inbreeding per year, a point per student. For\n"
        "each student: the true (simulated) genetic level of milk, fat %, protein % and SC, the\n"
        "mean inbreeding, the milk yield, the cows, and the frequency of allele 1 of the two\n"
        "marker genes, of herd 1 against the class mean and the best other herd.\n"
        "It reads " +
        std::string(common::kParamFile) + ", " + common::kEvolFile + " and " + common::kCensusFile +
        " of each directory and changes none of them.\n"
        "A directory that cannot be read is named on standard error with the reason and shown as\n"
        "a row \"not readable: REASON\" of the ranking; the others are drawn.\n"
        "\n"
        "With --csv it writes instead, into each DIR, EVOL.csv (year, herd and every column of\n" +
        std::string(common::kEvolFile) + " by name) and CENSUS.csv (every column of " +
        common::kCensusFile +
        " by name) for spreadsheets.\n"
        "With --csv-course it writes FILE: one line per student and year, with the student's\n"
        "rank (equal gains, equal ranks), genetic gain for milk and inbreeding per year, and\n"
        "herd 1's columns of " +
        std::string(common::kEvolFile) +
        "; UTF-8 with a byte-order mark, for spreadsheets.\n"
        "\n"
        "  -o, --output FILE     write the page to FILE\n"
        "  --csv                 write the spreadsheet files instead of a page\n"
        "  --csv-course FILE     write the course's spreadsheet FILE instead of a page\n"
        "  --help                print this text\n"
        "  --version             print the version\n"
        "\n"
        "Exit status: 0 when every directory was read, 1 when some could not be (the others are\n"
        "drawn or written), 2 when none could be, or on a usage error.\n",
    {{"-o", true}, {"--output", true}, {"--csv", false}, {"--csv-course", true}},
    1,
    100000};

// Names every unreadable directory on standard error.
void report(const std::vector<dashboard::Unreadable>& unreadable) {
  // Reasons are printed in the order the directories were given, each after the program name,
  // before any summary on standard output.
  for (const dashboard::Unreadable& u : unreadable)
    std::cerr << "kalvo-dashboard: " << u.reason << "\n";
}

// 0 when every directory was read, 1 when only some were.
int status_of(const std::vector<dashboard::Unreadable>& unreadable) {
  // Never yields 2: each caller stops or returns common::kStopStatus first when nothing at all
  // could be read.
  return unreadable.empty() ? 0 : 1;
}

// Gives "1 student" for one and "3 students" for three; 0 would give "0 students", but callers
// only reach it after at least one directory was read.
std::string count(std::size_t n) {
  return std::to_string(n) + (n == 1 ? " student" : " students");
}

}  // namespace

int main(int argc, char** argv) {
  common::CommandLine line;
  // A status here ends the program before any directory is touched; otherwise `line` holds the
  // options and operands.
  if (auto status = common::read_command_line(kProgram, argc, argv, line, std::cout, std::cerr))
    return *status;
  // The lambda's return value is the exit status; common::stop throws common::Stop, which only the
  // --csv loop below catches itself.
  return common::run_main("kalvo-dashboard", [&] {
    const bool csv = line.has("--csv");
    const bool course_csv = line.has("--csv-course");
    const bool page = line.has("-o") || line.has("--output");
    // The flags add as 0 or 1, so --csv with -o gives 2 and stops; -o and --output together still
    // count as one choice.
    if (csv + course_csv + page > 1)
      common::stop("-o, --csv and --csv-course each write something else; give one of them");
    const std::vector<std::filesystem::path> dirs(line.operands.begin(), line.operands.end());
    // Without any flag the page is written under its default name, since course_csv is false and
    // the page branch follows.
    if (!csv) {
      // The page and the course file only read the directories.
      if (course_csv) {
        const std::string out = line.value("--csv-course");
        dashboard::Course course = dashboard::read_course(dirs);
        report(course.unreadable);
        // The reasons are reported first, so every unreadable directory is still named when
        // nothing is written.
        if (course.students.empty()) common::stop("no directory could be read; nothing written");
        common::write_file_atomically(
            out, out, dashboard::course_csv_text(dashboard::course_csv(course.students)));
        std::cout << out << ": " << count(course.students.size()) << "\n";
        return status_of(course.unreadable);
      }
      // --output is only looked at when -o is absent.
      const std::string out = line.value("-o", line.value("--output", common::kDashboardPage));
      const dashboard::CoursePage made = dashboard::render_course_page(dirs);
      report(made.unreadable);
      if (made.drawn == 0) common::stop("no directory could be read; no page written");
      common::write_file_atomically(out, out, made.html);
      std::cout << out << ": " << count(made.drawn)
                << (made.unreadable.empty()
                        ? std::string()
                        : ", " + std::to_string(made.unreadable.size()) + " not readable")
                << "\n";
      return status_of(made.unreadable);
    }
    // The spreadsheet files are written into the class directories: each is locked, and an
    // interrupted run's commit completed or discarded, before it is read.
    std::vector<dashboard::Unreadable> unreadable;
    // Counts directories whose two files were committed; zero means exit status 2 even if some
    // reasons were printed.
    std::size_t written = 0;
    for (const std::filesystem::path& dir : dirs) {
      try {
        std::unique_ptr<common::DirectoryLock> lock;
        // A path that is not a directory gets no lock and goes straight to read_class, whose Stop
        // turns it into an unreadable entry.
        if (std::filesystem::is_directory(dir)) {  // read_class names a missing one
          common::require_class_directory(dir);
          // The lock lives until the end of this try block, so it spans the read and the staged
          // write, and is released on a throw as well.
          lock = std::make_unique<common::DirectoryLock>(dir);
          common::recover_class_directory(dir, std::cerr);
        }
        dashboard::write_spreadsheets(dashboard::read_class(dir));
        ++written;
      } catch (const common::Stop& e) {
        // One directory's failure is recorded and the loop goes on; only common::Stop is caught
        // here, any other exception leaves the whole run.
        unreadable.push_back({dir, dashboard::directory_label(dir), e.what()});
      }
    }
    report(unreadable);
    if (written == 0) return common::kStopStatus;
    return status_of(unreadable);
  });
}
