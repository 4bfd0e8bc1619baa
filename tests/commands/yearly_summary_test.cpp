// The yearly summary command through the dispatcher on a fixture of several years: totals within
// the period (today for the current year), categories, the twelve months, the net-worth gain
// from the snapshots and the live figure, and the available years.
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

// Today is 14 March 2026.
class YearlySummary : public test::ReportData {
protected:
    void SetUp() override {
        ReportData::SetUp();
        pin_utc(std::chrono::sys_days{std::chrono::March / 14 / 2026});
        const auto g = group("Spending");
        auto_ = category(g, "Auto");
        bills_ = category(g, "bills");
        food_ = category(g, "Food");
        old_ = category(g, "Old");
        expense(auto_, 5000, "2025-01-15");
        expense(bills_, 5000, "2025-06-01");
        expense(food_, 20000, "2025-12-31");
        expense(old_, 7000, "2025-03-03");
        expense(food_, 100, "2023-05-05");
        expense(food_, 1000, "2026-01-10");
        expense(food_, 2000, "2026-03-14");
        expense(food_, 9999, "2026-03-15");  // tomorrow: not yet part of the year
        income(300000, "2025-02-01");
        income(100000, "2026-02-01");
        income(500000, "2026-03-20");
        delete_category(old_);
        snapshot("2024-12-31", 100000);
        snapshot("2025-06-30", 150000);
        snapshot("2025-12-31", 180000);
        bank_account("chequing", 200000);  // the live net worth
    }
    std::string months(const std::string& year, const std::vector<std::pair<int, std::int64_t>>& spent) {
        std::string out;
        for (int m = 1; m <= 12; ++m) {
            std::int64_t total = 0;
            for (const auto& [month, cents] : spent)
                if (month == m) total = cents;
            out += (m > 1 ? "," : "") + std::string(R"({"month":")") + year + "-" + (m < 10 ? "0" : "") +
                   std::to_string(m) + R"(","total_cents":)" + std::to_string(total) + "}";
        }
        return "[" + out + "]";
    }
    std::string cat(std::int64_t id, const std::string& name, std::int64_t cents) {
        return R"({"category_id":)" + std::to_string(id) + R"(,"category_name":")" + name + R"(","spent_cents":)" +
               std::to_string(cents) + "}";
    }
    std::int64_t auto_ = 0, bills_ = 0, food_ = 0, old_ = 0;
};

}  // namespace

TEST_F(YearlySummary, PastYearAnswersEveryFigureInOrder) {
    EXPECT_EQ(ok("get_yearly_summary", {{"year", 2025}}),
              R"({"year":2025,"is_current_year":false,"total_spent_cents":37000,"total_income_cents":300000,)"
              R"("cash_flow_net_cents":263000,"net_worth_gain_cents":80000,"net_worth_gain_available":true,)"
              R"("top_categories":[)" + cat(food_, "Food", 20000) + "," + cat(old_, "Old", 7000) + "," +
                  cat(auto_, "Auto", 5000) + R"(],"monthly_totals":)" +
                  months("2025", {{1, 5000}, {3, 7000}, {6, 5000}, {12, 20000}}) + R"(,"all_categories":[)" +
                  cat(food_, "Food", 20000) + "," + cat(old_, "Old", 7000) + "," + cat(auto_, "Auto", 5000) + "," +
                  cat(bills_, "bills", 5000) + R"(],"available_years":[2026,2025,2023]})");
}

TEST_F(YearlySummary, CurrentYearEndsTodayAndGainsUpToTheLiveNetWorth) {
    const auto y = ok_json("get_yearly_summary", {{"year", 2026}});
    EXPECT_EQ(y["is_current_year"], true);
    EXPECT_EQ(y["total_spent_cents"], 3000);
    EXPECT_EQ(y["total_income_cents"], 100000);
    EXPECT_EQ(y["cash_flow_net_cents"], 97000);
    EXPECT_EQ(y["monthly_totals"].dump(), months("2026", {{1, 1000}, {3, 2000}}));
    EXPECT_EQ(y["all_categories"].dump(), "[" + cat(food_, "Food", 3000) + "]");
    EXPECT_EQ(y["net_worth_gain_cents"], 20000);  // 200,000 live against 180,000 on 31 December

    // A balance change made today shows at once.
    run("UPDATE accounts SET balance_cents = 250000");
    EXPECT_EQ(ok_json("get_yearly_summary", {{"year", 2026}})["net_worth_gain_cents"], 70000);
}

TEST_F(YearlySummary, NetWorthGainFollowsTheSnapshots) {
    struct Case {
        int year;
        std::string gain;  // the two gain fields as text
    };
    for (const auto& [year, gain] : std::vector<Case>{
             {2025, "80000|true"},  // 31 December of the year before to the year's last
             {2024, "0|true"},      // only a snapshot inside the year
             {2023, "null|false"},  // before every snapshot
             {2027, "0|true"},      // after the current year: the latest snapshot both ends
         }) {
        SCOPED_TRACE(year);
        const auto y = ok_json("get_yearly_summary", {{"year", year}});
        EXPECT_EQ(y["net_worth_gain_cents"].dump() + "|" + y["net_worth_gain_available"].dump(), gain);
    }
    // With snapshots only inside the year: the last minus the first.
    run("DELETE FROM net_worth_snapshots WHERE snapshot_date = '2024-12-31'");
    EXPECT_EQ(ok_json("get_yearly_summary", {{"year", 2025}})["net_worth_gain_cents"], 30000);
}

TEST_F(YearlySummary, YearWithoutDataAndDatasetState) {
    const auto y = ok_json("get_yearly_summary", {{"year", 1999}});
    EXPECT_EQ(y["total_spent_cents"], 0);
    EXPECT_EQ(y["total_income_cents"], 0);
    EXPECT_EQ(y["top_categories"].dump(), "[]");
    EXPECT_EQ(y["all_categories"].dump(), "[]");
    EXPECT_EQ(y["monthly_totals"].dump(), months("1999", {}));
    EXPECT_EQ(ok_json("get_yearly_summary", {{"year", 999}})["monthly_totals"][0]["month"], "0999-01");

    run("DELETE FROM expenses");
    run("DELETE FROM income_entries");
    EXPECT_EQ(ok_json("get_yearly_summary", {{"year", 2025}})["available_years"].dump(), "[2026]");

    EXPECT_EQ(err("get_yearly_summary", {{"year", 2025.5}}),
              R"("invalid args `year` for command `get_yearly_summary`: invalid type: floating point `2025.5`, expected i32")");
    close_dataset();
    EXPECT_EQ(err("get_yearly_summary", {{"year", 2025}}), kNotConfigured);
    open("default");
    poison();
    EXPECT_EQ(err("get_yearly_summary", {{"year", 2025}}), kPoisoned);
}
