// The projection input through the dispatcher: its JSON and the lock's answers.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "support/report_data.hpp"

using namespace tavio;

namespace {

using std::chrono::March;

// Every date in these tests is read against a fixed day, so the results don't change with the real
// calendar.
class Projection : public test::ReportData {
protected:
    // The base setup runs first, then the clock is pinned to 14 March 2026, which makes February
    // the last completed month.
    void SetUp() override {
        ReportData::SetUp();
        pin_utc(std::chrono::sys_days{March / 14 / 2026});
    }
};

}  // namespace

TEST_F(Projection, InputAnswersAccountsAssetsAndEveryCompletedMonthInFieldOrder) {
    EXPECT_EQ(ok("get_projection_input"),
              R"({"account_balances":[],"asset_values":[],"avg_monthly_income_cents":0,)"
              R"("avg_monthly_expense_cents":0,"income_month_count":0,"expense_month_count":0})");
    bank_account("credit_card", 50000);
    run("INSERT INTO passive_assets (name, asset_type, value_cents) VALUES ('Car', 'vehicle', 2000000)");
    const auto cat = category(group("Living"), "Everything");
    expense(cat, 300000, "2020-01-15");
    // The two completed months sum to 800001, and half of that, 400000.5, is answered as 400000.
    // The years between them hold no expense and don't count as months, so the divisor is 2.
    expense(cat, 500001, "2026-02-15");
    expense(cat, 900000, "2026-03-01");  // the current month
    income(400000, "2021-05-01");
    EXPECT_EQ(ok("get_projection_input"),
              R"({"account_balances":[{"account_type":"credit_card","total_cents":50000}],)"
              R"("asset_values":[{"asset_type":"vehicle","total_cents":2000000}],)"
              R"("avg_monthly_income_cents":400000,"avg_monthly_expense_cents":400000,)"
              R"("income_month_count":1,"expense_month_count":2})");
}

TEST_F(Projection, LockAnswers) {
    close_dataset();
    EXPECT_EQ(err("get_projection_input"), test::kNotConfigured);
    open("default");
    // The dataset has to be open again here, so that this answer comes from the poisoned lock and
    // not from the closed dataset.
    poison();
    EXPECT_EQ(err("get_projection_input"), test::kPoisoned);
}
