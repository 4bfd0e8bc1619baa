// The month dashboard on a small fixture month.
#include <tuple>

#include "support/budget_db.hpp"
#include "db/dashboard.hpp"

using namespace tavio;
using namespace tavio::db::dashboard;
using namespace std::chrono;
using tavio::test::BudgetDb;

namespace {

class Dashboard : public BudgetDb {
protected:
    void SetUp() override {
        BudgetDb::SetUp();
        // Comes after the base SetUp and fixes today as 14 March 2026. The income figures leave
        // out the current month, so with a running clock the expected values would change over
        // time.
        pin_clock(sys_days{2026y / March / 14} + 12h, 2026y / March / 14);
    }

    // March 2026: targets 100000 across active categories, spending 125000 including a deleted
    // category's 20000.
    void fixture_month() {
        // Old and Idle are both deleted at the end and differ only in spending: Old keeps its
        // 20000 in March, Idle has none. Active targets are 50000 + 30000 + 20000, and March
        // spending is 50000 + 12345 + 42655 + 20000.
        home = group("Home");
        fun = group("Fun");
        rent = category(home, "Rent", 50000);
        food = category(home, "Food", 30000);
        games = category(fun, "Games", 20000);
        old = category(fun, "Old", 7000);
        idle = category(fun, "Idle", 9000);
        expense(rent, 50000, "2026-03-01");
        expense(food, 12345, "2026-03-05");
        expense(food, 42655, "2026-03-20");
        expense(old, 20000, "2026-03-02");
        expense(games, 999, "2026-02-27");  // another month
        soft_delete_category(old);
        soft_delete_category(idle);  // no spending: in neither list
    }

    std::int64_t home = 0, fun = 0, rent = 0, food = 0, games = 0, old = 0, idle = 0;
};

}  // namespace

TEST_F(Dashboard, AnEmptyDatabase) {
    // With no rows at all the sums come back as 0 rather than as an error, and the month key is
    // still filled in.
    const BudgetSummary empty{0, 0, 0, "2026-03", 0, 0};
    EXPECT_EQ(get_budget_summary(c(), 2026, 3).value(), empty);
    EXPECT_TRUE(get_top_budget_categories(c(), 2026, 3, 5).value().empty());
    EXPECT_TRUE(get_spending_breakdown(c(), 2026, 3).value().empty());
}

TEST_F(Dashboard, SummaryCountsActiveTargetsAgainstAllOfTheMonthsSpending) {
    fixture_month();
    income(300000, "2026-01-15");
    income(200001, "2026-02-15");
    income(999999, "2026-03-01");  // the current month is not completed
    // What remains may be negative: 100000 - 125000 = -25000. The average income is taken over the
    // two completed months, 500001 / 2, and comes out as 250000 without the half cent.
    const BudgetSummary march{100000, 125000, -25000, "2026-03", 250000, 2};
    EXPECT_EQ(get_budget_summary(c(), 2026, 3).value(), march);
    // Another month: same targets and income figures, its own spending.
    const BudgetSummary february{100000, 999, 99001, "2026-02", 250000, 2};
    EXPECT_EQ(get_budget_summary(c(), 2026, 2).value(), february);
    EXPECT_EQ(get_budget_summary(c(), 2026, 13).error(), AppError::validation("Month must be between 1 and 12", "month"));
    // The year is padded to four digits in the month text.
    EXPECT_EQ(get_budget_summary(c(), 999, 5).value().month, "0999-05");
}

TEST_F(Dashboard, TopCategoriesAndBreakdownIncludeDeletedCategoriesWithSpending) {
    fixture_month();
    // Sorted by spending, highest first. Active categories appear even with 0 spent, and a share
    // above 100 is not capped: Food reaches about 183.
    const std::vector<DashboardBudgetCategory> top = {
        {food, "Food", "Home", 30000, 55000, 55000.0 / 30000.0 * 100.0},
        {rent, "Rent", "Home", 50000, 50000, 100.0},
        {old, "Old", "Fun", 7000, 20000, 20000.0 / 7000.0 * 100.0},
        {games, "Games", "Fun", 20000, 0, 0.0},
    };
    EXPECT_EQ(get_top_budget_categories(c(), 2026, 3, 10).value(), top);
    // The limit applies after sorting, so 2 gives the two highest spenders and 0 gives an empty
    // list.
    EXPECT_EQ(get_top_budget_categories(c(), 2026, 3, 2).value(), std::vector(top.begin(), top.begin() + 2));
    EXPECT_TRUE(get_top_budget_categories(c(), 2026, 3, 0).value().empty());

    // Games is missing here, although the list above has it: the breakdown holds only categories
    // with spending in the month.
    const std::vector<SpendingByCategory> breakdown = {{food, "Food", 55000}, {rent, "Rent", 50000}, {old, "Old", 20000}};
    EXPECT_EQ(get_spending_breakdown(c(), 2026, 3).value(), breakdown);

    // A month outside 1..12 or a year outside 0..9999 names no month: refused, as by the summary.
    for (const auto& [year, month, refusal] : std::vector<std::tuple<int, int, AppError>>{
             {2026, 13, AppError::validation("Month must be between 1 and 12", "month")},
             {2026, 0, AppError::validation("Month must be between 1 and 12", "month")},
             {10000, 3, AppError::validation("Year must be between 0 and 9999", "year")}}) {
        SCOPED_TRACE(testing::Message() << year << "-" << month);
        EXPECT_EQ(get_top_budget_categories(c(), year, month, 10).error(), refusal);
        EXPECT_EQ(get_spending_breakdown(c(), year, month).error(), refusal);
    }
}

TEST_F(Dashboard, PercentageIsTheUnroundedShareOfAPositiveTarget) {
    const auto g = group("G");
    struct Case {
        std::int64_t target, spent;
        double percentage;
    };
    // 12345 of 50000 is 24.69 percent. A target of 0 or below gives 0.0 whatever was spent, which
    // avoids dividing by zero and negative shares.
    const Case cases[] = {{50000, 12345, 24.69}, {3, 1, 33.33333333333333}, {0, 500, 0.0}, {-100, 400, 0.0}};
    for (const auto& tc : cases) {
        // The store never writes a target below 1; older data may hold one.
        ASSERT_TRUE(c().execute("INSERT INTO budget_categories (group_id, name, target_cents) VALUES (?1, 'C', ?2)", g,
                                tc.target));
        // Has to be read before the expense is added, because the next insert on this connection
        // replaces the last rowid.
        const auto id = c().last_insert_rowid();
        expense(id, tc.spent, "2026-03-10");
        auto rows = get_top_budget_categories(c(), 2026, 3, 100).value();
        // The categories of earlier cases stay in the table and share the name C, so the row is
        // found by id. The limit of 100 is well above the four categories created here.
        auto it = std::find_if(rows.begin(), rows.end(), [&](const auto& r) { return r.id == id; });
        ASSERT_NE(it, rows.end());
        EXPECT_DOUBLE_EQ(it->percentage, tc.percentage) << tc.spent << "/" << tc.target;
        ASSERT_TRUE(c().execute("DELETE FROM expenses"));
    }
}
