/*
 * Checks the calendar helpers against fixed dates: reading and writing texts, month arithmetic,
 * month bounds, the current day and RFC 3339 times. Most tests walk a table of inputs and expected
 * results and print the input when a row fails. The expected dates are built from numbers rather
 * than parsed, so a fault in the parser cannot hide itself. The current day comes from a clock
 * passed in, which keeps the results independent of the machine's time and zone.
 */
#include <gtest/gtest.h>

#include "base/clock.hpp"
#include "base/date.hpp"

using namespace std::chrono;
namespace date = tavio::date;

namespace {

// The chrono operators do not check that the day exists, so callers have to give a real date.
date::Date ymd(int y, unsigned m, unsigned d) { return year{y} / month{m} / day{d}; }

}  // namespace

TEST(Date, ParseAcceptsRealCalendarDaysOnly) {
    EXPECT_EQ(date::parse("2025-03-15"), ymd(2025, 3, 15));
    EXPECT_EQ(date::parse("2024-02-29"), ymd(2024, 2, 29));  // leap year
    EXPECT_EQ(date::parse("2000-02-29"), ymd(2000, 2, 29));  // divisible by 400
    EXPECT_EQ(date::parse("0000-01-01"), ymd(0, 1, 1));
    EXPECT_EQ(date::parse("9999-12-31"), ymd(9999, 12, 31));

    // The reason separates two kinds of refusal: kNotADate for a text that lacks the shape of
    // four, two and two ASCII digits with hyphens, and kOutOfRange for one that has the shape but
    // names no day in the calendar.
    struct Case {
        const char* text;
        std::string_view why;
    };
    const Case refused[] = {
        {"2025-02-29", date::kOutOfRange},  // not a leap year
        {"1900-02-29", date::kOutOfRange},  // divisible by 100
        {"2025-04-31", date::kOutOfRange},
        {"2025-13-01", date::kOutOfRange},
        {"2025-00-10", date::kOutOfRange},
        {"2025-01-00", date::kOutOfRange},
        {"2025-1-5", date::kNotADate},
        {"2025-01-5", date::kNotADate},
        {"2025-03", date::kNotADate},
        {"", date::kNotADate},
        {"2025-03-15 ", date::kNotADate},
        {" 2025-03-15", date::kNotADate},
        {"2025-03-15T10:00:00", date::kNotADate},
        {"2025/03/15", date::kNotADate},
        {"+025-03-15", date::kNotADate},
        {"2025-+3-15", date::kNotADate},
        {"2025-03-1x", date::kNotADate},
        {"２０２５-03-15", date::kNotADate},  // full-width digits are not ASCII digits
    };
    for (const auto& c : refused) {
        const auto r = date::parse(c.text);
        ASSERT_FALSE(r) << c.text;
        EXPECT_EQ(r.error(), c.why) << c.text;
    }
}

TEST(Date, TextsArePaddedAndRoundTrip) {
    EXPECT_EQ(date::text(ymd(2025, 2, 8)), "2025-02-08");
    EXPECT_EQ(date::text(ymd(987, 11, 30)), "0987-11-30");
    // Four digits are a minimum width: shorter years are padded with zeros, a longer one is
    // written in full and not cut.
    EXPECT_EQ(date::text(ymd(12345, 1, 1)), "12345-01-01");
    EXPECT_EQ(date::month_text(ymd(2025, 2, 8)), "2025-02");
    EXPECT_EQ(date::month_text(year{5} / month{12}), "0005-12");
    for (const char* t : {"2024-02-29", "0001-01-01", "2025-12-31"}) EXPECT_EQ(date::text(*date::parse(t)), t);
}

TEST(Date, DatePartIsTheHeadOfATimestamp) {
    EXPECT_EQ(date::date_part("2025-03-04 10:00:00"), "2025-03-04");
    EXPECT_EQ(date::date_part("2025-03-04T10:00:00Z"), "2025-03-04");
    EXPECT_EQ(date::date_part("2025-03-04"), "2025-03-04");
    // A text too short to hold a date gives an empty result, not the part that is there.
    EXPECT_EQ(date::date_part(" 2025"), "");
    EXPECT_EQ(date::date_part(""), "");
}

TEST(Date, MonthLengthsAndClampingFollowTheGregorianCalendar) {
    struct Case {
        int y;
        unsigned m, days;
    };
    // February covers the century rule: 2000 is divisible by 400 and has 29 days, 1900 is
    // divisible by 100 only and has 28.
    const Case cases[] = {{2025, 1, 31}, {2025, 2, 28}, {2024, 2, 29}, {2000, 2, 29}, {1900, 2, 28},
                          {2025, 4, 30}, {2025, 6, 30}, {2025, 9, 30},  {2025, 11, 30}, {2025, 12, 31}};
    for (const auto& c : cases) EXPECT_EQ(date::days_in_month(year{c.y} / month{c.m}), c.days) << c.y << "-" << c.m;

    // A day-of-month 31 lands on each month's last day.
    EXPECT_EQ(date::clamped_day(year{2024} / 2, 31), ymd(2024, 2, 29));
    EXPECT_EQ(date::clamped_day(year{2025} / 2, 31), ymd(2025, 2, 28));
    EXPECT_EQ(date::clamped_day(year{2025} / 4, 31), ymd(2025, 4, 30));
    EXPECT_EQ(date::clamped_day(year{2025} / 5, 31), ymd(2025, 5, 31));
    EXPECT_EQ(date::clamped_day(year{2025} / 5, 5), ymd(2025, 5, 5));
    // Clamping works only downwards from the month's end. Day 0 is not raised to 1 but gives an
    // invalid date, so a caller with an unchecked day has to test ok().
    EXPECT_FALSE(date::clamped_day(year{2025} / 5, 0).ok());
}

TEST(Date, AddMonthsClampsToTheTargetMonthsEnd) {
    struct Case {
        date::Date from;
        int months;
        date::Date to;
    };
    // The month is moved first and the day then cut to what that month has. From 2025-03-31, 25
    // months are two years and one month, which leads to April 2027, and its 30 days turn the 31
    // into 30. Negative counts follow the same rule, also across a new year.
    const Case cases[] = {
        {ymd(2024, 1, 31), 1, ymd(2024, 2, 29)},   {ymd(2025, 1, 31), 1, ymd(2025, 2, 28)},
        {ymd(2024, 3, 31), -1, ymd(2024, 2, 29)},  {ymd(2025, 12, 15), 1, ymd(2026, 1, 15)},
        {ymd(2025, 1, 15), -1, ymd(2024, 12, 15)}, {ymd(2025, 8, 31), -6, ymd(2025, 2, 28)},
        {ymd(2024, 2, 29), 12, ymd(2025, 2, 28)},  {ymd(2025, 5, 10), 0, ymd(2025, 5, 10)},
        {ymd(2025, 3, 31), 25, ymd(2027, 4, 30)},
    };
    for (const auto& c : cases) EXPECT_EQ(date::add_months(c.from, c.months), c.to) << date::text(c.from) << " " << c.months;
}

TEST(Date, MonthsBetweenCountsCalendarMonthsIgnoringDays) {
    // From 30 November to 1 January is only 32 days, yet two month borders are crossed, so the
    // answer is 2.
    EXPECT_EQ(date::months_between(ymd(2024, 11, 30), ymd(2025, 1, 1)), 2);
    EXPECT_EQ(date::months_between(ymd(2025, 1, 1), ymd(2025, 1, 31)), 0);
    // The result is negative when the second date lies in an earlier month.
    EXPECT_EQ(date::months_between(ymd(2025, 3, 1), ymd(2024, 3, 31)), -12);
    // Five years are 60 months, less one because May comes before June: 59.
    EXPECT_EQ(date::months_between(year{2020} / 6, year{2025} / 5), 59);
}

TEST(Date, MonthRangeNamesTheFirstAndLastDayOfTheMonth) {
    struct Case {
        std::int32_t year;
        unsigned month;
        const char* first;
        const char* last;
    };
    const Case cases[] = {
        {2024, 12, "2024-12-01", "2024-12-31"},
        {2025, 2, "2025-02-01", "2025-02-28"},
        {2024, 2, "2024-02-01", "2024-02-29"},
        {1900, 2, "1900-02-01", "1900-02-28"},
        {2000, 2, "2000-02-01", "2000-02-29"},
        {2025, 4, "2025-04-01", "2025-04-30"},
        // The last month a stored date can name: both bounds stay inside it.
        {9999, 12, "9999-12-01", "9999-12-31"},
        {1, 1, "0001-01-01", "0001-01-31"},
    };
    for (const auto& c : cases) {
        const auto r = date::month_range(c.year, c.month);
        // The bounds are compared as texts, and the last day belongs to the month itself instead
        // of being the first day of the next.
        EXPECT_EQ(r.first_day, c.first) << c.year << "-" << c.month;
        EXPECT_EQ(r.last_day, c.last) << c.year << "-" << c.month;
    }
}

TEST(Date, TodayComesFromTheGivenClock) {
    // 2025-03-16 02:00 UTC is still 2025-03-15 west of UTC.
    const auto utc = sys_days{ymd(2025, 3, 16)} + hours(2);
    // The clock is given the UTC instant and the local day separately, so no time zone rule is
    // needed to make the two differ.
    const tavio::FixedClock clock(utc, ymd(2025, 3, 15));
    EXPECT_EQ(date::utc_today(clock), ymd(2025, 3, 16));
    EXPECT_EQ(date::local_today(clock), ymd(2025, 3, 15));
}

TEST(Date, Rfc3339TimesWithOffsetsAndFractions) {
    const std::int64_t s = 1718000000;  // 2024-06-10T06:13:20Z
    struct Case {
        const char* text;
        std::int64_t seconds, nanos;
    };
    // Offsets are taken off to reach UTC: 08:13:20.5 at +02:00 and 01:13:20 at -05:00 are both
    // 06:13:20. A short fraction is filled up to nanoseconds, so .5 is 500,000,000, and a tenth
    // digit is dropped. Lower-case t and z and a blank between date and time are accepted.
    const Case cases[] = {
        {"2024-06-10T06:13:20Z", s, 0},
        {"2024-06-10T08:13:20.5+02:00", s, 500'000'000},
        {"2024-06-10t01:13:20-05:00", s, 0},
        {"2024-06-10 06:13:20.1234567891z", s, 123'456'789},
    };
    for (const auto& c : cases) {
        const auto t = date::parse_rfc3339(c.text);
        ASSERT_TRUE(t) << c.text;
        EXPECT_EQ(t->epoch_seconds, c.seconds) << c.text;
        EXPECT_EQ(t->nanos, c.nanos) << c.text;
        EXPECT_FALSE(t->leap_second);
    }
    const auto leap = date::parse_rfc3339("2016-12-31T23:59:60Z");
    ASSERT_TRUE(leap);
    EXPECT_TRUE(leap->leap_second);
    // The value equals 2017-01-01T00:00:00Z, so the seconds alone cannot tell the two apart; only
    // leap_second does.
    EXPECT_EQ(leap->epoch_seconds, 1483228800);  // counted into the next minute
    // A time needs its offset, written with a colon, and a dot needs digits after it. Hour 24 and
    // second 61 are refused, as are a day that does not exist and text left over at the end.
    for (const char* bad : {"", "2024-06-10", "2024-06-10T06:13:20", "2024-02-30T00:00:00Z", "2024-06-10T24:00:00Z",
                            "2024-06-10T06:13:61Z", "2024-06-10T06:13:20.Z", "2024-06-10T06:13:20+0200",
                            "2024-06-10T06:13:20+02:00x"})
        EXPECT_FALSE(date::parse_rfc3339(bad)) << bad;
}
