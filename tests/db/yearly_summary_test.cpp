// The yearly summary store on its own: the period and the current year from the local date
// (while the snapshots and "now" of SQLite are UTC), the years on record, a stored date that is
// not a date, the net-worth gain without its table and past 64 bits.
#include "db/yearly_summary.hpp"

#include <limits>
#include <string>
#include <vector>

#include "support/budget_db.hpp"

using namespace tavio;
using namespace tavio::db::yearly_summary;
using namespace std::chrono;

namespace {

// Adds net-worth snapshots to the budget fixture. They are written directly, so a test can choose
// any date and any total, including the extremes of the integer range.
class YearStore : public test::BudgetDb {
protected:
    void snapshot(const std::string& date, std::int64_t total_cents) {
        auto r = c().execute(
            "INSERT INTO net_worth_snapshots (total_cents, snapshot_date, breakdown_json) VALUES (?1, ?2, '{}')",
            total_cents, date);
        // A failed ASSERT leaves only this helper; the calling test goes on.
        ASSERT_TRUE(r) << r.error().message;
    }
};

}  // namespace

TEST_F(YearStore, YearTextsAndBounds) {
    pin_utc(sys_days{2026y / March / 14});
    EXPECT_EQ(year_text(2026), "2026");
    // Years are padded to four digits. Dates are compared as text, and "999-..." would sort after
    // "2026-..." where "0999-..." sorts before it.
    EXPECT_EQ(year_text(999), "0999");
    EXPECT_EQ(year_text(7), "0007");
    EXPECT_EQ(year_bounds(c(), 2025, false), (Period{"2025-01-01", "2025-12-31"}));
    // The current year ends today rather than on 31 December, so entries dated later in the year
    // stay outside it.
    EXPECT_EQ(year_bounds(c(), 2026, true), (Period{"2026-01-01", "2026-03-14"}));
    EXPECT_EQ(year_bounds(c(), 999, false), (Period{"0999-01-01", "0999-12-31"}));
}

TEST_F(YearStore, TheCurrentYearAndTodayAreLocal) {
    // New Year's Eve in the evening, local time, while UTC is already in the new year.
    pin_clock(sys_days{2027y / January / 1} + 2h, 2026y / December / 31);
    const auto food = category(group("Home"), "Food");
    expense(food, 100, "2026-12-31");
    expense(food, 900, "2027-01-01");  // tomorrow, locally

    const auto y = get_yearly_summary(c(), 2026).value();
    EXPECT_TRUE(y.is_current_year);
    // Only the 100 cents of 31 December count; the 900 dated a day later belong to the next year.
    EXPECT_EQ(y.total_spent_cents, 100);
    // The months are indexed from 0, so 11 is December.
    EXPECT_EQ(y.monthly_totals[11].total_cents, 100);
    EXPECT_FALSE(get_yearly_summary(c(), 2027).value().is_current_year);
    // 2027 is listed because an expense carries that date, although locally the year has not
    // begun.
    EXPECT_EQ(get_available_years(c()).value(), (std::vector<std::int32_t>{2027, 2026}));
}

TEST_F(YearStore, YearsOnRecordHoldTheCurrentYearOnceAndSkipUnreadableDates) {
    pin_utc(sys_days{2026y / March / 14});
    // With nothing on record the list still holds the current year.
    EXPECT_EQ(get_available_years(c()).value(), std::vector<std::int32_t>{2026});

    const auto food = category(group("Home"), "Food");
    expense(food, 100, "2023-05-05");
    // No year can be read from this date, so it must add nothing to the list and must not fail the
    // query.
    expense(food, 100, "soon");
    expense(food, 100, "2026-01-02");
    // Income counts as well as expenses: 2025 is known from income alone, and 2023 from both but
    // is listed once.
    income(100, "2025-02-01");
    income(100, "2023-07-01");
    EXPECT_EQ(get_available_years(c()).value(), (std::vector<std::int32_t>{2026, 2025, 2023}));
    // A year after the current one sorts in before it.
    expense(food, 100, "2031-01-01");
    EXPECT_EQ(get_available_years(c()).value(), (std::vector<std::int32_t>{2031, 2026, 2025, 2023}));
}

TEST_F(YearStore, ADateThatIsNotADateCountsInTheTotalButInNoMonth) {
    pin_utc(sys_days{2026y / March / 14});
    const auto food = category(group("Home"), "Food");
    expense(food, 1000, "2025-04-10");
    // Within the year as text, but SQLite reads no month from it.
    expense(food, 5, "2025-06-15x");
    const auto y = get_yearly_summary(c(), 2025).value();
    // As text the odd date lies between 2025-01-01 and 2025-12-31, so its 5 cents join the 1000 in
    // the year's total and in the category's. The monthly totals add up to 1000 only, so the two
    // sums may differ by such rows.
    EXPECT_EQ(y.total_spent_cents, 1005);
    // There is an entry for every month, including those without expenses.
    ASSERT_EQ(y.monthly_totals.size(), 12u);
    std::int64_t months = 0;
    for (const auto& m : y.monthly_totals) months += m.total_cents;
    EXPECT_EQ(months, 1000);
    EXPECT_EQ(y.all_categories.at(0).spent_cents, 1005);
}

TEST_F(YearStore, NetWorthGainWithoutTheSnapshotTableAndPast64Bits) {
    pin_utc(sys_days{2026y / March / 14});
    constexpr auto kMin = std::numeric_limits<std::int64_t>::min();
    constexpr auto kMax = std::numeric_limits<std::int64_t>::max();
    // The snapshot at the end of the previous year is the starting point, so the gain is the
    // largest value minus the smallest, 2^64 - 1, which a signed 64-bit number cannot hold. The
    // answer is an error rather than a wrapped number, and it fails the whole summary too.
    snapshot("2024-12-31", kMin);
    snapshot("2025-12-31", kMax);
    const auto gain = get_net_worth_gain_for_year(c(), 2025, false);
    ASSERT_FALSE(gain);
    EXPECT_EQ(gain.error(), AppError::database("integer overflow"));
    EXPECT_FALSE(get_yearly_summary(c(), 2025));

    // A missing table, in contrast, counts as no gain known: the gain comes back in its default
    // state, and the summary still succeeds with the gain marked unavailable.
    ASSERT_TRUE(c().execute("DROP TABLE net_worth_snapshots"));
    EXPECT_EQ(get_net_worth_gain_for_year(c(), 2025, false).value(), NetWorthGain{});
    EXPECT_EQ(get_net_worth_gain_for_year(c(), 2026, true).value(), NetWorthGain{});
    const auto y = get_yearly_summary(c(), 2026).value();
    EXPECT_FALSE(y.net_worth_gain_available);
    EXPECT_FALSE(y.net_worth_gain_cents);
}

TEST_F(YearStore, CategoriesStopAtTheLimitInAmountThenByteOrder) {
    pin_utc(sys_days{2026y / March / 14});
    const auto g = group("Home");
    // The two categories with equal amounts are created in the opposite order to the expected one,
    // so creation order cannot pass for the tie-break.
    const auto bills = category(g, "bills");
    const auto autos = category(g, "Auto");
    const auto zed = category(g, "Zed");
    expense(bills, 500, "2025-02-01");
    expense(autos, 500, "2025-03-01");
    expense(zed, 900, "2025-03-01");
    const Period year = year_bounds(c(), 2025, false);
    const auto all = get_categories_for_year(c(), year, std::nullopt).value();
    ASSERT_EQ(all.size(), 3u);
    // The highest amount comes first: 900 for Zed. At 500 each the names decide, and "A" has a
    // lower byte value than "b".
    EXPECT_EQ(all[0].category_id, zed);
    EXPECT_EQ(all[1].category_id, autos);
    EXPECT_EQ(all[2].category_id, bills);
    // Without a limit every category is returned, and a limit of 0 means none rather than no
    // limit.
    EXPECT_EQ(get_categories_for_year(c(), year, 2).value().size(), 2u);
    EXPECT_TRUE(get_categories_for_year(c(), year, 0).value().empty());
}
