/*
 * Tests the string, time and URL helpers: trimming, bounded random integers, ISO 8601 parsing
 * against the written offset and the local zone, UTC formatting, and URL percent-encoding with its
 * hex decoding.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <limits>

#include "common/StringUtils.h"
#include "common/TimeUtils.h"
#include "common/Url.h"

namespace morvalen {
namespace {

TEST(Trim, WhiteSpaceSet) {
  EXPECT_EQ(trim("\r  text \n"), "text");
  EXPECT_EQ(trim("\ftext"), "\ftext") << "form feed is not white space";
  EXPECT_EQ(trim("\t\v a b \v\t"), "a b");
  const std::string_view spaces = "    ";
  const auto trimmed = trim(spaces);
  EXPECT_TRUE(trimmed.empty());
  // An all-space input trims to an empty view that points one past its last character, here
  // spaces.data() + 4.
  EXPECT_EQ(trimmed.data(), spaces.data() + spaces.size()) << "an empty view at the end";
}

TEST(Random, StaysWithinBounds) {
  for (int i = 0; i < 100; ++i) EXPECT_EQ(random(7, 7), 7);
  for (int i = 0; i < 1000; ++i) {
    const int value = random(-3, 3);
    EXPECT_GE(value, -3);
    EXPECT_LE(value, 3);
  }
}

// Reversed bounds name the same interval; the full int range must not overflow its width.
TEST(Random, ReversedAndWidestBounds) {
  // low and high are passed to random as written; min and max are the inclusive range every draw
  // must fall in.
  struct Case {
    int low, high, min, max;
  };
  constexpr int least = std::numeric_limits<int>::min(), most = std::numeric_limits<int>::max();
  for (const Case& c : {Case{5, 4, 4, 5}, Case{3, -3, -3, 3}, Case{most, least, least, most},
                        Case{least, most, least, most}, Case{most, most - 1, most - 1, most}}) {
    for (int i = 0; i < 200; ++i) {
      const int value = random(c.low, c.high);
      ASSERT_GE(value, c.min) << c.low << ", " << c.high;
      ASSERT_LE(value, c.max) << c.low << ", " << c.high;
    }
  }
  bool saw_low = false, saw_high = false;
  for (int i = 0; i < 200 && !(saw_low && saw_high); ++i) {
    const int value = random(5, 4);
    saw_low |= value == 4;
    saw_high |= value == 5;
  }
  EXPECT_TRUE(saw_low && saw_high) << "both bounds of a reversed pair are reachable";
}

TEST(Time, Iso8601HonoursWrittenOffset) {
  EXPECT_EQ(time::get_iso8601_time("1970-01-01T00:00:00+0000"), 0);
  // 1709294400 is 2024-03-01 12:00:00 UTC, so 14:00 at +0200 and 07:00 at -0500 name that same
  // instant.
  EXPECT_EQ(time::get_iso8601_time("2024-03-01T12:00:00+0000"), 1709294400);
  EXPECT_EQ(time::get_iso8601_time("2024-03-01T14:00:00+0200"), 1709294400);
  EXPECT_EQ(time::get_iso8601_time("2024-03-01T07:00:00-0500"), 1709294400);
}

TEST(Time, Iso8601IndependentOfLocalZone) {
  // TZ is saved and restored, with tzset, before any check, so later tests see the original zone.
  const char* saved = std::getenv("TZ");
  const std::string previous = saved ? saved : "";
  ::setenv("TZ", "America/New_York", 1);
  ::tzset();
  const std::time_t t = time::get_iso8601_time("2024-03-01T14:00:00+0200");
  const std::tm local = time::convert_iso8601("2024-03-01T14:00:00+0200");
  if (saved)
    ::setenv("TZ", previous.c_str(), 1);
  else
    ::unsetenv("TZ");
  ::tzset();
  EXPECT_EQ(t, 1709294400);
  // New York is at -0500 on 1 March 2024, so 12:00 UTC becomes hour 7 in the local std::tm.
  EXPECT_EQ(local.tm_hour, 7);
}

TEST(Time, UtcStrings) {
  EXPECT_EQ(time::utc_to_date_string(1709294400), "2024-03-01");
  EXPECT_EQ(time::utc_to_time_string(1709294400), "2024-03-01 12:00:00 GMT");
  const long now = time::now_utc();
  EXPECT_NEAR(static_cast<double>(now), static_cast<double>(std::time(nullptr)), 2.0);
}

TEST(Time, GetTimeParsesMonthName) {
  const std::tm parsed = time::get_time("2024-Mar-05 10:11:12 UTC", false);
  // tm_year counts from 1900 (2024 gives 124) and tm_mon from zero (March gives 2); passing true
  // yields the full year.
  EXPECT_EQ(parsed.tm_year, 124);
  EXPECT_EQ(parsed.tm_mon, 2);
  EXPECT_EQ(parsed.tm_mday, 5);
  EXPECT_EQ(parsed.tm_hour, 10);
  EXPECT_EQ(time::get_time("2024-Mar-05 10:11:12 UTC", true).tm_year, 2024);
}

TEST(Url, EncodeDecode) {
  EXPECT_EQ(url::encode(" "), "%20");
  EXPECT_EQ(url::encode("/"), "%2F");
  EXPECT_EQ(url::encode("\xC3\xA9"), "%C3%A9");
  EXPECT_EQ(url::encode("a-._~Z9"), "a-._~Z9");
  EXPECT_EQ(url::decode("a+b"), "a b");
  EXPECT_EQ(url::decode("%41"), "A");
  // An escape cut short drops its '%' and keeps the digit that follows, and a lone '%' decodes to
  // nothing.
  EXPECT_EQ(url::decode("x%4"), "x4");
  EXPECT_EQ(url::decode("%"), "");
  // '%', space, '/' and a two-byte character all survive an encode then decode.
  EXPECT_EQ(url::decode(url::encode("100% sure/é")), "100% sure/é");
  EXPECT_EQ(url::from_hex('7'), 7);
  EXPECT_EQ(url::from_hex('F'), 15);
  EXPECT_EQ(url::from_hex('a'), 10);
}

}  // namespace
}  // namespace morvalen
