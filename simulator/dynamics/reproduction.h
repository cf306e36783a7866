// The breeding cycle of a female: from a reference date (her calving, or one year of age for a
// heifer) she is first served after 60 days and then every 21 days until she conceives; the
// fourth service always conceives, and she calves 275 days after the conceiving service.
//
// The animal table keeps her cycle in three columns: while she is pregnant dat(kLastEvent) is the
// date of the conceiving service and dat(kService) its number, otherwise dat(kLastEvent) is her
// last calving and dat(kService) 0; dat(kServiceSire) is the service sire's row (after she has
// left the herd, the disposal date). The cycle is written here and read back here, for the
// reports: her cycle's start, last calving, calvings, services per conception and days open;
// so is the day she left the herd.
#pragma once

#include <optional>

#include "simulator/herd/database.h"
#include "simulator/setup/context.h"

namespace dynamics {

// Days from the reference date to the first service, between services, and of gestation.
inline constexpr int kFirstServiceDays = 60;
inline constexpr int kServiceIntervalDays = 21;
inline constexpr int kGestationDays = 275;
// A heifer's first breeding cycle starts at one year of age, so she is first served at 425 days.
inline constexpr int kBreedingAgeDays = 365;
inline constexpr int kFirstServiceAgeDays = kBreedingAgeDays + kFirstServiceDays;
// The last service lies this many days after the reference date, plus one interval per repeat.
inline constexpr int kServiceOffsetDays = kFirstServiceDays - kServiceIntervalDays;

// One breeding cycle of base female n in the first run, from dat(n, kLastEvent): a random base
// AI sire (one uniform), then one uniform per service up to the third. Returns true when the
// pregnancy calves before vdate: dat(n, kLastEvent) is then the calving date and
// dat(n, kService) = 0, and the caller simulates the calving. Otherwise she is left pregnant:
// dat(n, kLastEvent) = conception date and dat(n, kService) = the conceiving service.
bool first_run_cycle(herd::Database& db, setup::Context& ctx, int n);

// Breeding of female c to the bull of animal row b in a later run, from dat(c, kLastEvent):
// afterwards dat(c, kServiceSire) = b, dat(c, kLastEvent) = the conception date and
// dat(c, kService) the conceiving service.
void breed(herd::Database& db, setup::Context& ctx, int c, int b);

// ---- Reading the cycle back ----

// The reference date of female c's current cycle: her last service less the wait before the
// first service and the repeated services (with dat(kService) = 0, 39 days before her calving).
int cycle_start(const herd::Database& db, int c);
// Her last calving: dat(kLastEvent) when she is not pregnant, else the start of her cycle when it
// lies after the age of a heifer's first service; none for a heifer that has not calved.
std::optional<int> last_calving(const herd::Database& db, int c);
// Her calvings at virtual date vdate: her `completed` lactations, and one more when she is
// pregnant from a cycle that started with a calving whose lactation still runs.
int calvings(const herd::Database& db, int c, int vdate, int completed);
// Her average services per conception over her `calvings` + 1 conceptions: the days from her
// first service as a heifer to her last, less the gestations and waits of her calvings, in
// service intervals, plus one.
double services_per_conception(const herd::Database& db, int c, int calvings);
// The days open that `services` services per conception give.
double days_open(double services);

// ---- Leaving the herd ----
// A female has left the herd once her age class has reached the one she leaves at
// (dat(kParity) == dat(kExitParity)). Her disposal day then takes the place of the service
// sire's row in dat(kServiceSire). A heifer whose first breeding already reaches that age class
// leaves before any disposal day is drawn: she keeps the sire's row, and db.left_undated lists
// her instead.

// Records that female c has left the herd on `day`, or without a day (she is listed in
// db.left_undated).
void record_disposal(herd::Database& db, int c, std::optional<int> day);
// The day female c, who has left the herd, left it; none when she left without a day.
std::optional<int> disposal_date(const herd::Database& db, int c);

}  // namespace dynamics
