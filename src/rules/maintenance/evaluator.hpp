// The rating of a maintenance task: how far it is from due by distance and by time, and one
// status word. Pure: reads no clock and no database; the caller passes today's date.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/date.hpp"

namespace tavio::maintenance::evaluator {

// In order of severity; combining two takes the greater.
enum class TaskStatus { Ok = 0, Upcoming = 1, Due = 2, Overdue = 3 };

// "ok", "upcoming", "due", "overdue".
std::string_view status_word(TaskStatus s);

// Distance: at most this many km left is upcoming. Time: fewer than this many days left is.
inline constexpr std::int64_t kUpcomingKm = 500;
inline constexpr std::int64_t kUpcomingDays = 15;

// One dimension rated on its own: below 0 overdue, 0 due, 1..500 km or 1..14 days upcoming.
TaskStatus distance_status(std::int64_t km_remaining);
TaskStatus time_status(std::int64_t days_remaining);

struct TaskEvalInput {
    std::optional<std::int64_t> last_service_odometer_km;  // the anchor reading
    std::string vehicle_created_at;                         // "YYYY-MM-DD HH:MM:SS"
    std::optional<std::string> last_service_date;          // the anchor date
    std::int64_t interval_km = 0;                           // 0 switches the distance off
    std::int64_t interval_months = 0;                       // 0 switches the time off
    std::int64_t current_odometer_km = 0;
    date::Date today;
};

// A switched-off dimension leaves both of its fields absent.
struct TaskEvaluation {
    std::optional<std::int64_t> next_due_odometer_km;
    std::optional<std::int64_t> km_remaining;
    std::optional<std::int64_t> days_remaining;
    std::optional<date::Date> next_due_date;
    TaskStatus status = TaskStatus::Ok;
    bool operator==(const TaskEvaluation&) const = default;
};

// Distance: from the anchor reading (the current reading while there is none) plus the
// interval; sums that leave the 64-bit range stop at its bound. Time: from the anchor date (the
// vehicle's creation day while there is none or it is unreadable; 1970-01-01 when that is
// unreadable too) plus the interval in calendar months, the day clamped to the month's end; a
// sum past the calendar's range leaves the due date on the anchor date. Never fails.
TaskEvaluation evaluate_task(const TaskEvalInput& in);

}  // namespace tavio::maintenance::evaluator
