// Mating outcomes and disposals. Each mated female is taken through the year that ends at the
// virtual date. A pregnancy that calves only after that date just gets the chosen bull as its
// sire. Otherwise she enters a new productive year: a heifer is bred for the first time at one
// year of age; a cow that has reached the end of her productive life leaves the herd before
// calving again, on a random day between 300 days after her last calving (or one year before
// the virtual date, if later) and her expected calving; any other cow calves, with a lactation
// record and a calf, and is bred again to the chosen bull, calving again within the year when
// that pregnancy is short enough. Every mated female is listed in her herd's cow index.
#include "simulator/dynamics/mating_outcomes.h"

#include <cstdint>
#include <optional>

#include "simulator/dynamics/calving.h"
#include "simulator/dynamics/reproduction.h"
#include "simulator/random/random.h"

namespace dynamics {

namespace {

using herd::kBirth;
using herd::kLastEvent;
using herd::kParity;
using herd::kService;
using herd::kServiceSire;

// The mating of female c of herd h to the bull of animal row b.
void play_out_mating(herd::Database& db, setup::Context& ctx, int h, int b, int c) {
  const int vdate = ctx.vdate;
  auto dat = [&](herd::DatColumn col) -> std::int32_t& { return db.dat(c, col); };

  // A pregnancy that calves after the virtual date only changes its sire.
  if (dat(kLastEvent) + kGestationDays > vdate) {
    dat(kServiceSire) = b;
    herd::HerdCows::list(db, h, c);
    return;
  }

  dat(kParity) += 1;
  bool leaves = false;
  double disposal = 0.0;
  do {
    if (dat(kLastEvent) == 0) {
      // A heifer's first breeding, from one year of age.
      dat(kLastEvent) = dat(kBirth) + kBreedingAgeDays;
      dat(kServiceSire) = b;
      breed(db, ctx, c, b);
    } else {
      // A conception within the year before the virtual date was made to this year's bull; an
      // older one keeps the sire recorded in the previous run.
      if (dat(kLastEvent) >= vdate - 365) dat(kServiceSire) = b;
      if (herd::has_left(db, c)) {
        // She leaves before calving again: from 300 days after her last calving (her first
        // service of the cycle + 240), but not before the year began, up to the expected calving.
        int q = dat(kLastEvent) - kServiceIntervalDays * (dat(kService) - 1) + 240;
        if (vdate - 365 > q) q = vdate - 365;
        const int e = dat(kLastEvent) + kGestationDays;
        const double u = rnd::unif(ctx.seed);
        disposal = q + (e - q) * u + 1;
        leaves = true;
        break;
      }
      dat(kLastEvent) += kGestationDays;
      calve(db, ctx, c, h);
      breed(db, ctx, c, b);
    }
  } while (dat(kLastEvent) + kGestationDays < vdate);

  // The disposal day lies between q + 1 and e + 1, both days of the calendar (the dates of the
  // saved state are checked as they are read), so it fits a day number.
  if (leaves) record_disposal(db, c, static_cast<std::int32_t>(disposal));
  // A heifer whose first breeding reaches her exit age class leaves without a disposal date.
  if (!leaves && herd::has_left(db, c)) record_disposal(db, c, std::nullopt);
  herd::HerdCows::list(db, h, c);
}

}  // namespace

void process_matings(herd::Database& db, setup::Context& ctx) {
  const int nherds = ctx.par.nherds;
  db.left_undated.clear();
  for (int h = 1; h <= nherds; ++h) {
    herd::CalfBlocks::set_count(db.calf2, h, 0);
    herd::HerdCows::clear(db, h);
  }
  db.calf2_appended = 0;

  for (int i = 1; i <= db.nmat; ++i)
    play_out_mating(db, ctx, db.mat(i, herd::kMatHerd), db.mat(i, herd::kMatSire),
                    db.mat(i, herd::kMatDam));

  finish_calf1_insertions(db, nherds);
}

}  // namespace dynamics
