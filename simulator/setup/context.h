// simulator/setup holds the run's vocabulary: PARAM.TXT, the calendar, the run context and the
// limits of a class. It may use simulator/random and common/; every other simulator folder stands
// on it.
//
// The run context: the values that steer one run of kalvo besides the herd database.
#pragma once

#include <optional>

#include "simulator/setup/calendar.h"
#include "simulator/setup/genome_params.h"
#include "simulator/setup/params.h"

namespace setup {

struct Context {
  Params par;
  // GENOME.TXT of a genomic class; none in a classic class.
  std::optional<GenomeParams> genome;
  bool first_run = false;  // PARAM.TXT's run counter is 1
  int iyear = 0;           // run counter in force (RUN.SYS's in a later run)
  double seed = 0;         // the stream state, advanced by every draw
  int vdate = 0;           // virtual date, day number
  int vdoy = 0;
  DateDigits digits{};  // of vdate
  // Threads of the genetic evaluation: 1 or 2; 0 chooses two for a large class when the machine
  // has two cores. The solutions are the same either way.
  int threads = 0;
};

// The virtual date of run `iyear` of the class of `par`.
inline VirtualDate run_date(const Params& par, int iyear) {
  return virtual_date(par.acyear, iyear, par.month(), par.day());
}

// Sets the virtual date of the run in force (ctx.iyear) in the context.
inline void set_run_date(Context& ctx) {
  const VirtualDate vd = run_date(ctx.par, ctx.iyear);
  ctx.vdate = vd.vdate;
  ctx.vdoy = vd.vdoy;
  ctx.digits = vd.digits;
}

}  // namespace setup
