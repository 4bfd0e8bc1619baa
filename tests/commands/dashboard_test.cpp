// The dashboard commands through the dispatcher: the JSON the interface receives.
#include <gtest/gtest.h>

#include "base/clock.hpp"
#include "support/dataset.hpp"

using namespace tavio;

namespace {

// The trailing income average counts the months before March 2026.
class DashboardCommands : public test::Dataset {
protected:
    void SetUp() override {
        Dataset::SetUp();
        // The base fixture is set up first, then the clock is pinned, so "today" does not depend
        // on the day the test runs. With 14 March 2026 as today, the February income below falls
        // in a month that counts.
        pin_utc(std::chrono::sys_days{std::chrono::March / 14 / 2026}, std::chrono::hours(0));
    }
};

}  // namespace

TEST_F(DashboardCommands, FiguresAsTheInterfaceReceivesThem) {
    // Targets add up to 50000 + 3 = 50003 and spending to 12345 + 1 = 12346, which leaves 37657.
    // The single income entry gives an average of 400000 over one month.
    exec("INSERT INTO budget_groups (id, name) VALUES (1, 'Home');"
        "INSERT INTO budget_categories (id, group_id, name, target_cents) VALUES (1, 1, 'Food', 50000), (2, 1, 'Fun', 3);"
        "INSERT INTO expenses (merchant, amount_cents, budget_category_id, date) VALUES"
        " ('Market', 12345, 1, '2026-03-02'), ('Arcade', 1, 2, '2026-03-09');"
        "INSERT INTO income_sources (id, name, income_type) VALUES (1, 'Pay', 'employment');"
        "INSERT INTO income_entries (source_id, amount_cents, date, month) VALUES (1, 400000, '2026-02-15', '2026-02');");
    EXPECT_EQ(call("get_budget_summary", {{"year", 2026}, {"month", 3}}).text,
              R"({"total_target_cents":50003,"total_spent_cents":12346,"remaining_cents":37657,"month":"2026-03",)"
              R"("average_monthly_income_cents":400000,"income_month_count":1})");
    // Food is 12345 / 50000 = 24.69 percent. Fun is 1 / 3, and its last printed digits depend on
    // dividing before multiplying by 100. Food comes first although its percentage is lower, so
    // rows are not ranked by percentage.
    EXPECT_EQ(call("get_top_budget_categories", {{"year", 2026}, {"month", 3}, {"limit", 5}}).text,
              R"([{"id":1,"name":"Food","group_name":"Home","target_cents":50000,"spent_cents":12345,"percentage":24.69},)"
              R"({"id":2,"name":"Fun","group_name":"Home","target_cents":3,"spent_cents":1,"percentage":33.33333333333333}])");
    // April has no expenses, yet a category is still listed, with zero spent.
    EXPECT_EQ(call("get_top_budget_categories", {{"year", 2026}, {"month", 4}, {"limit", 1}}).text,
              R"([{"id":1,"name":"Food","group_name":"Home","target_cents":50000,"spent_cents":0,"percentage":0.0}])");
    // A limit beyond SQLite's signed range still means "all of them".
    EXPECT_EQ(ok_json("get_top_budget_categories", {{"year", 2026}, {"month", 3}, {"limit", UINT64_MAX}}).size(), 2u);
    EXPECT_EQ(call("get_spending_breakdown", {{"year", 2026}, {"month", 3}}).text,
              R"([{"category_id":1,"category_name":"Food","spent_cents":12345},)"
              R"({"category_id":2,"category_name":"Fun","spent_cents":1}])");
}
