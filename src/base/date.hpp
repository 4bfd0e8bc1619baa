// Calendar dates: strict "YYYY-MM-DD" texts, month arithmetic and today's date from a clock.
// Every domain that stores or walks dates uses these; none parses or formats dates by hand.
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.hpp"

namespace tavio {
class Clock;
}

namespace tavio::date {

using Date = std::chrono::year_month_day;
using YearMonth = std::chrono::year_month;

// Why a text is not a date: a short English phrase for the caller to put in its own message.
inline constexpr std::string_view kNotADate = "input is not a date of the form YYYY-MM-DD";
inline constexpr std::string_view kOutOfRange = "input is out of range";

// The years a date can name: parse reads four digits, so 0000 to 9999 (also the span of SQLite's
// date functions).
inline constexpr std::int32_t kFirstYear = 0;
inline constexpr std::int32_t kLastYear = 9999;

// The refusal of a year argument outside kFirstYear..kLastYear (every command that reads a year or
// one month of a year), beside check_month's refusal of a month.
inline constexpr std::string_view kYearOutOfRange = "Year must be between 0 and 9999";
// Nothing for kFirstYear..kLastYear, else the validation error kYearOutOfRange on `field`.
Result<void> check_year(std::int64_t year, std::string_view field = "year");

// Exactly ten characters "YYYY-MM-DD" of ASCII digits naming a real calendar day. Shorter or
// longer texts (no time part, no blanks), signs, and impossible days such as 2025-02-29 or
// 2025-04-31 are refused.
std::expected<Date, std::string_view> parse(std::string_view text);

// The date part at the head of a timestamp: the text before the first 'T' or blank, or the whole
// text when it has neither ("2025-03-04 10:00:00" and "2025-03-04T10:00:00Z" give "2025-03-04").
std::string_view date_part(std::string_view timestamp);

// "YYYY-MM-DD": the year zero-padded to at least four digits, month and day to two.
std::string text(Date d);
// "YYYY-MM" in the same padding.
std::string month_text(YearMonth ym);
inline std::string month_text(Date d) { return month_text(d.year() / d.month()); }

// Days in the month (28 to 31; February follows the Gregorian leap rule). `ym` must be ok().
unsigned days_in_month(YearMonth ym);

// The day `day` of the month, or the month's last day when the month is shorter; `day` 0 gives
// an invalid date (not ok()). `ym` must be ok().
Date clamped_day(YearMonth ym, unsigned day);

// `d` moved by `months` calendar months, the day clamped to the target month's last day
// (2024-01-31 plus one month is 2024-02-29; 2024-03-31 minus one month is 2024-02-29).
Date add_months(Date d, int months);

// Calendar months from `from`'s month to `to`'s month, days ignored: 2024-11-30 to 2025-01-01 is 2;
// negative when `to` is the earlier month.
int months_between(YearMonth from, YearMonth to);
inline int months_between(Date from, Date to) {
    return months_between(from.year() / from.month(), to.year() / to.month());
}

// The days of one month as texts, both included: a stored date (always "YYYY-MM-DD") is in the
// month when first_day <= date <= last_day compared as text. Both bounds stay inside the month, so
// December 9999 holds its last day too (a bound on the next month's first day would be
// "10000-01-01", which sorts before it). `year` should be a year check_year passes and `month`
// 1..12 (check_month); any other month gets a last day of 31.
struct MonthRange {
    std::string first_day;  // "YYYY-MM-01"
    std::string last_day;   // "YYYY-MM-28" to "YYYY-MM-31"
};
MonthRange month_range(std::int32_t year, unsigned month);

// An RFC 3339 time ("2024-06-10T06:13:20.5+02:00"; 'T', 't' or a blank between date and time;
// "Z", "z" or a "+hh:mm"/"-hh:mm" offset; any number of fraction digits, past the ninth dropped).
struct Timestamp {
    std::int64_t epoch_seconds;  // UTC; a second of 60 counts as written, into the next minute
    std::int64_t nanos;          // the fraction, 0 to 999,999,999
    bool leap_second;            // the seconds field was 60
};
std::optional<Timestamp> parse_rfc3339(std::string_view text);

// Today on the clock's local calendar, and the current UTC calendar date.
Date local_today(const Clock& clock);
Date utc_today(const Clock& clock);

}  // namespace tavio::date
