/*
 * Judges whether a savings project is on track by comparing the amount needed per month with the
 * recent monthly average. Early returns handle finished, brand-new and undated projects, leaving
 * both amounts absent. Month counting and rounding up are borrowed from the allocation rules, so
 * both features use the same required amount.
 */
#include "rules/projects/pace.hpp"

#include <cstdint>
#include <optional>

#include "rules/projects/allocation.hpp"
#include "base/text.hpp"

namespace tavio::projects::pace {

namespace {

// The creation day at the head of a stamp: its first ten bytes, when they end on a character
// boundary and read as a date.
std::optional<date::Date> created_day(std::string_view created_at) {
    if (created_at.size() < 10) return std::nullopt;
    // An eleventh byte of the form 10xxxxxx is a UTF-8 continuation byte, meaning the cut at ten
    // would split a character.
    if (created_at.size() > 10 && (static_cast<unsigned char>(created_at[10]) & 0xC0) == 0x80) return std::nullopt;
    auto d = date::parse(created_at.substr(0, 10));
    if (!d) return std::nullopt;
    return *d;
}

}  // namespace

date::Date window_start(date::Date today) { return date::add_months(today, -3); }

records::ProjectPace compute_project_pace(const records::ProjectPaceRow& row, std::string_view today_text) {
    records::ProjectPace out{.project_id = row.id, .required_monthly_cents = {}, .actual_monthly_cents = {}, .status = {}};
    const std::int64_t remaining = allocation::saturating_sub(row.target_cents, row.saved_cents);
    if (remaining <= 0) {
        out.status = "good";
        return out;
    }
    std::optional<date::Date> today;
    if (auto d = date::parse(today_text)) today = *d;

    // The grace period applies only while nothing is saved; an unreadable creation stamp skips it
    // and the date rules decide.
    if (row.saved_cents == 0 && today) {
        if (auto created = created_day(row.created_at)) {
            std::int64_t whole = 12 * (static_cast<std::int64_t>(static_cast<int>(today->year())) -
                                       static_cast<int>(created->year())) +
                                 (static_cast<std::int64_t>(static_cast<unsigned>(today->month())) -
                                  static_cast<unsigned>(created->month()));
            // A month counts only once its day is reached: created on March 20, a project has 0
            // whole months on April 19 and 1 on April 20.
            if (static_cast<unsigned>(today->day()) < static_cast<unsigned>(created->day())) whole -= 1;
            if (whole <= 0) {
                out.status = "neutral";
                return out;
            }
        }
    }

    const auto months = allocation::months_to_target(today, row.target_date);
    if (!months) {
        out.status = "neutral";
        return out;
    }
    const std::int64_t required = allocation::required_monthly_cents(remaining, months);
    const std::int64_t actual = row.recent_cents / 3;
    out.required_monthly_cents = required;
    out.actual_monthly_cents = actual;

    std::optional<date::Date> target;
    if (row.target_date)
        if (auto d = date::parse(*row.target_date)) target = *d;
    // The month count is never below 1, even for a past target, so lateness needs its own test,
    // placed before the amounts are compared. Otherwise, cross-multiplying avoids rounding the 75
    // % limit: with 10000 required, 7499 is over and 7500 is caution.
    if (target && today && std::chrono::sys_days{*today} > std::chrono::sys_days{*target}) out.status = "over";
    else if (actual >= required) out.status = "good";
    else if (static_cast<__int128>(actual) * 100 < static_cast<__int128>(required) * 75) out.status = "over";
    else out.status = "caution";
    return out;
}

}  // namespace tavio::projects::pace
