// The retirement store: account totals by type, the twelve-month window of the averages, and the
// settings' stored texts, ranges and clear.
#include "db/retirement.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "support/budget_db.hpp"

using namespace tavio;
using namespace tavio::db::retirement;
using records::AccountBalanceByType;

namespace {

using std::chrono::March;

// Each test gets its own fixture object. The helpers reach the accounts and config tables with
// plain SQL, so a test can set up rows and read results without going through the store functions
// it checks.
class RetirementStore : public test::BudgetDb {
protected:
    // The type is bound once and used for both name and account_type, so accounts of one type also
    // share a name.
    void account(const std::string& type, std::int64_t balance_cents) {
        auto r = c().execute(
            "INSERT INTO accounts (name, institution, account_type, currency, balance_cents) "
            "VALUES (?1, 'Bank', ?1, 'CAD', ?2)",
            type, balance_cents);
        ASSERT_TRUE(r) << r.error().message;
    }
    // Reads the raw text past get_setting. A missing row gives nullopt; a failed read gives
    // nullopt too, but the EXPECT has then already failed the test.
    std::optional<std::string> stored(std::string_view key) {
        auto r = c().query_optional_value<std::string>("SELECT value FROM config WHERE key = ?1", key);
        EXPECT_TRUE(r);
        return r.value_or(std::nullopt);
    }
    // Writes past set_setting, so texts that are not integers can be stored as well. REPLACE lets
    // a loop reuse one key.
    void store_text(std::string_view key, const std::string& text) {
        auto r = c().execute("INSERT OR REPLACE INTO config (key, value) VALUES (?1, ?2)", key, text);
        ASSERT_TRUE(r) << r.error().message;
    }
};

// Callers need not know the row order. An absent type also totals 0, so a test for a zero total
// has to compare the whole record, name included.
AccountBalanceByType find(const std::vector<AccountBalanceByType>& rows, const std::string& type) {
    for (const auto& r : rows)
        if (r.account_type == type) return r;
    return {"<absent>", 0};
}

}  // namespace

TEST_F(RetirementStore, AccountTotalsGroupEveryTypePresentWithTheSignsAsStored) {
    EXPECT_TRUE(get_account_balances_by_type(c()).value().empty());
    account("chequing", 1000);
    account("chequing", 2500);
    // The negative balance is added with its sign: 1000 + 2500 - 500 = 3000, where summing
    // magnitudes would give 4000.
    account("chequing", -500);
    account("credit_card", 50000);
    account("credit_card", -20000);
    account("tfsa", 0);
    const auto rows = get_account_balances_by_type(c()).value();
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(find(rows, "chequing").total_cents, 3000);
    EXPECT_EQ(find(rows, "credit_card").total_cents, 30000);
    EXPECT_EQ(find(rows, "tfsa"), (AccountBalanceByType{"tfsa", 0}));  // a type present at zero is kept
}

TEST_F(RetirementStore, SumsBeyondSixtyFourBitsAreRefused) {
    account("rrsp", INT64_MAX);
    // One cent more than INT64_MAX no longer fits. The sum must fail with SQLite's text instead of
    // wrapping or turning into an inexact real.
    account("rrsp", 1);
    auto r = get_retirement_input(c());
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message, "integer overflow");
}

// Today is 14 March 2026 (UTC): the window is March 2025 to February 2026.
TEST_F(RetirementStore, AveragesCoverTheTwelveCompletedMonthsBeforeTheCurrentOne) {
    // The clock is pinned before the first read, because the window is worked out from the current
    // date.
    pin_utc(std::chrono::sys_days{March / 14 / 2026});
    const auto cat = category(group("Living"), "Everything");
    // With no transactions the result equals a default record, so empty months cause neither an
    // error nor a division by zero.
    EXPECT_EQ(get_retirement_input(c()).value(), records::RetirementInput{});

    // The average divides by the months that have income, so this stays 300000 / 1 and does not
    // become 300000 / 12 = 25000.
    income(300000, "2025-06-10");     // the one month with income
    income(999999, "2025-02-28");     // the day before the window
    income(999999, "2026-03-01");     // the current month
    expense(cat, 50000, "2025-03-01");  // the first day of the window
    expense(cat, 50001, "2026-02-28");  // the last day of the window
    expense(cat, 777777, "2025-02-28");
    expense(cat, 777777, "2026-03-14");
    expense(cat, 777777, "2026-04-01");  // after today

    const auto in = get_retirement_input(c()).value();
    EXPECT_EQ(in.avg_monthly_income_cents, 300000);
    EXPECT_EQ(in.income_month_count, 1);
    EXPECT_EQ(in.avg_monthly_expense_cents, 50000);  // 100001 over 2 months, truncated
    EXPECT_EQ(in.expense_month_count, 2);
}

TEST_F(RetirementStore, StoredTextsReadAsIntegersOrNothing) {
    // Accepted texts are an optional single sign and ASCII digits that fit 64 bits. INT64_MIN has
    // to parse although its magnitude does not fit a positive int64, and 9223372036854775808 is
    // the first value too large.
    const struct {
        const char* text;
        std::optional<std::int64_t> value;
    } cases[] = {
        {"65", 65},
        {"+65", 65},
        {"065", 65},
        {"-3", -3},
        {"0", 0},
        {"9223372036854775807", INT64_MAX},
        {"-9223372036854775808", INT64_MIN},
        {"9223372036854775808", std::nullopt},
        {"12.5", std::nullopt},
        {" 65", std::nullopt},
        {"65 ", std::nullopt},
        {"abc", std::nullopt},
        {"", std::nullopt},
        {"+", std::nullopt},
        {"-", std::nullopt},
        {"+-5", std::nullopt},
        {"--5", std::nullopt},
        {"1e3", std::nullopt},
        {"٣", std::nullopt},  // not an ASCII digit
    };
    for (const auto& k : cases) {
        EXPECT_EQ(parse_stored_integer(k.text), k.value) << '"' << k.text << '"';
        store_text(kAgeOverride.key, k.text);
        // The getter must agree with the parser for each text, and a text that does not parse
        // reads as unset, not as an error.
        EXPECT_EQ(get_setting(c(), kAgeOverride), k.value) << '"' << k.text << '"';
        EXPECT_EQ(stored(kAgeOverride.key), k.text);  // reading leaves the row as it was
    }
}

TEST_F(RetirementStore, SettingsKeepOneRowPerKeyAndRefuseValuesOutOfRange) {
    EXPECT_EQ(get_setting(c(), kPension), std::nullopt);
    ASSERT_TRUE(set_setting(c(), kPension, 1954800));
    // The second write replaces the first, and 0 is a valid amount, distinct from the nullopt of a
    // key never set.
    ASSERT_TRUE(set_setting(c(), kPension, 0));
    EXPECT_EQ(stored(kPension.key), "0");
    // The key is spelled out here, so renaming it in the store fails this test instead of silently
    // orphaning stored rows.
    EXPECT_EQ(count("SELECT COUNT(*) FROM config WHERE key = 'retirement_pension_annual_cents'"), 1);

    auto refused = set_setting(c(), kPension, -1);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message, "Pension amount cannot be negative");
    EXPECT_EQ(refused.error().field, "cents");
    refused = set_setting(c(), kPension, 100'000'000'000'000);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message, "Pension amount is too large");
    EXPECT_EQ(stored(kPension.key), "0");  // left as it was

    ASSERT_TRUE(clear_pension_tax_rate(c()));  // nothing stored: no error
    ASSERT_TRUE(set_setting(c(), kPensionTaxRate, 100));
    EXPECT_EQ(get_setting(c(), kPensionTaxRate), 100);
    // Clearing removes the row itself, so the key reads as absent and not as an empty text.
    ASSERT_TRUE(clear_pension_tax_rate(c()));
    EXPECT_EQ(stored(kPensionTaxRate.key), std::nullopt);
    EXPECT_EQ(get_setting(c(), kPension), 0);  // other keys stay
}
