// The term's settings and the calendar's times. Local times go through the C library's time
// zone functions with TZ set to the course's zone once, at start, before any thread runs.
#include "server/term.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>

#include "common/errors.h"
#include "common/file_names.h"

namespace server {

// The names kept in the course's default-decision setting; fallback_named reads them back. The
// empty string after the switch is reached only by a value outside the enum.
const char* fallback_name(Fallback f) {
  switch (f) {
    case Fallback::kAdvice:
      return "advice";
    case Fallback::kBest:
      return "best";
    case Fallback::kKalvo:
      return "kalvo";
  }
  return "";
}

// Compares `name` with the name of each entry of kFallbacks in turn, so an unknown or differently
// cased name gives nothing.
std::optional<Fallback> fallback_named(std::string_view name) {
  for (Fallback f : kFallbacks)
    if (name == fallback_name(f)) return f;
  return std::nullopt;
}

const char* fallback_text(Fallback f) {
  switch (f) {
    case Fallback::kAdvice:
      return "the mating advice's optimal plan";
    case Fallback::kBest:
      return "the AI sire with the highest PTA for milk for every dam";
    case Fallback::kKalvo:
      return "kalvo's automatic matings (the cows only: the heifers leave the herd)";
  }
  return "";
}

// An unset setting means the advice's plan. A set but unknown value stops with the database's name
// and the value made printable, rather than quietly using a default.
Fallback course_fallback(Store& store) {
  const std::optional<std::string> name = store.setting(kFallbackSetting);
  if (!name) return Fallback::kAdvice;
  const std::optional<Fallback> f = fallback_named(*name);
  if (!f)
    common::stop(std::string(common::kCourseDatabase) + ": the setting default decision is '" +
                 common::printable(*name) + "', not advice, best or kalvo");
  return *f;
}

// The ranking is open only for the exact value "open"; an unset setting reads as "" and so as
// closed.
bool ranking_open(Store& store) {
  return store.setting(kRankingSetting).value_or("") == "open";
}

// Checks the name's shape first, then that a zone file exists. For example, "Europe/Paris" passes
// the shape, while "../x" fails at its first character.
bool valid_time_zone(std::string_view zone) {
  if (zone.empty() || zone.size() > 64) return false;
  char previous = '/';
  for (char c : zone) {
    const bool word = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                      c == '_' || c == '+' || c == '-';
    // No part may be empty or start with anything but a letter: no "..", no "/x", no "x//y".
    if (previous == '/' && !((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))) return false;
    if (!word && c != '/') return false;
    previous = c;
  }
  // Rejects a trailing slash; an empty name was already refused above.
  if (previous == '/') return false;
  const std::filesystem::path file = std::filesystem::path("/usr/share/zoneinfo") / zone;
  // The error_code overload makes a missing or unreadable path give false instead of throwing.
  std::error_code ec;
  return std::filesystem::is_regular_file(file, ec);
}

// Changes the process-wide zone that localtime_r and mktime below use.
void use_time_zone(const std::string& zone) {
  ::setenv("TZ", zone.c_str(), 1);
  ::tzset();
}

// An unset zone means UTC; a zone this system lacks stops the server rather than silently using
// UTC.
std::string course_time_zone(Store& store) {
  const std::string zone = store.setting(kTimeZoneSetting).value_or("UTC");
  if (!valid_time_zone(zone))
    common::stop(std::string(common::kCourseDatabase) + ": the course's time zone '" +
                 common::printable(zone) + "' is not a zone of this system");
  return zone;
}

namespace {

std::tm local(std::int64_t t) {
  const std::time_t tt = static_cast<std::time_t>(t);
  std::tm tm{};
  localtime_r(&tt, &tm);
  return tm;
}

// A format longer than the 64-byte buffer leaves strftime's output unspecified; the two formats
// used here fit.
std::string formatted(std::int64_t t, const char* format) {
  const std::tm tm = local(t);
  char b[64];
  std::strftime(b, sizeof b, format, &tm);
  return b;
}

}  // namespace

std::string local_time_text(std::int64_t t) {
  return formatted(t, "%Y-%m-%d %H:%M %Z");
}

std::string local_input_value(std::int64_t t) {
  return formatted(t, "%Y-%m-%dT%H:%M");
}

std::optional<std::int64_t> parse_local_time(std::string_view text) {
  // Exactly YYYY-MM-DDTHH:MM, as a date-and-time field sends it (seconds are not asked for).
  if (text.size() != 16 || text[4] != '-' || text[7] != '-' || text[10] != 'T' || text[13] != ':')
    return std::nullopt;
  // A non-digit gives -1, which every range check below rejects.
  const auto number = [&](std::size_t at, std::size_t n) -> int {
    int v = 0;
    for (std::size_t i = at; i < at + n; ++i) {
      if (text[i] < '0' || text[i] > '9') return -1;
      v = v * 10 + (text[i] - '0');
    }
    return v;
  };
  std::tm tm{};
  const int year = number(0, 4), month = number(5, 2), day = number(8, 2);
  const int hour = number(11, 2), minute = number(14, 2);
  if (year < 1970 || year > 9999 || month < 1 || month > 12 || day < 1 || day > 31 || hour < 0 ||
      hour > 23 || minute < 0 || minute > 59)
    return std::nullopt;
  tm.tm_year = year - 1900;
  tm.tm_mon = month - 1;
  tm.tm_mday = day;
  tm.tm_hour = hour;
  tm.tm_min = minute;
  // A value of -1 lets mktime decide whether daylight saving applies at that local time.
  tm.tm_isdst = -1;
  // A day 30 in February is normalized by mktime to early March, so the tm_mday check fails and
  // nothing is returned.
  const std::time_t t = std::mktime(&tm);
  // mktime moves a day past the month's end, or an hour the zone skips, elsewhere: such a time
  // is not the one asked for.
  if (t == static_cast<std::time_t>(-1) || tm.tm_year != year - 1900 || tm.tm_mon != month - 1 ||
      tm.tm_mday != day || tm.tm_hour != hour || tm.tm_min != minute)
    return std::nullopt;
  return static_cast<std::int64_t>(t);
}

// Adds calendar days in local time, so across a daylight-saving change 12:00 stays 12:00 the next
// day, 23 or 25 hours later.
std::int64_t days_later(std::int64_t t, int days) {
  std::tm tm = local(t);
  tm.tm_mday += days;
  tm.tm_isdst = -1;
  return static_cast<std::int64_t>(std::mktime(&tm));
}

// For example, 90061 seconds gives 1501 minutes, 25 hours and 1 day, so "1 day 1 hour"; minutes
// are dropped once days show. 3600 gives "1 hour".
std::string time_left_text(std::int64_t seconds) {
  if (seconds <= 0) return "passed";
  if (seconds < 60) return "less than a minute";
  const std::int64_t minutes = seconds / 60, hours = minutes / 60, days = hours / 24;
  const auto unit = [](std::int64_t n, const char* one) {
    return std::to_string(n) + " " + one + (n == 1 ? "" : "s");
  };
  if (days > 0) return unit(days, "day") + (hours % 24 ? " " + unit(hours % 24, "hour") : "");
  if (hours > 0)
    return unit(hours, "hour") + (minutes % 60 ? " " + unit(minutes % 60, "minute") : "");
  return unit(minutes, "minute");
}

}  // namespace server
