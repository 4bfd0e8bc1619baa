// The retirement commands through the dispatcher: the input's JSON, the settings' ranges (checked
// before the lock), their stored values read back, the clear, and the lock's answers.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "support/report_data.hpp"

using namespace tavio;
using nlohmann::json;

namespace {

using std::chrono::March;
using test::kNotConfigured;
using test::kPoisoned;

// Pins the clock to 14 March 2026 so that the twelve-month averages have a known window: the first
// test's expense of 2026-01-15 falls inside it and the one of 2025-02-15 does not. Moving the
// pinned date means choosing those row dates again.
class Retirement : public test::ReportData {
protected:
    void SetUp() override {
        ReportData::SetUp();
        pin_utc(std::chrono::sys_days{March / 14 / 2026});
    }
};

// Builds the whole error text with its keys in the order field, message, type, since the answers
// are compared as strings and not as parsed JSON. The message goes in unescaped, so it must hold
// no quote or backslash. The message is the first argument and the field the second.
std::string validation(const std::string& message, const std::string& field) {
    return R"({"field":")" + field + R"(","message":")" + message + R"(","type":"validation"})";
}

// One setter and getter pair with the inclusive ends of its range. The test sends low - 1 and high
// + 1, so neither end may be the extreme of a 64-bit integer. There are two refusal texts because
// the amounts word "negative" and "too large" differently, while the ages and the percentage
// repeat one text.
struct Range {
    const char* setter;
    const char* getter;
    const char* key;
    std::int64_t low;
    std::int64_t high;
    std::string below;
    std::string above;
};

const Range kRanges[] = {
    {"set_retirement_age_override", "get_retirement_age_override", "years", 18, 100,
     validation("Age must be between 18 and 100", "years"), validation("Age must be between 18 and 100", "years")},
    {"set_retirement_pension_cents", "get_retirement_pension_cents", "cents", 0, 99'999'999'999'999,
     validation("Pension amount cannot be negative", "cents"), validation("Pension amount is too large", "cents")},
    {"set_retirement_employer_pension_cents", "get_retirement_employer_pension_cents", "cents", 0,
     99'999'999'999'999, validation("Pension amount cannot be negative", "cents"),
     validation("Pension amount is too large", "cents")},
    {"set_retirement_employer_pension_start_age", "get_retirement_employer_pension_start_age", "years", 18, 100,
     validation("Employer pension start age must be between 18 and 100", "years"),
     validation("Employer pension start age must be between 18 and 100", "years")},
    {"set_retirement_pension_tax_rate_percent", "get_retirement_pension_tax_rate_percent", "percent", 0, 100,
     validation("Pension tax rate must be between 0 and 100", "percent"),
     validation("Pension tax rate must be between 0 and 100", "percent")},
};

}  // namespace

TEST_F(Retirement, InputAnswersAccountTotalsAndTwelveMonthAveragesInFieldOrder) {
    // With no accounts and no transactions the averages are 0 and not null, and the month counts
    // of 0 tell the caller that there was nothing to average.
    EXPECT_EQ(ok("get_retirement_input"),
              R"({"account_balances":[],"avg_monthly_income_cents":0,"avg_monthly_expense_cents":0,)"
              R"("income_month_count":0,"expense_month_count":0})");
    bank_account("tfsa", 10000000);
    const auto cat = category(group("Living"), "Everything");
    expense(cat, 400000, "2026-01-15");
    // It has the same amount as the row inside the window, so counting it would leave the average
    // at 400000. Only expense_month_count, 2 instead of 1, would give it away.
    expense(cat, 400000, "2025-02-15");  // outside the window
    income(550000, "2026-02-01");
    // The divisor is the number of months that have rows, not twelve: one expense month of 400000
    // gives 400000, where a division by 12 would give 33333.
    EXPECT_EQ(ok("get_retirement_input"),
              R"({"account_balances":[{"account_type":"tfsa","total_cents":10000000}],)"
              R"("avg_monthly_income_cents":550000,"avg_monthly_expense_cents":400000,)"
              R"("income_month_count":1,"expense_month_count":1})");
}

TEST_F(Retirement, SettersAcceptTheirRangesEndsAndRefuseBeyondThemEvenWithoutADataset) {
    for (const auto& r : kRanges) {
        // The null here also shows that the setters of the earlier rows of the table stored
        // nothing that this getter reads, for example that the two pension amounts are kept apart.
        EXPECT_EQ(ok(r.getter), "null") << r.getter;
        EXPECT_EQ(ok(r.setter, {{r.key, r.low}}), "null") << r.setter;
        EXPECT_EQ(ok(r.getter), std::to_string(r.low)) << r.getter;
        EXPECT_EQ(ok(r.setter, {{r.key, r.high}}), "null") << r.setter;
        EXPECT_EQ(ok(r.getter), std::to_string(r.high)) << r.getter;
        // One step outside either end, such as 17 and 101 for an age or -1 for an amount. The high
        // end was stored last, so that is the value which has to survive both refusals.
        EXPECT_EQ(err(r.setter, {{r.key, r.low - 1}}), r.below) << r.setter;
        EXPECT_EQ(err(r.setter, {{r.key, r.high + 1}}), r.above) << r.setter;
        EXPECT_EQ(ok(r.getter), std::to_string(r.high)) << "a refusal left the value as it was";
    }
    close_dataset();
    for (const auto& r : kRanges) {
        // Without a dataset an out-of-range value still gets its range message, while the value at
        // the low end passes the range check and only then fails for want of a dataset.
        EXPECT_EQ(err(r.setter, {{r.key, r.high + 1}}), r.above) << r.setter;
        EXPECT_EQ(err(r.setter, {{r.key, r.low}}), kNotConfigured) << r.setter;
        EXPECT_EQ(err(r.getter), kNotConfigured) << r.getter;
    }
    EXPECT_EQ(err("clear_retirement_pension_tax_rate_percent"), kNotConfigured);
    EXPECT_EQ(err("get_retirement_input"), kNotConfigured);
}

// A wrong type or a missing argument is answered with a JSON string, not with an error object, so
// the raw text is compared, quotes included. Numbers in strings are not converted: "100" is
// refused as well as 65.5.
TEST_F(Retirement, ArgumentsMustBeIntegers) {
    EXPECT_EQ(call("set_retirement_age_override", {{"years", 65.5}}).text,
              R"("invalid args `years` for command `set_retirement_age_override`: invalid type: floating point )"
              R"(`65.5`, expected i64")");
    EXPECT_EQ(call("set_retirement_pension_cents", {{"cents", "100"}}).text,
              R"("invalid args `cents` for command `set_retirement_pension_cents`: invalid type: string \"100\", )"
              R"(expected i64")");
    EXPECT_EQ(call("set_retirement_pension_tax_rate_percent").text,
              R"("invalid args `percent` for command `set_retirement_pension_tax_rate_percent`: command )"
              R"(set_retirement_pension_tax_rate_percent missing required key percent")");
    EXPECT_EQ(rows("config WHERE key LIKE 'retirement_%'"), 0);
}

TEST_F(Retirement, StoredTextsThatAreNotIntegersReadAsNull) {
    // The rows are written directly because the setters accept only integers. The stored keys are
    // not the command names: the pension amount lives under retirement_pension_annual_cents.
    run("INSERT INTO config (key, value) VALUES ('retirement_age_override_years', '12.5')");
    run("INSERT INTO config (key, value) VALUES ('retirement_pension_annual_cents', '+1954800')");
    EXPECT_EQ(ok("get_retirement_age_override"), "null");
    // A leading plus sign still counts as an integer, and the value comes back as a plain number
    // without it.
    EXPECT_EQ(ok("get_retirement_pension_cents"), "1954800");
}

TEST_F(Retirement, ClearingTheTaxRateReturnsToTheEstimate) {
    // Clearing when no rate is stored succeeds too, so a caller need not look first.
    EXPECT_EQ(ok("clear_retirement_pension_tax_rate_percent"), "null");
    ok("set_retirement_pension_tax_rate_percent", {{"percent", 25}});
    EXPECT_EQ(ok("get_retirement_pension_tax_rate_percent"), "25");
    EXPECT_EQ(ok("clear_retirement_pension_tax_rate_percent"), "null");
    EXPECT_EQ(ok("get_retirement_pension_tax_rate_percent"), "null");
    EXPECT_TRUE(audit_rows().empty());  // settings are not audited
}

TEST_F(Retirement, APoisonedLockAnswersTheDatabaseError) {
    poison();
    EXPECT_EQ(err("get_retirement_input"), kPoisoned);
    EXPECT_EQ(err("get_retirement_pension_cents"), kPoisoned);
    EXPECT_EQ(err("set_retirement_pension_cents", {{"cents", 5}}), kPoisoned);
    // The same setter with -5 gets past the poisoned lock's error because the range is checked
    // first, whereas 5 is in range and reaches the lock.
    EXPECT_EQ(err("set_retirement_pension_cents", {{"cents", -5}}),
              validation("Pension amount cannot be negative", "cents"));
}
