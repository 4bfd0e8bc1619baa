/*
 * Checks three groups of maintenance rules: the due status of a task, the lookup of default
 * intervals and the nickname of a vehicle. The status test is a table whose rows mostly come from
 * two helpers, each turning the other dimension off with an interval of 0, and one loop compares
 * the evaluator's whole answer with the row. Today's date travels inside the input, so the
 * expected day counts stay fixed.
 */
#include "rules/maintenance/evaluator.hpp"

#include <gtest/gtest.h>

#include <limits>

#include "rules/maintenance/defaults.hpp"
#include "rules/maintenance/display.hpp"

namespace tavio::maintenance {
namespace {

using evaluator::TaskEvalInput;
using evaluator::TaskStatus;
using std::nullopt;

// The text must be a real date, because the parse result is dereferenced without a check.
date::Date d(std::string_view text) { return *date::parse(text); }

// An expectation of nullopt is checked like any other value: a dimension that is switched off must
// yield neither a due point nor a remainder.
struct Case {
    const char* name;
    TaskEvalInput in;
    std::optional<std::int64_t> next_due_odometer_km;
    std::optional<std::int64_t> km_remaining;
    std::optional<std::string> next_due_date;
    std::optional<std::int64_t> days_remaining;
    TaskStatus status;
};

// A distance-only input: anchor reading, interval, current reading.
TaskEvalInput km(std::optional<std::int64_t> anchor, std::int64_t interval, std::int64_t current) {
    // The 0 months switch time off, so both dates are mere fillers and rows built here expect no
    // due date.
    return {anchor, "2024-01-01 00:00:00", nullopt, interval, 0, current, d("2024-06-01")};
}

// A time-only input: anchor date, interval in months, today.
TaskEvalInput months(std::optional<std::string> anchor, std::int64_t interval, std::string_view today,
                     std::string created = "2023-06-15 08:30:00") {
    // The 0 km switch distance off. The default creation stamp carries weight in the 6-month
    // fallback rows: 2023-06-15 plus 6 months is the 2023-12-15 they expect.
    return {nullopt, std::move(created), std::move(anchor), 0, interval, 0, d(today)};
}

TEST(TaskStatusEvaluation, ThresholdsOfBothDimensionsAndMonthEnds) {
    // As an anchor, kMax - 10 plus 8000 km does not fit in 64 bits, so the due reading is expected
    // at kMax itself, and a current reading of 5 leaves kMax - 5.
    constexpr auto kMax = std::numeric_limits<std::int64_t>::max();
    // In "distance upcoming, time overdue", 10000 + 8000 - 17600 leaves 400 km, while 2024-02-01
    // lies 29 days before 2024-03-01 because that February has 29 days. Overdue is the worse of
    // the two and wins.
    const Case cases[] = {
        // Distance: at most 500 km left is upcoming, exactly 0 due, below 0 overdue.
        {"km 501 left", km(10'000, 8'000, 17'499), 18'000, 501, nullopt, nullopt, TaskStatus::Ok},
        {"km 500 left", km(10'000, 8'000, 17'500), 18'000, 500, nullopt, nullopt, TaskStatus::Upcoming},
        {"km 1 left", km(10'000, 8'000, 17'999), 18'000, 1, nullopt, nullopt, TaskStatus::Upcoming},
        {"km 0 left", km(10'000, 8'000, 18'000), 18'000, 0, nullopt, nullopt, TaskStatus::Due},
        {"km 1 past", km(10'000, 8'000, 18'001), 18'000, -1, nullopt, nullopt, TaskStatus::Overdue},
        {"km without anchor counts from the current reading", km(nullopt, 8'000, 42'000), 50'000, 8'000, nullopt,
         nullopt, TaskStatus::Ok},
        {"km sum past the 64-bit range stops at its bound", km(kMax - 10, 8'000, 5), kMax, kMax - 5, nullopt,
         nullopt, TaskStatus::Ok},
        // Time: fewer than 15 days left is upcoming, 0 due, below 0 overdue.
        {"days 15 left", months("2024-01-16", 1, "2024-02-01"), nullopt, nullopt, "2024-02-16", 15, TaskStatus::Ok},
        {"days 14 left", months("2024-01-15", 1, "2024-02-01"), nullopt, nullopt, "2024-02-15", 14,
         TaskStatus::Upcoming},
        {"days 0 left", months("2024-01-01", 1, "2024-02-01"), nullopt, nullopt, "2024-02-01", 0, TaskStatus::Due},
        {"days 1 past", months("2024-01-01", 1, "2024-02-02"), nullopt, nullopt, "2024-02-01", -1,
         TaskStatus::Overdue},
        // Month ends clamp to the target month's last day.
        {"31 January of a leap year", months("2024-01-31", 1, "2024-01-31"), nullopt, nullopt, "2024-02-29", 29,
         TaskStatus::Ok},
        {"31 January of a common year", months("2023-01-31", 1, "2023-01-31"), nullopt, nullopt, "2023-02-28", 28,
         TaskStatus::Ok},
        {"31 August plus 13 months", months("2023-08-31", 13, "2024-09-01"), nullopt, nullopt, "2024-09-30", 29,
         TaskStatus::Ok},
        {"31 December rolls into the next year", months("2023-12-31", 2, "2024-02-20"), nullopt, nullopt,
         "2024-02-29", 9, TaskStatus::Upcoming},
        // Anchor fallbacks: the vehicle's creation day, then 1970-01-01.
        {"no service: the vehicle's creation day", months(nullopt, 6, "2023-12-01"), nullopt, nullopt, "2023-12-15",
         14, TaskStatus::Upcoming},
        {"an unreadable anchor: the creation day", months("2024/05/01", 6, "2023-12-15"), nullopt, nullopt,
         "2023-12-15", 0, TaskStatus::Due},
        {"trailing characters are unreadable", months("2024-05-01x", 6, "2023-12-15"), nullopt, nullopt,
         "2023-12-15", 0, TaskStatus::Due},
        {"a short creation stamp: 1970-01-01", months(nullopt, 1, "1970-02-01", "2023"), nullopt, nullopt,
         "1970-02-01", 0, TaskStatus::Due},
        {"an unreadable creation stamp: 1970-01-01", months(nullopt, 1, "1970-02-02", "yesterday!"), nullopt,
         nullopt, "1970-02-01", -1, TaskStatus::Overdue},
        {"a month sum past the calendar: the anchor date", months("2024-03-10", kMax, "2024-03-10"), nullopt,
         nullopt, "2024-03-10", 0, TaskStatus::Due},
        {"a month sum past the year range: the anchor date", months("2024-03-10", 12 * 40'000, "2024-03-01"),
         nullopt, nullopt, "2024-03-10", 9, TaskStatus::Upcoming},
        // Both dimensions: the worse status; neither: ok with nothing else.
        {"distance upcoming, time overdue",
         {10'000, "2023-01-01 00:00:00", "2024-01-01", 8'000, 1, 17'600, d("2024-03-01")}, 18'000, 400,
         "2024-02-01", -29, TaskStatus::Overdue},
        {"distance due, time ok",
         {10'000, "2023-01-01 00:00:00", "2024-01-01", 8'000, 12, 18'000, d("2024-03-01")}, 18'000, 0,
         "2025-01-01", 306, TaskStatus::Due},
        {"both intervals off", {10'000, "2023-01-01 00:00:00", "2024-01-01", 0, 0, 99'000, d("2024-03-01")}, nullopt,
         nullopt, nullopt, nullopt, TaskStatus::Ok},
    };
    for (const auto& c : cases) {
        // The checks below carry on after a failure, so the trace is what ties each message to its
        // row.
        SCOPED_TRACE(c.name);
        const auto e = evaluator::evaluate_task(c.in);
        EXPECT_EQ(e.next_due_odometer_km, c.next_due_odometer_km);
        EXPECT_EQ(e.km_remaining, c.km_remaining);
        // Only an existing date can be turned into text; a missing one is compared as nullopt.
        EXPECT_EQ(e.next_due_date ? std::optional(date::text(*e.next_due_date)) : nullopt, c.next_due_date);
        EXPECT_EQ(e.days_remaining, c.days_remaining);
        EXPECT_EQ(evaluator::status_word(e.status), evaluator::status_word(c.status));
    }
}

TEST(DefaultSchedule, LooksKeysUpExactly) {
    // Fatal on a mismatch, since front() and back() below need a non-empty schedule.
    ASSERT_EQ(defaults::kDefaultSchedule.size(), 12u);
    EXPECT_EQ(defaults::kDefaultSchedule.front().key, "engine_oil_filter");
    EXPECT_EQ(defaults::kDefaultSchedule.back().key, "battery_replacement");
    const auto coolant = defaults::baseline_for("coolant");
    ASSERT_TRUE(coolant);
    EXPECT_EQ(coolant->interval_km, 80'000);
    EXPECT_EQ(coolant->interval_months, 48);
    // Near misses must find nothing: the lookup neither folds case nor trims spaces, and a custom
    // key has no baseline.
    for (const char* key : {"Coolant", " coolant", "tire_rotation", "custom_1", ""})
        EXPECT_FALSE(defaults::baseline_for(key)) << key;
    for (const auto& b : defaults::kDefaultSchedule) {
        // One interval may be 0, but not both: the evaluator answers Ok with no due point when
        // both are off, so such a task would never come due.
        EXPECT_TRUE(b.interval_km > 0 || b.interval_months > 0) << b.key;
        EXPECT_FALSE(b.key.starts_with(defaults::kCustomPrefix)) << b.key;
    }
}

TEST(VehicleNickname, JoinsYearAndTrimmedMakeAndModel) {
    using display::derive_vehicle_nickname;
    EXPECT_EQ(derive_vehicle_nickname(" Honda ", "Civic", 2019), "2019 Honda Civic");
    EXPECT_EQ(derive_vehicle_nickname("Ford", nullopt, nullopt), "Ford");
    EXPECT_EQ(derive_vehicle_nickname(nullopt, nullopt, 2020), "2020");
    // Text made only of whitespace trims to nothing and counts as absent, which leaves the
    // fallback word.
    EXPECT_EQ(derive_vehicle_nickname("  ", "\t", nullopt), "Vehicle");
    EXPECT_EQ(derive_vehicle_nickname(nullopt, nullopt, nullopt), "Vehicle");
}

}  // namespace
}  // namespace tavio::maintenance
