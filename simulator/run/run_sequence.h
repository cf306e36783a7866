// simulator/run holds the run driver and kalvo's main, the top of the simulator: it may use every
// simulator folder and common/, and nothing uses it.
//
// One run of kalvo: the steps of a run in their fixed order, over the files of a working
// directory.
#pragma once

#include <filesystem>
#include <ostream>

namespace run {

// Performs one run in `dir`, writing the banner and the iteration counter to `console`.
// Every output is staged and put in place only when the whole run has succeeded; a failure is
// a common::Stop and leaves the directory unchanged. Once the files are in place, a short
// account of the run (files written, herd 1's animals, the dams that left) goes to `account`
// when one is given. `threads` is the genetic evaluation's (setup::Context::threads); it
// changes no output.
void run_kalvo(const std::filesystem::path& dir, std::ostream& console,
               std::ostream* account = nullptr, int threads = 0);

// Reads and checks every input of the run `dir` is ready for (PARAM.TXT, the saved state, the
// decision files), in the run's order and with the run's own steps up to the evaluation, so
// that the first fault is reported exactly as the run would report it (a common::Stop). Writes
// nothing but one line on `console` when every input is in order. An interrupted commit (a
// journal in `dir`) is a Stop: only a run puts its files in place.
void check_kalvo(const std::filesystem::path& dir, std::ostream& console);

// Every read of a later run, in the run's order, without the simulation steps between them (no
// read depends on them): PARAM.TXT, RUN.SYS, the animal table, the sire and dam lists, EVOL.SYS,
// the virtual date, EFFECTS.SYS, the decision intake, CALVES.SYS and RECORDS.SYS. A PARAM.TXT
// of a first run ends the reading after PARAM.TXT. The fuzz targets of the readers read a class
// directory this way; a fault is the run's own common::Stop.
void read_later_run(const std::filesystem::path& dir);

}  // namespace run
