// The projection store: asset totals by type and the averages of every completed month.
#include "db/projection.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>

#include "support/budget_db.hpp"

using namespace tavio;
using namespace tavio::db::projection;

namespace {

using std::chrono::March;

class ProjectionStore : public test::BudgetDb {
protected:
    void asset(const std::string& type, std::int64_t value_cents) {
        // The type fills the name column too, since ?1 is used twice.
        auto r = c().execute("INSERT INTO passive_assets (name, asset_type, value_cents) VALUES (?1, ?1, ?2)", type,
                             value_cents);
        // An ASSERT in a helper returns from the helper alone; the calling test continues.
        ASSERT_TRUE(r) << r.error().message;
    }
};

}  // namespace

TEST_F(ProjectionStore, AssetTotalsGroupEveryTypePresent) {
    EXPECT_TRUE(get_asset_values_by_type(c()).value().empty());
    asset("vehicle", 2000000);
    asset("vehicle", 500000);
    asset("real_estate", 30000000);
    auto rows = get_asset_values_by_type(c()).value();
    // Sorting first keeps the test independent of the order in which the store returns the types.
    std::ranges::sort(rows, {}, &records::AssetValueByType::asset_type);
    EXPECT_EQ(rows, (std::vector<records::AssetValueByType>{{"real_estate", 30000000}, {"vehicle", 2500000}}));
}

TEST_F(ProjectionStore, AveragesCoverEveryCompletedMonthHoweverOld) {
    pin_utc(std::chrono::sys_days{March / 14 / 2026});
    const auto cat = category(group("Living"), "Everything");
    income(100000, "2019-01-05");  // years back
    income(200000, "2025-02-28");  // before the retirement window
    income(999999, "2026-03-02");  // the current month
    expense(cat, 40000, "2024-07-01");
    // The income average is (100000 + 200000) / 2 = 150000: the divisor is the number of finished
    // months with income, not the months elapsed since 2019. The 999999 of March is left out
    // because that month is still running. Expenses have their own divisor, here a single month.
    const auto in = get_projection_input(c()).value();
    EXPECT_TRUE(in.account_balances.empty());
    EXPECT_TRUE(in.asset_values.empty());
    EXPECT_EQ(in.avg_monthly_income_cents, 150000);
    EXPECT_EQ(in.income_month_count, 2);
    EXPECT_EQ(in.avg_monthly_expense_cents, 40000);
    EXPECT_EQ(in.expense_month_count, 1);
}
