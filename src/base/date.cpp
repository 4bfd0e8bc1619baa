/*
 * Reads, formats and moves calendar dates. Parsing has two steps: digits turns fixed-width fields
 * into numbers, then ok() decides whether the day exists; parse reports which step failed, while
 * parse_rfc3339 gives an empty result for either. Month moves work on the year and month alone and
 * put the day back through clamped_day, so a shorter month does not yield an impossible day.
 * Today's date comes from the Clock passed in.
 */
#include "base/date.hpp"

#include <algorithm>
#include <optional>

#include <fmt/format.h>

#include "base/clock.hpp"

namespace tavio::date {
namespace {

// The value of `s` when it is non-empty and all ASCII digits.
std::optional<unsigned> digits(std::string_view s) {
    if (s.empty()) return std::nullopt;
    unsigned v = 0;
    for (char c : s) {
        if (c < '0' || c > '9') return std::nullopt;
        // The callers here pass at most four characters, so v cannot overflow.
        v = v * 10 + static_cast<unsigned>(c - '0');
    }
    return v;
}

}  // namespace

Result<void> check_year(std::int64_t year, std::string_view field) {
    if (year >= kFirstYear && year <= kLastYear) return {};
    return fail(AppError::validation(std::string(kYearOutOfRange), std::string(field)));
}

std::expected<Date, std::string_view> parse(std::string_view text) {
    // The length test comes first because it makes the fixed positions used here and below valid.
    if (text.size() != 10 || text[4] != '-' || text[7] != '-') return std::unexpected(kNotADate);
    const auto y = digits(text.substr(0, 4)), m = digits(text.substr(5, 2)), d = digits(text.substr(8, 2));
    if (!y || !m || !d) return std::unexpected(kNotADate);
    const Date date{std::chrono::year{static_cast<int>(*y)}, std::chrono::month{*m}, std::chrono::day{*d}};
    // 2025-02-30 has the right form and gets this far, so it is refused as out of range and not as
    // a non-date.
    if (!date.ok()) return std::unexpected(kOutOfRange);
    return date;
}

std::string_view date_part(std::string_view timestamp) {
    // With neither separator find_first_of gives npos, and substr then takes the whole text.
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

Date add_months(Date d, int months) {
    // The day is left out of the addition and clamped afterwards: 2025-01-31 plus 1 is 2025-02,
    // then min(31, 28) gives the 28th. The lost days do not come back, so two single steps end on
    // 2025-03-28 while one step of 2 gives 2025-03-31.
    return clamped_day(d.year() / d.month() + std::chrono::months{months}, static_cast<unsigned>(d.day()));
}

int months_between(YearMonth from, YearMonth to) {
    return static_cast<int>((to - from).count());
}

MonthRange month_range(std::int32_t year, unsigned month) {
    // By hand rather than through std::chrono, whose year holds only -32767..32767.
    static constexpr unsigned kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    // The range test comes first and keeps month - 1 inside the table; month 0 would otherwise
    // wrap to a huge index.
    const unsigned last = month < 1 || month > 12 ? 31 : month == 2 && leap ? 29 : kDays[month - 1];
    return {fmt::format("{:04}-{:02}-01", year, month), fmt::format("{:04}-{:02}-{:02}", year, month, last)};
}

std::optional<Timestamp> parse_rfc3339(std::string_view s) {
    using namespace std::chrono;
    auto num = [&](std::size_t pos, std::size_t len) -> std::optional<int> {
        if (pos + len > s.size()) return std::nullopt;
        const auto v = digits(s.substr(pos, len));
        if (!v) return std::nullopt;
        return static_cast<int>(*v);
    };
    const auto y = num(0, 4), mo = num(5, 2), d = num(8, 2), h = num(11, 2), mi = num(14, 2), se = num(17, 2);
    // The numbers are tested before the separators: a seconds field read at 17 proves at least 19
    // characters, so the indexes up to 16, and 10 below, are in range.
    if (!y || !mo || !d || !h || !mi || !se || s[4] != '-' || s[7] != '-' || s[13] != ':' || s[16] != ':')
        return std::nullopt;
    if (s[10] != 'T' && s[10] != 't' && s[10] != ' ') return std::nullopt;
    const Date ymd{year{*y}, month{static_cast<unsigned>(*mo)}, day{static_cast<unsigned>(*d)}};
    if (!ymd.ok() || *h > 23 || *mi > 59 || *se > 60) return std::nullopt;
    std::size_t i = 19;
    std::int64_t nanos = 0;
    if (i < s.size() && s[i] == '.') {
        const std::size_t start = ++i;
        while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
        if (i == start) return std::nullopt;
        // Exactly nine digits are taken, with zeros filling a short fraction: ".5" gives
        // 500,000,000. Digits past the ninth are skipped, so nanos cannot overflow.
        for (std::size_t k = 0; k < 9; ++k) nanos = nanos * 10 + (start + k < i ? s[start + k] - '0' : 0);
    }
    // The offset is required; a time without one does not name a single instant.
    if (i >= s.size()) return std::nullopt;
    std::int64_t offset_min = 0;
    if (s[i] == 'Z' || s[i] == 'z') {
        ++i;
    } else if (s[i] == '+' || s[i] == '-') {
        const auto oh = num(i + 1, 2), om = num(i + 4, 2);
        // The minutes read at i + 4 succeeded by the time s[i + 3] is looked at, so that index is
        // in range.
        if (!oh || !om || s[i + 3] != ':' || *oh > 23 || *om > 59) return std::nullopt;
        offset_min = (*oh * 60 + *om) * (s[i] == '-' ? -1 : 1);
        i += 6;
    } else {
        return std::nullopt;
    }
    if (i != s.size()) return std::nullopt;
    const std::int64_t day_count = sys_days{ymd}.time_since_epoch().count();
    // The offset is subtracted to reach UTC: 06:13:20+02:00 has offset_min 120, so 7200 seconds
    // come off and leave 04:13:20.
    return Timestamp{day_count * 86400 + *h * 3600 + *mi * 60 + *se - offset_min * 60, nanos, *se == 60};
}

Date local_today(const Clock& clock) { return clock.today_local(); }

// floor rounds towards the past, so a time before 1970 still falls on its own day; a truncating
// cast would give the next one.
Date utc_today(const Clock& clock) { return Date{std::chrono::floor<std::chrono::days>(clock.now_utc())}; }

}  // namespace tavio::date
