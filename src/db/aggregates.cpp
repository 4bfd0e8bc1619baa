#include "db/aggregates.hpp"

#include <chrono>

#include <fmt/format.h>

#include "clock.hpp"
#include "date.hpp"

namespace tavio::db::aggregates {

namespace {

// The completed months are those whose "YYYY-MM" sorts before the current month's (?1 below);
// the windowed forms also keep rows on or after the first day of the month `months` (?2) months
// before the current one (?3 is that current month's first day).
constexpr std::string_view kIncome =
    "SELECT COALESCE(SUM(amount_cents), 0),\n"
    "                COUNT(DISTINCT strftime('%Y-%m', date))\n"
    "         FROM income_entries\n"
    "         WHERE strftime('%Y-%m', date) < ?1";
constexpr std::string_view kExpenses =
    "SELECT COALESCE(SUM(amount_cents), 0),\n"
    "                COUNT(DISTINCT strftime('%Y-%m', date))\n"
    "         FROM expenses\n"
    "         WHERE strftime('%Y-%m', date) < ?1";
constexpr std::string_view kIncomeWindowed =
    "SELECT COALESCE(SUM(amount_cents), 0),\n"
    "                COUNT(DISTINCT strftime('%Y-%m', date))\n"
    "         FROM income_entries\n"
    "         WHERE strftime('%Y-%m', date) < ?1\n"
    "           AND date >= date(?3, printf('-%d months', ?2))";
constexpr std::string_view kExpensesWindowed =
    "SELECT COALESCE(SUM(amount_cents), 0),\n"
    "                COUNT(DISTINCT strftime('%Y-%m', date))\n"
    "         FROM expenses\n"
    "         WHERE strftime('%Y-%m', date) < ?1\n"
    "           AND date >= date(?3, printf('-%d months', ?2))";

Result<TrailingAverage> average(Connection& conn, std::string_view sql, std::optional<std::int64_t> months) {
    const std::string month = current_utc_month();
    auto st = TRY(conn.prepare(sql));
    st.bind(1, month);
    if (months) st.bind(2, *months).bind(3, month + "-01");
    return st.one([](const Row& r) -> Result<TrailingAverage> {
        const auto sum = TRY(r.get<std::int64_t>(0));
        const auto count = TRY(r.get<std::int64_t>(1));
        return TrailingAverage{count > 0 ? sum / count : 0, count};
    });
}

}  // namespace

std::string current_utc_month() { return date::month_text(date::utc_today(clock())); }

Result<TrailingAverage> get_trailing_income_average(Connection& conn) { return average(conn, kIncome, std::nullopt); }

Result<TrailingAverage> get_trailing_expense_average(Connection& conn) {
    return average(conn, kExpenses, std::nullopt);
}

Result<TrailingAverage> get_trailing_income_average_windowed(Connection& conn, std::int64_t months) {
    return average(conn, kIncomeWindowed, months);
}

Result<TrailingAverage> get_trailing_expense_average_windowed(Connection& conn, std::int64_t months) {
    return average(conn, kExpensesWindowed, months);
}

}  // namespace tavio::db::aggregates
