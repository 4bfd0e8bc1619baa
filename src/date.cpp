/*
 * Converts between ISO date text and calendar dates and does month arithmetic on them. Parsing
 * checks the shape first and the calendar second, with a separate error for each, while formatting
 * pads with zeros so that the text of four-digit years sorts in date order. Moving by months goes
 * through one clamping step that keeps the day inside the target month.
 */
#include "date.hpp"

#include <algorithm>
#include <optional>

#include <fmt/format.h>

#include "clock.hpp"

namespace tavio::date {
namespace {

// The value of `s` when it is non-empty and all ASCII digits.
std::optional<unsigned> digits(std::string_view s) {
    if (s.empty()) return std::nullopt;
    unsigned v = 0;
    for (char c : s) {
        if (c < '0' || c > '9') return std::nullopt;
        v = v * 10 + static_cast<unsigned>(c - '0');
    }
    return v;
}

}  // namespace

std::expected<Date, std::string_view> parse(std::string_view text) {
    // The length test comes first, since it makes the two index reads valid.
    if (text.size() != 10 || text[4] != '-' || text[7] != '-') return std::unexpected(kNotADate);
    const auto y = digits(text.substr(0, 4)), m = digits(text.substr(5, 2)), d = digits(text.substr(8, 2));
    if (!y || !m || !d) return std::unexpected(kNotADate);
    const Date date{std::chrono::year{static_cast<int>(*y)}, std::chrono::month{*m}, std::chrono::day{*d}};
    // "2024-02-30" has the right shape and fails only here; "2024-2-30" was already refused as not
    // a date.
    if (!date.ok()) return std::unexpected(kOutOfRange);
    return date;
}

// The result points into `timestamp` and must not outlive it. Without a "T" or space the whole
// text comes back, unchecked.
std::string_view date_part(std::string_view timestamp) {
    return timestamp.substr(0, timestamp.find_first_of("T "));
}

std::string text(Date d) {
    return fmt::format("{:04}-{:02}-{:02}", static_cast<int>(d.year()), static_cast<unsigned>(d.month()),
                       static_cast<unsigned>(d.day()));
}

std::string month_text(YearMonth ym) {
    return fmt::format("{:04}-{:02}", static_cast<int>(ym.year()), static_cast<unsigned>(ym.month()));
}

unsigned days_in_month(YearMonth ym) {
    return static_cast<unsigned>(std::chrono::year_month_day_last{ym.year(), std::chrono::month_day_last{ym.month()}}.day());
}

Date clamped_day(YearMonth ym, unsigned day) {
    return Date{ym.year(), ym.month(), std::chrono::day{std::min(day, days_in_month(ym))}};
}

// January 31, 2024 plus one month is February 29. A further month gives March 29, so a month-end
// series must be counted from its first date.
Date add_months(Date d, int months) {
    return clamped_day(d.year() / d.month() + std::chrono::months{months}, static_cast<unsigned>(d.day()));
}

int months_between(YearMonth from, YearMonth to) {
    return static_cast<int>((to - from).count());
}

// The second text is the first day after the month: 2024 and 12 give "2024-12-01" and
// "2025-01-01".
MonthRange month_range(int year, unsigned month) {
    const int next_year = month == 12 ? year + 1 : year;
    const unsigned next_month = month == 12 ? 1 : month + 1;
    return {fmt::format("{:04}-{:02}-01", year, month), fmt::format("{:04}-{:02}-01", next_year, next_month)};
}

Date local_today(const Clock& clock) { return clock.today_local(); }

Date utc_today(const Clock& clock) { return Date{std::chrono::floor<std::chrono::days>(clock.now_utc())}; }

}  // namespace tavio::date
