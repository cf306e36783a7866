// The term of a course: the deadline of each year's decisions, set and shown in the course's
// time zone; the course's default decision for a class directory whose students submitted
// nothing by the deadline; and whether the students may see the ranking. The settings live in
// the course database; the deadlines in its table of their own (store.h).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "server/store.h"

namespace server {

// ---- The course's default decision ------------------------------------------------------------

// What the advance gives herd 1 of a class directory without the students' decisions: the
// mating advice's optimal plan (as kalvo-advice writes it in PLAN.CSV), the AI sire with the
// highest PTA for milk for every dam, or nothing, so that kalvo mates the cows automatically and
// the heifers leave the herd.
enum class Fallback { kAdvice, kBest, kKalvo };
inline constexpr Fallback kFallbacks[] = {Fallback::kAdvice, Fallback::kBest, Fallback::kKalvo};

// The setting's value: "advice", "best", "kalvo".
const char* fallback_name(Fallback f);
std::optional<Fallback> fallback_named(std::string_view name);
// What it does, in a line of the pages: "the mating advice's optimal plan".
const char* fallback_text(Fallback f);

inline constexpr const char* kFallbackSetting = "default decision";
// The course's default: the setting, or the advice's plan when none was set.
Fallback course_fallback(Store& store);

// ---- Who sees the ranking ------------------------------------------------------------------

inline constexpr const char* kRankingSetting = "ranking for students";
// The students may see the ranking of the course ("open"); off unless the instructor opens it.
bool ranking_open(Store& store);

// ---- The calendar --------------------------------------------------------------------------

// The course's time zone: an IANA name ("Europe/Helsinki", "UTC"), set by kalvo-server new.
inline constexpr const char* kTimeZoneSetting = "time zone";
// A deadline repeated every this many days after each advance (0 or missing: not repeated).
inline constexpr const char* kRepeatSetting = "deadline every";

// A zone name of letters, digits, '_', '+', '-' in parts between '/', with its file in the
// system's time-zone database (/usr/share/zoneinfo).
bool valid_time_zone(std::string_view zone);
// Makes `zone` the zone of every local time of this process (TZ): called once, before the
// server starts its threads.
void use_time_zone(const std::string& zone);
// The course's zone as the setting holds it ("UTC" when none was set); a bad value is a
// common::Stop naming the course database.
std::string course_time_zone(Store& store);

// `t` as the course's local time: "2025-10-14 18:00 EEST".
std::string local_time_text(std::int64_t t);
// `t` as the value of a date-and-time field: "2025-10-14T18:00".
std::string local_input_value(std::int64_t t);
// A date-and-time field's value ("2025-10-14T18:00") as a time; nothing when it is not one, or
// names a local time that the zone skips.
std::optional<std::int64_t> parse_local_time(std::string_view text);
// The same local time `days` days after `t`.
std::int64_t days_later(std::int64_t t, int days);
// What is left until a deadline, `seconds` ahead: "2 days 3 hours", "3 hours 5 minutes",
// "12 minutes", "less than a minute", "passed".
std::string time_left_text(std::int64_t seconds);

}  // namespace server
