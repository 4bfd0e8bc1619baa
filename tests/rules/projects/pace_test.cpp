// The pace rating of one project for a table of rows, and the three-month window.
#include <gtest/gtest.h>

#include "rules/projects/pace.hpp"

using namespace tavio;
using records::ProjectPaceRow;

// The order of the rules matters. A reached target is good even when its date has passed; next, a
// missing or unreadable date is neutral; then a project with nothing saved stays neutral until a
// month after its creation, here from 15 March up to 14 April.
TEST(Pace, RatesEachRowByTheFirstRuleThatApplies) {
    struct Case {
        std::string name;
        ProjectPaceRow row;
        std::string today;
        std::optional<std::int64_t> required;
        std::optional<std::int64_t> actual;
        std::string status;
    };
    const std::string created = "2026-01-01 10:00:00";
    // The last number of a row is divided by the three months of the window, rounding down: 299
    // gives 99. Against a required 400, 900 gives 300, exactly 75 percent and so caution, while
    // 897 gives 299 and is over. A date already past is over however much was saved: 3000 against
    // 500 does not help.
    const std::vector<Case> cases = {
        {"target reached, date past", {1, 1000, "2025-01-01", created, 1000, 0}, "2026-06-01", {}, {}, "good"},
        {"target passed without date", {1, 1000, {}, created, 1500, 0}, "2026-06-01", {}, {}, "good"},
        {"no target date", {1, 1000, {}, created, 10, 10}, "2026-06-01", {}, {}, "neutral"},
        {"unreadable target date", {1, 1000, "soon", created, 10, 10}, "2026-06-01", {}, {}, "neutral"},
        {"nothing saved, 14 April", {1, 1000, "2026-12-15", "2026-03-15 09:00:00", 0, 0}, "2026-04-14", {}, {}, "neutral"},
        {"nothing saved, 15 April", {1, 900, "2026-07-15", "2026-03-15 09:00:00", 0, 0}, "2026-04-15", 300, 0, "over"},
        {"remaining 1000 over 3 months", {1, 1001, "2026-09-01", created, 1, 299}, "2026-06-01", 334, 99, "over"},
        {"exactly three quarters", {1, 1201, "2026-04-01", created, 1, 900}, "2026-01-01", 400, 300, "caution"},
        {"just under three quarters", {1, 1201, "2026-04-01", created, 1, 897}, "2026-01-01", 400, 299, "over"},
        {"on pace", {1, 1201, "2026-04-01", created, 1, 1200}, "2026-01-01", 400, 400, "good"},
        {"target date today", {1, 1000, "2026-06-01", created, 500, 1500}, "2026-06-01", 500, 500, "good"},
        {"target date yesterday", {1, 1000, "2026-05-31", created, 500, 9000}, "2026-06-01", 500, 3000, "over"},
        {"short creation stamp", {1, 1000, "2026-09-01", "2026", 0, 0}, "2026-06-01", 334, 0, "over"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto pace = projects::pace::compute_project_pace(c.row, c.today);
        EXPECT_EQ(pace.project_id, 1);
        EXPECT_EQ(pace.required_monthly_cents, c.required);
        EXPECT_EQ(pace.actual_monthly_cents, c.actual);
        EXPECT_EQ(pace.status, c.status);
    }
}

TEST(Pace, TheWindowStartsThreeCalendarMonthsBack) {
    using namespace std::chrono;
    // Three months before 31 May is a February without a day 31, so the start clamps to 29 in 2024
    // and 28 in 2025.
    EXPECT_EQ(date::text(projects::pace::window_start(year{2024} / May / 31)), "2024-02-29");
    EXPECT_EQ(date::text(projects::pace::window_start(year{2025} / May / 31)), "2025-02-28");
    // December has 31 days, so only the year changes.
    EXPECT_EQ(date::text(projects::pace::window_start(year{2026} / March / 31)), "2025-12-31");
}
