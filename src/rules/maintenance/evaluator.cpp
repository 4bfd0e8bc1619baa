/*
 * Rates a maintenance task by working out a due point for distance and one for time, then turning
 * what is left of each into a status. The two dimensions are independent, and the more severe
 * status wins. Overflowing sums are clamped and unreadable dates fall back to a fixed chain, so an
 * input always gets a rating. There is no shared state; all data arrives in the input struct.
 */
#include "rules/maintenance/evaluator.hpp"

#include <algorithm>
#include <chrono>
#include <limits>

namespace tavio::maintenance::evaluator {

namespace {

using Limits = std::numeric_limits<std::int64_t>;

std::int64_t saturating_add(std::int64_t a, std::int64_t b) {
    std::int64_t out = 0;
    if (!__builtin_add_overflow(a, b, &out)) return out;
    // A sum overflows only when both operands have the same sign, so the sign of b tells which
    // bound was passed.
    return b > 0 ? Limits::max() : Limits::min();
}

std::int64_t saturating_sub(std::int64_t a, std::int64_t b) {
    std::int64_t out = 0;
    if (!__builtin_sub_overflow(a, b, &out)) return out;
    // A difference overflows only when the signs differ, so a negative b means the result was too
    // large.
    return b < 0 ? Limits::max() : Limits::min();
}

// The anchor date, else the vehicle's creation day, else 1970-01-01.
date::Date anchor_date(const TaskEvalInput& in) {
    if (in.last_service_date)
        if (const auto d = date::parse(*in.last_service_date)) return *d;
    const std::string_view created = in.vehicle_created_at;
    // The length check keeps substr to the ten-byte date at the head of the stamp; the time after
    // it is ignored.
    if (created.size() >= 10)
        if (const auto d = date::parse(created.substr(0, 10))) return *d;
    return date::Date{std::chrono::year{1970}, std::chrono::January, std::chrono::day{1}};
}

// `anchor` plus `months` calendar months, or `anchor` itself when the sum has no calendar date.
date::Date add_months_or_anchor(date::Date anchor, std::int64_t months) {
    // Months are counted from January of year 0, so adding an interval is one integer addition
    // that carries into the year.
    const std::int64_t index = std::int64_t{static_cast<int>(anchor.year())} * 12 +
                               static_cast<std::int64_t>(static_cast<unsigned>(anchor.month())) - 1;
    std::int64_t target = 0;
    if (__builtin_add_overflow(index, months, &target)) return anchor;
    // Division rounds down for negative values too, which keeps month within 1 to 12: target -1
    // gives year -1 and month 12, where plain division would give year 0.
    const std::int64_t year = target >= 0 ? target / 12 : -((-target + 11) / 12);
    const std::int64_t month = target - year * 12 + 1;
    // The range is checked before the narrowing casts below, which could not hold a larger year.
    if (year < static_cast<int>(std::chrono::year::min()) || year > static_cast<int>(std::chrono::year::max()))
        return anchor;
    const std::chrono::year_month ym{std::chrono::year{static_cast<int>(year)},
                                     std::chrono::month{static_cast<unsigned>(month)}};
    return date::clamped_day(ym, static_cast<unsigned>(anchor.day()));
}

}  // namespace

TaskStatus distance_status(std::int64_t km_remaining) {
    if (km_remaining < 0) return TaskStatus::Overdue;
    if (km_remaining == 0) return TaskStatus::Due;
    if (km_remaining <= kUpcomingKm) return TaskStatus::Upcoming;
    return TaskStatus::Ok;
}

TaskStatus time_status(std::int64_t days_remaining) {
    if (days_remaining < 0) return TaskStatus::Overdue;
    if (days_remaining == 0) return TaskStatus::Due;
    if (days_remaining < kUpcomingDays) return TaskStatus::Upcoming;
    return TaskStatus::Ok;
}

std::string_view status_word(TaskStatus s) {
    switch (s) {
        case TaskStatus::Ok: return "ok";
        case TaskStatus::Upcoming: return "upcoming";
        case TaskStatus::Due: return "due";
        case TaskStatus::Overdue: return "overdue";
    }
    return "ok";
}

TaskEvaluation evaluate_task(const TaskEvalInput& in) {
    TaskEvaluation out;
    if (in.interval_km > 0) {
        // Without an anchor reading the task counts from now, so the whole interval is left. With
        // anchor 42000, interval 8000 and current 49600, next is 50000 and left is 400, which is
        // upcoming.
        const std::int64_t base = in.last_service_odometer_km.value_or(in.current_odometer_km);
        const std::int64_t next = saturating_add(base, in.interval_km);
        const std::int64_t left = saturating_sub(next, in.current_odometer_km);
        out.next_due_odometer_km = next;
        out.km_remaining = left;
        out.status = std::max(out.status, distance_status(left));
    }
    if (in.interval_months > 0) {
        const date::Date due = add_months_or_anchor(anchor_date(in), in.interval_months);
        const std::int64_t days = (std::chrono::sys_days{due} - std::chrono::sys_days{in.today}).count();
        out.next_due_date = due;
        out.days_remaining = days;
        // The maximum relies on the enum's order of severity. With both intervals off, the status
        // keeps its initial Ok.
        out.status = std::max(out.status, time_status(days));
    }
    return out;
}

}  // namespace tavio::maintenance::evaluator
