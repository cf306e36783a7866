// The term's times in the course's zone (Europe/Helsinki: EET, UTC+2, in winter; EEST, UTC+3, in
// summer), the zone names a course may hold, the time left until a deadline, and kalvo's
// messages as the advance page shows them.
#include <gtest/gtest.h>

#include <ctime>
#include <optional>
#include <string>

#include "server/advance.h"
#include "server/term.h"

namespace server {
namespace {

// Seconds since the epoch of a UTC date and time.
std::int64_t utc(int y, int mo, int d, int h, int mi) {
  // A zeroed tm leaves the seconds at 0, and timegm reads the fields as UTC, so the expected
  // instants stay the same whatever zone SetUp has chosen.
  std::tm tm{};
  tm.tm_year = y - 1900;
  tm.tm_mon = mo - 1;
  tm.tm_mday = d;
  tm.tm_hour = h;
  tm.tm_min = mi;
  return static_cast<std::int64_t>(timegm(&tm));
}

class Calendar : public testing::Test {
 protected:
  // Each test of this fixture runs in the course's zone. TearDown goes back to UTC so that the
  // zone does not carry over into the Term tests.
  void SetUp() override { use_time_zone("Europe/Helsinki"); }
  void TearDown() override { use_time_zone("UTC"); }
};

TEST_F(Calendar, LocalTimesOfTheCoursesZone) {
  // For example, 18:00 on 7 January is EET, so it is 16:00 UTC. 02:59 on 30 March is still UTC+2,
  // so it is 00:59 UTC, while 03:30 that night is a time the zone skips and gives nothing. A
  // nullopt also marks text of the wrong shape: a space for 'T', an unpadded month, seconds, hour
  // 24, month 13, a sign, a time before the epoch, or an empty string.
  const struct {
    const char* text;
    std::optional<std::int64_t> at;
  } cases[] = {
      {"2031-01-07T18:00", utc(2031, 1, 7, 16, 0)},   // winter: UTC+2
      {"2031-06-01T12:00", utc(2031, 6, 1, 9, 0)},    // summer: UTC+3
      {"2031-03-30T02:59", utc(2031, 3, 30, 0, 59)},  // the last minute before summer time
      {"2031-03-30T03:30", std::nullopt},             // an hour the zone skips
      {"2031-02-29T12:00", std::nullopt},             // not a day of 2031
      {"2032-02-29T12:00", utc(2032, 2, 29, 10, 0)},
      {"2031-01-07 18:00", std::nullopt},
      {"2031-1-07T18:00", std::nullopt},
      {"2031-01-07T18:00:00", std::nullopt},
      {"2031-01-07T24:00", std::nullopt},
      {"2031-13-07T18:00", std::nullopt},
      {"+031-01-07T18:00", std::nullopt},
      {"1969-12-31T23:59", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(parse_local_time(c.text), c.at) << c.text;
    // Only accepted texts come back through local_input_value, and they must match the input
    // character for character.
    if (c.at) {
      EXPECT_EQ(local_input_value(*c.at), c.text);
    }
  }
  // The abbreviation follows summer time in the same zone.
  EXPECT_EQ(local_time_text(utc(2031, 1, 7, 16, 0)), "2031-01-07 18:00 EET");
  EXPECT_EQ(local_time_text(utc(2031, 6, 1, 9, 0)), "2031-06-01 12:00 EEST");
}

TEST_F(Calendar, AWeekLaterIsTheSameLocalTimeAcrossSummerTime) {
  // 18:00 EET on 27 March is 16:00 UTC, and 18:00 EEST on 3 April is 15:00 UTC. So days_later
  // keeps the local time of day, and the gap is 604800 − 3600 = 601200 seconds rather than seven
  // times 86400.
  const std::int64_t before = *parse_local_time("2031-03-27T18:00");
  EXPECT_EQ(local_input_value(days_later(before, 7)), "2031-04-03T18:00");
  EXPECT_EQ(days_later(before, 7) - before, 7 * 86400 - 3600);
}

TEST(Term, TimeLeft) {
  const struct {
    std::int64_t seconds;
    const char* text;
  } cases[] = {{-5, "passed"},
               {0, "passed"},
               {59, "less than a minute"},
               {60, "1 minute"},
               {3599, "59 minutes"},
               {3600, "1 hour"},
               {3600 + 120, "1 hour 2 minutes"},
               {86400, "1 day"},
               {2 * 86400 + 8 * 3600 + 59, "2 days 8 hours"},
               {7 * 86400 - 60, "6 days 23 hours"}};
  // Zero or less reads "passed", and under a minute has its own text. Otherwise the text shows the
  // two largest units, truncated, and leaves out a zero unit. For example, 604740 seconds is 6
  // days 23 hours 59 minutes, shown as "6 days 23 hours".
  for (const auto& c : cases) EXPECT_EQ(time_left_text(c.seconds), c.text) << c.seconds;
}

TEST(Term, TimeZoneNames) {
  for (const char* ok : {"UTC", "Europe/Helsinki", "America/Argentina/Buenos_Aires", "Etc/GMT+2"})
    EXPECT_TRUE(valid_time_zone(ok)) << ok;
  // These are turned away: an empty name, an unknown zone, any ".." segment, a leading, doubled or
  // trailing slash, trailing white space or a newline, and "1UTC".
  for (const char* bad : {"", "Mars/Olympus", "../etc/passwd", "Europe/../UTC", "/UTC",
                          "Europe//Helsinki", "Europe/", "UTC ", "Europe/Helsinki\n", "1UTC"})
    EXPECT_FALSE(valid_time_zone(bad)) << bad;
}

TEST(Term, DefaultDecisionNames) {
  // Each member of kFallbacks must survive a round trip from name to value. An empty or unknown
  // name gives nullopt.
  for (Fallback f : kFallbacks) EXPECT_EQ(fallback_named(fallback_name(f)), f);
  EXPECT_EQ(fallback_named("Advice"), std::nullopt);
  EXPECT_EQ(fallback_named(""), std::nullopt);
}

TEST(Term, KalvosMessagesWithoutAbsolutePaths) {
  const struct {
    const char* message;
    const char* shown;
  } cases[] = {
      {"/srv/course/classes/ann/RUN.SYS, line 1: the run 'x' is not a whole number",
       "RUN.SYS, line 1: the run 'x' is not a whole number"},
      {"another run of kalvo or matings is in progress in /srv/course/classes/ann; try again",
       "another run of kalvo or matings is in progress in ann; try again"},
      {"DAMS.SYS: cannot be written (/tmp/x/.DAMS.SYS.partial)",
       "DAMS.SYS: cannot be written (.DAMS.SYS.partial)"},
      {"'/a/b/c' and \"/d/e\"", "'c' and \"e\""},
      {"kalvo ended with status 3", "kalvo ended with status 3"},
      {"a/b/c is relative", "a/b/c is relative"},
      {"/", "/"},
  };
  // A word starting with '/' is cut to its last component, even inside parentheses or quotes.
  // Relative paths and a lone "/" stay as they are.
  for (const auto& c : cases) EXPECT_EQ(message_without_paths(c.message), c.shown) << c.message;
}

}  // namespace
}  // namespace server
