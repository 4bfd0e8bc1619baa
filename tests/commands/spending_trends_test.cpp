// The spending-trends command through the dispatcher on several months of expenses: the snapped
// window, the monthly totals and category rows, and the comparison with the targets at its
// boundaries.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "support/report_data.hpp"

using namespace tavio;
using nlohmann::json;
using nlohmann::ordered_json;

namespace {

using test::kNotConfigured;
using test::kPoisoned;

// Today is 15 May 2026 (UTC): a window of 3 months starts on 1 February.
class SpendingTrends : public test::ReportData {
protected:
    // The day is in the middle of the month on purpose: the window still starts on the first of a
    // month, so the expense of 1 February counts although it is more than three months before 15
    // May.
    void SetUp() override {
        ReportData::SetUp();
        pin_utc(std::chrono::sys_days{std::chrono::May / 15 / 2026});
    }
};

std::string id(std::int64_t v) { return std::to_string(v); }

}  // namespace

// Rows come by month and, within a month, with the larger amount first; the comparison goes from
// the highest average down. March has no spending and gets no row, so callers must not expect one
// entry for each month of the window.
TEST_F(SpendingTrends, SeveralMonthsOfSpendingByMonthCategoryAndTarget) {
    const auto home = group("Home");
    const auto groceries = category(home, "Groceries", 1000);
    // A target of 0 is shown as 0 in the answer but is treated as having no target, with a null
    // percentage.
    const auto dining = category(home, "Dining", 0);
    const auto rent = category(home, "Rent", 100000);
    const auto old = category(home, "Old", 400);
    category(home, "Idle", 5000);  // a target and no spending: no comparison row

    expense(groceries, 50, "2025-06-15");      // only in the 12-month window
    expense(groceries, 999999, "2026-01-31");  // only in the 6- and 12-month windows
    expense(groceries, 1000, "2026-02-10");
    expense(rent, 100000, "2026-02-01");
    // nothing in March
    expense(groceries, 1000, "2026-04-05");
    expense(dining, 3, "2026-04-06");
    expense(groceries, 1001, "2026-05-02");  // the current month counts
    expense(old, 600, "2026-05-03");
    expense(rent, 200000, "2026-07-01");  // so does a later date
    // The category is deleted after its expense was added. Its spending stays in the rows and
    // totals under its name, but its target of 400 is no longer reported.
    delete_category(old);

    // The averages divide by the window length of 3, not by the months with spending: Rent has
    // (100000 + 200000) / 3 = 100000 and Groceries 3001 / 3, which rounds to 1000.
    EXPECT_EQ(ok("get_spending_trends", {{"months", 3}}),
              R"({"by_category":[)"
              R"({"month":"2026-02","category_id":)" + id(rent) + R"(,"category_name":"Rent","spent_cents":100000},)"
              R"({"month":"2026-02","category_id":)" + id(groceries) + R"(,"category_name":"Groceries","spent_cents":1000},)"
              R"({"month":"2026-04","category_id":)" + id(groceries) + R"(,"category_name":"Groceries","spent_cents":1000},)"
              R"({"month":"2026-04","category_id":)" + id(dining) + R"(,"category_name":"Dining","spent_cents":3},)"
              R"({"month":"2026-05","category_id":)" + id(groceries) + R"(,"category_name":"Groceries","spent_cents":1001},)"
              R"({"month":"2026-05","category_id":)" + id(old) + R"(,"category_name":"Old","spent_cents":600},)"
              R"({"month":"2026-07","category_id":)" + id(rent) + R"(,"category_name":"Rent","spent_cents":200000}],)"
              R"("totals":[{"month":"2026-02","total_cents":101000},{"month":"2026-04","total_cents":1003},)"
              R"({"month":"2026-05","total_cents":1601},{"month":"2026-07","total_cents":200000}],)"
              R"("category_compare":[)"
              R"({"category_id":)" + id(rent) + R"(,"category_name":"Rent","avg_cents":100000,"target_cents":100000,"delta_pct":0,"status":"on_track"},)"
              R"({"category_id":)" + id(groceries) + R"(,"category_name":"Groceries","avg_cents":1000,"target_cents":1000,"delta_pct":0,"status":"on_track"},)"
              R"({"category_id":)" + id(old) + R"(,"category_name":"Old","avg_cents":200,"target_cents":null,"delta_pct":null,"status":"no_target"},)"
              R"({"category_id":)" + id(dining) + R"(,"category_name":"Dining","avg_cents":1,"target_cents":0,"delta_pct":null,"status":"no_target"}]})");

    // Any window length is snapped to 3, 6 or 12 months; the first month shows where it starts.
    struct Case {
        int months;
        // The earliest month with spending inside the window, which can be later than the month in
        // which the window starts.
        std::string first_month;
        std::int64_t groceries_avg;
    };
    // Lengths up to 3, zero and negatives included, become 3; 4 to 6 become 6; anything longer
    // becomes 12. For Groceries the six-month sum is 3001 + 999999 = 1003000, and a sixth of it
    // rounds to 167167. The twelve-month sum adds 50, and 1003050 / 12 = 83587.5 rounds to 83588.
    for (const auto& [months, first, avg] : std::vector<Case>{{0, "2026-02", 1000},
                                                              {1, "2026-02", 1000},
                                                              {2, "2026-02", 1000},
                                                              {-5, "2026-02", 1000},
                                                              {3, "2026-02", 1000},
                                                              {4, "2026-01", 167167},
                                                              {5, "2026-01", 167167},
                                                              {6, "2026-01", 167167},
                                                              {7, "2025-06", 83588},
                                                              {12, "2025-06", 83588},
                                                              {13, "2025-06", 83588},
                                                              {100, "2025-06", 83588}}) {
        SCOPED_TRACE(months);
        const auto answer = ok_json("get_spending_trends", {{"months", months}});
        EXPECT_EQ(answer["totals"][0]["month"], first);
        // The row is found by its id because its place depends on the averages, which change with
        // the window.
        for (const auto& row : answer["category_compare"]) {
            if (row["category_id"] != groceries) continue;
            EXPECT_EQ(row["avg_cents"], avg);
        }
    }
}

TEST_F(SpendingTrends, ComparisonBoundariesAgainstATargetOf1000) {
    const auto home = group("Home");
    const auto food = category(home, "Food", 1000);
    // This category gets the same totals with a target of 0, so the same average is shown with and
    // without a target to compare it with.
    const auto free = category(home, "Free", 0);
    struct Case {
        std::int64_t total;  // over the 3-month window
        std::int64_t avg;
        std::string status;
        int delta;
    };
    // The band of 10 percent is inclusive and is judged before the percentage is rounded: 2697 / 3
    // = 899 is 10.1 percent below and "under", though its delta shows -10 just like the 900 that
    // is still on track. Halves round away from zero in both directions: 1055 gives 5.5 and so 6,
    // 945 gives -6.
    for (const auto& [total, avg, status, delta] : std::vector<Case>{
             {2700, 900, "on_track", -10},  {3300, 1100, "on_track", 10}, {2697, 899, "under", -10},
             {3303, 1101, "over", 10},      {3165, 1055, "on_track", 6},  {2835, 945, "on_track", -6},
             {3003, 1001, "on_track", 0},   {1, 0, "under", -100},         {3002, 1001, "on_track", 0},
             {1001, 334, "under", -67},     {30000, 10000, "over", 900}}) {
        SCOPED_TRACE(total);
        // Each case needs a single expense for each category; leftovers from the case before would
        // add to the average.
        run("DELETE FROM expenses");
        expense(food, total, "2026-05-01");
        expense(free, total, "2026-05-01");
        const auto rows = ok_json("get_spending_trends", {{"months", 3}})["category_compare"];
        ASSERT_EQ(rows.size(), 2u);
        // Both categories have the same average, so it does not matter which comes first. The loop
        // below tells them apart by id.
        EXPECT_EQ(rows[0]["avg_cents"], avg);
        for (const auto& row : rows) {
            if (row["category_id"] == food) {
                EXPECT_EQ(row["status"], status);
                EXPECT_EQ(row["delta_pct"], delta);
            } else {
                EXPECT_EQ(row["status"], "no_target");
                EXPECT_TRUE(row["delta_pct"].is_null());
            }
        }
    }
}

TEST_F(SpendingTrends, AveragesRoundHalvesAwayFromZero) {
    const auto food = category(group("Home"), "Food", 0);
    struct Case {
        int months;
        std::int64_t total, avg;
    };
    // The exact halves are 3 / 6 = 0.5, which gives 1, 9 / 6 = 1.5, which gives 2, and 6 / 12 =
    // 0.5, which gives 1. Rounding halves to even would turn the 0.5 into 0. The case 2 / 6 shows
    // that smaller fractions do go down to 0.
    for (const auto& [months, total, avg] : std::vector<Case>{{3, 1001, 334}, {6, 3, 1}, {6, 9, 2}, {6, 2, 0}, {12, 6, 1}}) {
        SCOPED_TRACE(total);
        run("DELETE FROM expenses");
        expense(food, total, "2026-05-01");
        EXPECT_EQ(ok_json("get_spending_trends", {{"months", months}})["category_compare"][0]["avg_cents"], avg);
    }
}

TEST_F(SpendingTrends, EmptyWindowRefusalsAndDatasetState) {
    // A window without expenses is a success with three empty lists, not an error and not months
    // filled with zeros.
    EXPECT_EQ(ok("get_spending_trends", {{"months", 6}}), R"({"by_category":[],"totals":[],"category_compare":[]})");
    EXPECT_EQ(err("get_spending_trends"),
              R"("invalid args `months` for command `get_spending_trends`: command get_spending_trends missing required key months")");
    EXPECT_EQ(err("get_spending_trends", {{"months", "6"}}),
              R"("invalid args `months` for command `get_spending_trends`: invalid type: string \"6\", expected i32")");
    close_dataset();
    EXPECT_EQ(err("get_spending_trends", {{"months", 6}}), kNotConfigured);
    // The dataset is opened again before the lock is poisoned; otherwise the missing dataset could
    // account for the refusal.
    open("default");
    poison();
    EXPECT_EQ(err("get_spending_trends", {{"months", 6}}), kPoisoned);
}
