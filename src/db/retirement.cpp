/*
 * Supplies the account totals and recent averages behind the retirement figures, and keeps the
 * retirement settings as decimal text in the config store. Writes pass through check before
 * anything is stored, while reads go through parse_stored_integer and treat unreadable text as no
 * value.
 */
#include "db/retirement.hpp"

#include <charconv>
#include <string>

#include "db/aggregates.hpp"
#include "db/config.hpp"

namespace tavio::db::retirement {

Result<std::vector<records::AccountBalanceByType>> get_account_balances_by_type(Connection& conn) {
    auto st = TRY(conn.prepare("SELECT account_type, SUM(balance_cents) as total_cents\n"
                               "         FROM accounts\n"
                               "         GROUP BY account_type"));
    std::vector<records::AccountBalanceByType> out;
    while (TRY(st.step())) {
        const auto row = st.row();
        out.push_back({TRY(row.get<std::string>(0)), TRY(row.get<std::int64_t>(1))});
    }
    return out;
}

Result<records::RetirementInput> get_retirement_input(Connection& conn) {
    records::RetirementInput in;
    in.account_balances = TRY(get_account_balances_by_type(conn));
    const auto income = TRY(aggregates::get_trailing_income_average_windowed(conn, kWindowMonths));
    const auto expenses = TRY(aggregates::get_trailing_expense_average_windowed(conn, kWindowMonths));
    in.avg_monthly_income_cents = income.average_cents;
    in.income_month_count = income.month_count;
    in.avg_monthly_expense_cents = expenses.average_cents;
    in.expense_month_count = expenses.month_count;
    return in;
}

Result<void> check(const Setting& s, std::int64_t value) {
    if (value < s.min) return fail(AppError::validation(std::string(s.message), std::string(s.field)));
    if (value > s.max) {
        // A setting without its own upper message reuses the lower one: ages 17 and 101 get the
        // same words, while a pension of -1 and one above the maximum get different ones.
        const auto message = s.too_large.empty() ? s.message : s.too_large;
        return fail(AppError::validation(std::string(message), std::string(s.field)));
    }
    return {};
}

std::optional<std::int64_t> parse_stored_integer(std::string_view text) {
    std::string_view digits = text;
    if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) digits.remove_prefix(1);
    if (digits.empty()) return std::nullopt;
    // Only one sign was removed above, so "+-5" stops here at the '-'. Without this test, dropping
    // the '+' below would leave "-5", which from_chars accepts.
    for (const char ch : digits)
        if (ch < '0' || ch > '9') return std::nullopt;
    // from_chars reads an optional '-' but no '+': hand it the text without a leading '+'.
    if (text.front() == '+') text.remove_prefix(1);
    std::int64_t value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // A number past 64 bits, such as 9223372036854775808, passes the digit test and is refused
    // here through ec.
    if (ec != std::errc{} || end != text.data() + text.size()) return std::nullopt;
    return value;
}

std::optional<std::int64_t> get_setting(Connection& conn, const Setting& s) {
    const auto text = config::get(conn, s.key);
    if (!text) return std::nullopt;
    return parse_stored_integer(*text);
}

Result<void> set_setting(Connection& conn, const Setting& s, std::int64_t value) {
    TRY(check(s, value));
    TRY(config::set(conn, s.key, std::to_string(value)));
    return {};
}

Result<void> clear_pension_tax_rate(Connection& conn) {
    // Not the same as storing 0, which is a valid rate: after this, get_setting finds no value at
    // all.
    TRY(config::remove(conn, kPensionTaxRate.key));
    return {};
}

}  // namespace tavio::db::retirement
