// The financial-health store on its own: completed months follow the UTC month, sums past 64 bits
// are refused, an unreadable discretionary row is left out, the trend keeps the newest months it
// is asked for, and a refused target leaves the stored one as it was.
#include "db/financial_health.hpp"

#include <limits>
#include <string>
#include <vector>

#include "db/config.hpp"
#include "support/budget_db.hpp"

using namespace tavio;
using namespace tavio::db::financial_health;
using namespace std::chrono;

namespace {

// Adds accounts to the budget fixture, because savings and coverage are worked out from account
// balances as well as from income and expenses.
class HealthStore : public test::BudgetDb {
protected:
    // The type is stored as the name too. It is the type that decides whether a balance counts as
    // liquid.
    void account(const std::string& type, std::int64_t balance_cents) {
        auto r = c().execute(
            "INSERT INTO accounts (name, institution, account_type, currency, balance_cents) "
            "VALUES (?1, 'Bank', ?1, 'CAD', ?2)",
            type, balance_cents);
        ASSERT_TRUE(r) << r.error().message;
    }
};

// Keeps the order of the points, so a comparison checks the sequence as well as which months are
// present.
std::vector<std::string> trend_months(const std::vector<records::MonthlySurplusPoint>& points) {
    std::vector<std::string> out;
    for (const auto& p : points) out.push_back(p.month);
    return out;
}

}  // namespace

TEST_F(HealthStore, CompletedMonthsEndAtTheUtcMonth) {
    // Local evening of 28 February while UTC is already in March: February is completed.
    pin_clock(sys_days{2026y / March / 1} + 1h, 2026y / February / 28);
    const auto fun = category(group("Fun"), "Games");
    expense(fun, 30000, "2026-02-10");
    income(50000, "2026-02-11");
    account("chequing", 60000);

    const auto e = evaluate_financial_health_waterfall(c()).value();
    EXPECT_TRUE(e.data_sufficient);
    EXPECT_EQ(e.expense_month_count, 1);
    // Income of 50000 less expenses of 30000. Coverage below is the chequing balance over a
    // month's expenses, 60000 / 30000 = 2.0.
    EXPECT_EQ(e.avg_monthly_surplus_cents, 20000);
    ASSERT_TRUE(e.coverage_months);
    EXPECT_DOUBLE_EQ(*e.coverage_months, 2.0);
    EXPECT_EQ(trend_months(get_monthly_surplus_trend(c(), 6).value()), std::vector<std::string>{"2026-02"});
    ASSERT_EQ(get_top_discretionary_categories(c()).value().size(), 1u);

    // A minute before midnight UTC on 28 February, February is still the current month.
    pin_clock(sys_days{2026y / February / 28} + 23h + 59min, 2026y / February / 28);
    // The rows are unchanged and only the clock has moved. All three reads must agree that no
    // month is completed.
    EXPECT_FALSE(evaluate_financial_health_waterfall(c()).value().data_sufficient);
    EXPECT_TRUE(get_monthly_surplus_trend(c(), 6).value().empty());
    EXPECT_TRUE(get_top_discretionary_categories(c()).value().empty());
}

TEST_F(HealthStore, LiquidSavingsPast64BitsAreRefused) {
    pin_utc(sys_days{2026y / March / 14});
    constexpr auto kMax = std::numeric_limits<std::int64_t>::max();
    // The liquid sum now sits exactly at the largest 64-bit value, which is still a valid answer.
    // The single cent in chequing takes it over.
    account("savings", kMax);
    account("tfsa", kMax);  // not liquid: not added
    EXPECT_EQ(get_liquid_savings_cents(c()).value(), kMax);
    account("chequing", 1);
    const auto sum = get_liquid_savings_cents(c());
    ASSERT_FALSE(sum);
    EXPECT_EQ(sum.error(), AppError::database("integer overflow"));
    // The evaluation passes the savings error on unchanged instead of reporting figures without
    // savings.
    EXPECT_EQ(evaluate_financial_health_waterfall(c()).error(), AppError::database("integer overflow"));
}

TEST_F(HealthStore, TrendKeepsTheNewestMonthsAskedFor) {
    pin_utc(sys_days{2026y / March / 14});
    const auto fun = category(group("Fun"), "Games");
    // October has only income and November only an expense, and either is enough for a month to
    // appear. December has neither and is left out of the trend, not shown as zeros.
    income(1000, "2025-10-01");
    expense(fun, 300, "2025-11-01");
    income(2000, "2026-01-31");
    expense(fun, 500, "2026-01-01");
    expense(fun, 700, "2026-02-28");
    expense(fun, 900, "2026-03-01");  // current month

    const auto two = get_monthly_surplus_trend(c(), 2).value();
    // The limit drops the oldest months, but those kept are still listed oldest first.
    ASSERT_EQ(two.size(), 2u);
    EXPECT_EQ(two[0], (records::MonthlySurplusPoint{"2026-01", 2000, 500, 1500}));
    // A month without income counts it as 0, so the surplus is 0 - 700 = -700. The March expense
    // is absent because March is the current month.
    EXPECT_EQ(two[1], (records::MonthlySurplusPoint{"2026-02", 0, 700, -700}));
    EXPECT_EQ(trend_months(get_monthly_surplus_trend(c(), 6).value()),
              (std::vector<std::string>{"2025-10", "2025-11", "2026-01", "2026-02"}));
    EXPECT_TRUE(get_monthly_surplus_trend(c(), 0).value().empty());
}

TEST_F(HealthStore, AnUnreadableDiscretionaryRowIsLeftOut) {
    pin_utc(sys_days{2026y / March / 14});
    const auto fun = group("Fun");
    const auto games = category(fun, "Games");
    const auto odd = category(fun, "Odd");
    // Stores a blob in the name column, which SQLite allows in a text column, so the name cannot
    // be read as a string. At 9000 this category outspends Games, and one bad row must not cost
    // the caller the rest of the list.
    ASSERT_TRUE(c().execute("UPDATE budget_categories SET name = X'00FF' WHERE id = ?1", odd));
    expense(games, 4000, "2026-02-01");
    expense(odd, 9000, "2026-02-01");
    const auto list = get_top_discretionary_categories(c()).value();
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0], (records::DiscretionaryCategory{games, "Games", "Fun", 4000}));
}

TEST_F(HealthStore, ARefusedTargetLeavesTheStoredOneAsItWas) {
    pin_utc(sys_days{2026y / March / 14});
    ASSERT_TRUE(set_emergency_fund_target_months(c(), 9));
    // Zero and 25 lie just outside the range of 1 to 24; the negative values show that the lower
    // bound holds however far below it a number is.
    for (const std::int64_t months : {std::int64_t{0}, std::int64_t{25}, std::int64_t{-1}, std::numeric_limits<std::int64_t>::min()}) {
        SCOPED_TRACE(months);
        EXPECT_EQ(set_emergency_fund_target_months(c(), months).error(),
                  AppError::validation("Emergency fund target must be between 1 and 24 months", "months"));
        // Read straight from the configuration, where the number is kept as text, so a write made
        // before the check would show up here.
        EXPECT_EQ(db::config::get(c(), kTargetKey), "9");
    }
    EXPECT_EQ(evaluate_financial_health_waterfall(c()).value().emergency_fund_target_months, 9);
    // Neither the accepted 9 nor the refused values leave an audit entry.
    EXPECT_TRUE(audit_rows().empty());
}
