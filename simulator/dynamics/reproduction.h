// The breeding cycle of a female: from a reference date (her calving, or one year of age for a
// heifer) she is first served after 60 days and then every 21 days until she conceives; the
// fourth service always conceives, and she calves 275 days after the conceiving service.
#pragma once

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

}  // namespace dynamics
