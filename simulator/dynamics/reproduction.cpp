// Conception and pregnancy. Each service conceives with the conception rate of its number (a
// uniform below the rate), the fourth without a draw. In the first run the service sire is a
// random base AI sire and a pregnancy that calves before the virtual date is calved at once; in
// later runs the sire is the chosen bull and the caller decides when she calves.
#include "simulator/dynamics/reproduction.h"

#include <algorithm>

#include "simulator/dynamics/calving.h"
#include "simulator/random/random.h"

namespace dynamics {

namespace {

using herd::kLastEvent;
using herd::kService;
using herd::kServiceSire;

// The conception rate of services 1 to 3.
double conception_rate(const setup::Params& p, int service) {
  return service == 1 ? p.cr1 : service == 2 ? p.cr2 : p.cr3;
}

}  // namespace

bool first_run_cycle(herd::Database& db, setup::Context& ctx, int n) {
  const setup::Params& p = ctx.par;
  double u = rnd::unif(ctx.seed);
  db.dat(n, kServiceSire) = static_cast<int>(p.nsire0 * u + 1);

  int service = 1;
  int date = db.dat.get(n, kLastEvent) + kFirstServiceDays;
  while (service < 4) {
    u = rnd::unif(ctx.seed);
    if (conception_rate(p, service) > u) break;
    ++service;
    date += kServiceIntervalDays;
  }

  db.dat(n, kLastEvent) = date;
  if (date + kGestationDays >= ctx.vdate) {
    db.dat(n, kService) = service;
    return false;
  }
  db.dat(n, kService) = 0;
  db.dat(n, kLastEvent) = date + kGestationDays;
  return true;
}

void breed(herd::Database& db, setup::Context& ctx, int c, int b) {
  const setup::Params& p = ctx.par;
  db.dat(c, kServiceSire) = b;
  db.dat(c, kService) = 1;
  db.dat(c, kLastEvent) += kFirstServiceDays;
  for (int service = 1; service < 4; ++service) {
    double u = rnd::unif(ctx.seed);
    if (conception_rate(p, service) > u) return;
    db.dat(c, kService) = service + 1;
    db.dat(c, kLastEvent) += kServiceIntervalDays;
  }
}

int cycle_start(const herd::Database& db, int c) {
  return db.dat.get(c, kLastEvent) - kServiceIntervalDays * db.dat.get(c, kService) -
         kServiceOffsetDays;
}

std::optional<int> last_calving(const herd::Database& db, int c) {
  if (db.dat.get(c, kService) == 0) return db.dat.get(c, kLastEvent);
  const int x = cycle_start(db, c);
  if (x > db.dat.get(c, herd::kBirth) + kFirstServiceAgeDays) return x;
  return std::nullopt;
}

int calvings(const herd::Database& db, int c, int vdate, int completed) {
  const int x = cycle_start(db, c);
  const bool running = db.dat.get(c, kService) > 0 && vdate - x <= kCompleteLactationDays &&
                       x - db.dat.get(c, herd::kBirth) > kFirstServiceAgeDays;
  return completed + (running ? 1 : 0);
}

double services_per_conception(const herd::Database& db, int c, int calvings) {
  const int first_service = db.dat.get(c, herd::kBirth) + kFirstServiceAgeDays;
  return (static_cast<double>(db.dat.get(c, kLastEvent) - first_service -
                              kGestationDays * calvings - kFirstServiceDays * calvings) /
          static_cast<double>(calvings + 1)) /
             kServiceIntervalDays +
         1;
}

double days_open(double services) {
  return kServiceIntervalDays * services + kServiceOffsetDays;
}

void record_disposal(herd::Database& db, int c, std::optional<int> day) {
  if (day) {
    db.dat(c, kServiceSire) = *day;
  } else {
    db.left_undated.push_back(c);
  }
}

std::optional<int> disposal_date(const herd::Database& db, int c) {
  if (std::find(db.left_undated.begin(), db.left_undated.end(), c) != db.left_undated.end())
    return std::nullopt;
  return db.dat.get(c, kServiceSire);
}

}  // namespace dynamics
