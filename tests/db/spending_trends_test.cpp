// The spending-trends store on its own: the comparison as a pure function (the divisor below two
// months, ties, saturation, the exact status bounds at the extremes), the window as the queries
// take it (not snapped, from the UTC month), and a stored date that is not a date.
#include "db/spending_trends.hpp"

#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "support/budget_db.hpp"

using namespace tavio;
using namespace tavio::db::spending_trends;
using namespace std::chrono;
using records::MonthlySpendByCategory;

namespace {

constexpr auto kMax64 = std::numeric_limits<std::int64_t>::max();
constexpr auto kMax32 = std::numeric_limits<std::int32_t>::max();

std::vector<std::int64_t> ids(const std::vector<records::CategoryCompareRow>& rows) {
    std::vector<std::int64_t> out;
    for (const auto& r : rows) out.push_back(r.category_id);
    return out;
}

class TrendsStore : public test::BudgetDb {};

}  // namespace

TEST(CategoryCompare, DividesByTheMonthsAndByOneBelowTwo) {
    const std::vector<MonthlySpendByCategory> rows = {{"2026-05", 1, "Food", 1001}};
    struct Case {
        std::int32_t months;
        std::int64_t avg;
    };
    // The queries leave the window as the caller gave it, so the comparison sees unsnapped values.
    for (const auto& [months, avg] : std::vector<Case>{{-5, 1001}, {0, 1001}, {1, 1001}, {2, 501}, {3, 334}, {7, 143}}) {
        SCOPED_TRACE(months);
        const auto out = compute_category_compare(rows, months, {});
        ASSERT_EQ(out.size(), 1u);
        EXPECT_EQ(out[0].avg_cents, avg);
        EXPECT_EQ(out[0].status, "no_target");
        EXPECT_FALSE(out[0].target_cents);
        EXPECT_FALSE(out[0].delta_pct);
    }
}

TEST(CategoryCompare, AddsEachCategoryOnceAndKeepsFirstAppearanceForEqualAverages) {
    const std::vector<MonthlySpendByCategory> rows = {
        {"2026-03", 7, "Seven", 300}, {"2026-03", 2, "Two", 100}, {"2026-04", 2, "Two renamed", 200},
        {"2026-04", 9, "Nine", 600},  {"2026-04", 4, "Four", 300},
    };
    const auto out = compute_category_compare(rows, 3, {{2, 100}, {4, 0}, {11, 5000}});
    // Nine first; then Seven, Two and Four at 100 each, in the order their first row came.
    EXPECT_EQ(ids(out), (std::vector<std::int64_t>{9, 7, 2, 4}));
    EXPECT_EQ(out[2].category_name, "Two");
    EXPECT_EQ(out[2].avg_cents, 100);
    EXPECT_EQ(out[2].target_cents, 100);
    EXPECT_EQ(out[2].status, "on_track");
    EXPECT_EQ(out[2].delta_pct, 0);
    // A target of 0 is kept but rates nothing; a target without spending gives no row.
    EXPECT_EQ(out[3].target_cents, 0);
    EXPECT_EQ(out[3].status, "no_target");
    EXPECT_FALSE(out[3].delta_pct);
}

TEST(CategoryCompare, SaturatesAveragesAndClampsPercentages) {
    // Two months that each hold the largest amount: the total leaves 64 bits, the average saturates.
    const std::vector<MonthlySpendByCategory> rows = {{"2026-04", 1, "Huge", kMax64}, {"2026-05", 1, "Huge", kMax64}};
    auto out = compute_category_compare(rows, 1, {{1, 1}});
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].avg_cents, kMax64);
    EXPECT_EQ(out[0].delta_pct, kMax32);
    EXPECT_EQ(out[0].status, "over");

    // The same spending against the largest target: on track, no overflow on the way.
    out = compute_category_compare(rows, 2, {{1, kMax64}});
    EXPECT_EQ(out[0].avg_cents, kMax64);
    EXPECT_EQ(out[0].delta_pct, 0);
    EXPECT_EQ(out[0].status, "on_track");

    // One cent a month against the largest target: 100 % under, rounded to a whole percent.
    out = compute_category_compare({{"2026-05", 1, "Tiny", 3}}, 3, {{1, kMax64}});
    EXPECT_EQ(out[0].delta_pct, -100);
    EXPECT_EQ(out[0].status, "under");
}

TEST(ClassifyStatus, ComparesTheTenPercentBandExactly) {
    struct Case {
        std::int64_t avg;
        std::optional<std::int64_t> target;
        std::string status;
    };
    for (const auto& [avg, target, status] : std::vector<Case>{
             {900, 1000, "on_track"},
             {1100, 1000, "on_track"},
             {899, 1000, "under"},
             {1101, 1000, "over"},
             // 0.9 × 1001 = 900.9: 901 is within a tenth, 900 is below nine tenths.
             {901, 1001, "on_track"},
             {900, 1001, "under"},
             {1101, 1001, "on_track"},
             {1102, 1001, "over"},
             {5, std::nullopt, "no_target"},
             {5, 0, "no_target"},
             {5, -1000, "no_target"},
             {0, 1, "under"},
             {kMax64, kMax64, "on_track"},
             {kMax64 - kMax64 / 10, kMax64, "on_track"},
             {0, kMax64, "under"},
             {kMax64, 1, "over"},
         }) {
        SCOPED_TRACE(std::to_string(avg) + " against " + (target ? std::to_string(*target) : "none"));
        EXPECT_EQ(classify_status(avg, target), status);
    }
}

TEST_F(TrendsStore, TheWindowIsTakenAsGivenFromTheUtcMonth) {
    pin_utc(sys_days{2026y / January / 15});
    EXPECT_EQ(window_start(c(), 3), "2025-10-01");
    EXPECT_EQ(window_start(c(), 1), "2025-12-01");
    EXPECT_EQ(window_start(c(), 0), "2026-01-01");
    EXPECT_EQ(window_start(c(), 12), "2025-01-01");

    const auto food = category(group("Home"), "Food", 1000);
    expense(food, 100, "2025-11-30");
    expense(food, 200, "2025-12-01");
    expense(food, 300, "2026-01-20");
    expense(food, 400, "2026-06-01");  // a later date counts
    const auto totals = get_monthly_spend_totals(c(), 1).value();
    ASSERT_EQ(totals.size(), 3u);
    EXPECT_EQ(totals[0], (records::MonthlySpendTotal{"2025-12", 200}));
    EXPECT_EQ(totals[2], (records::MonthlySpendTotal{"2026-06", 400}));
    EXPECT_EQ(get_monthly_spend_by_category(c(), 1).value().size(), 3u);
    // The command snaps 1 to 3 and so also reaches November.
    EXPECT_EQ(get_spending_trends(c(), 1).value().totals.size(), 4u);

    // Local evening of 31 January while UTC is already in February: the window follows UTC.
    pin_clock(sys_days{2026y / February / 1} + 1h, 2026y / January / 31);
    EXPECT_EQ(window_start(c(), 1), "2026-01-01");
}

TEST_F(TrendsStore, ARowWhoseDateIsNotADateIsLeftOutAndTheReadStillAnswers) {
    pin_utc(sys_days{2026y / May / 15});
    const auto food = category(group("Home"), "Food", 1000);
    expense(food, 100, "2026-04-02");
    // Later than the window's first day as text, but no month to group by (an older build's row).
    expense(food, 700, "2026-13-01");
    const auto totals = get_monthly_spend_totals(c(), 3);
    ASSERT_TRUE(totals) << totals.error().message;
    std::int64_t sum = 0;
    for (const auto& t : *totals) sum += t.total_cents;
    EXPECT_EQ(sum, 100);
    const auto by_category = get_monthly_spend_by_category(c(), 3);
    ASSERT_TRUE(by_category) << by_category.error().message;
    EXPECT_TRUE(get_spending_trends(c(), 3));
}

TEST_F(TrendsStore, TargetsHoldEveryLiveCategory) {
    const auto g = group("Home");
    const auto a = category(g, "A", 500);
    const auto b = category(g, "B", 1);
    const auto gone = category(g, "Gone", 700);
    soft_delete_category(gone);
    EXPECT_EQ(get_category_targets(c()).value(), (std::map<std::int64_t, std::int64_t>{{a, 500}, {b, 1}}));
}
