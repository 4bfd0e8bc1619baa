#include "db/aggregates.hpp"

#include <chrono>
#include <map>
#include <mutex>

#include <fmt/format.h>

#include "base/clock.hpp"
#include "base/date.hpp"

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
    const std::string month = current_utc_month(conn);
    auto st = TRY(conn.prepare(sql));
    st.bind(1, month);
    if (months) st.bind(2, *months).bind(3, month + "-01");
    return st.one([](const Row& r) -> Result<TrailingAverage> {
        const auto sum = TRY(r.get<std::int64_t>(0));
        const auto count = TRY(r.get<std::int64_t>(1));
        return TrailingAverage{count > 0 ? sum / count : 0, count};
    });
}

// The expense total of every month ("YYYY-MM" as strftime gives it; dates it cannot read have no
// month and never count), kept for the all-history average. Filled from one pass over the table
// and kept only while the connection's write stamp is unchanged (see WriteStamp), so an expense
// write of any kind (and any other write) drops it. Never used inside a transaction, whose
// uncommitted rows may still be rolled back.
constexpr std::string_view kExpenseMonths =
    "SELECT strftime('%Y-%m', date) AS month, SUM(amount_cents)\n"
    "         FROM expenses\n"
    "         WHERE strftime('%Y-%m', date) IS NOT NULL\n"
    "         GROUP BY month";

struct MonthTotals {
    WriteStamp stamp;
    std::map<std::string, std::int64_t, std::less<>> by_month;
};

std::mutex months_mu;
MonthTotals months_cache;  // guarded by months_mu

Result<std::map<std::string, std::int64_t, std::less<>>> read_expense_months(Connection& conn) {
    auto st = TRY(conn.prepare(kExpenseMonths));
    std::map<std::string, std::int64_t, std::less<>> out;
    while (TRY(st.step())) out.emplace(TRY(st.get<std::string>(0)), TRY(st.get<std::int64_t>(1)));
    return out;
}

Result<TrailingAverage> average_of_months(const std::map<std::string, std::int64_t, std::less<>>& by_month,
                                          std::string_view current) {
    std::int64_t sum = 0, count = 0;
    for (const auto& [month, total] : by_month) {
        if (month >= current) break;  // sorted: every later month is current or future
        if (__builtin_add_overflow(sum, total, &sum)) return fail(AppError::database("integer overflow"));
        ++count;
    }
    return TrailingAverage{count > 0 ? sum / count : 0, count};
}

}  // namespace

Result<std::optional<WriteStamp>> write_stamp(Connection& conn) {
    if (conn.in_transaction()) return std::optional<WriteStamp>{};
    // Both versions in one statement: a repeated read pays for a single statement.
    auto st = TRY(conn.prepare(
        "SELECT d.data_version, s.schema_version FROM pragma_data_version d, pragma_schema_version s"));
    const auto [data_version, schema_version] =
        TRY(st.one([](const Row& r) -> Result<std::pair<std::int64_t, std::int64_t>> {
            return std::pair{TRY(r.get<std::int64_t>(0)), TRY(r.get<std::int64_t>(1))};
        }));
    return std::optional<WriteStamp>{WriteStamp{conn.serial(), conn.total_changes(), data_version, schema_version}};
}

std::string current_utc_month(const Connection& conn) { return date::month_text(date::utc_today(conn.clock())); }

Result<TrailingAverage> get_trailing_income_average(Connection& conn) { return average(conn, kIncome, std::nullopt); }

Result<TrailingAverage> get_trailing_expense_average(Connection& conn) {
    const std::string month = current_utc_month(conn);
    const auto stamp = TRY(write_stamp(conn));
    if (!stamp) return average(conn, kExpenses, std::nullopt);
    std::lock_guard lock(months_mu);
    auto& cache = months_cache;
    if (cache.stamp != *stamp) {
        cache = MonthTotals{};  // never leave a half-filled cache behind an error
        auto by_month = TRY(read_expense_months(conn));
        cache = MonthTotals{*stamp, std::move(by_month)};
    }
    return average_of_months(cache.by_month, month);
}

Result<TrailingAverage> get_trailing_income_average_windowed(Connection& conn, std::int64_t months) {
    return average(conn, kIncomeWindowed, months);
}

Result<TrailingAverage> get_trailing_expense_average_windowed(Connection& conn, std::int64_t months) {
    return average(conn, kExpensesWindowed, months);
}

}  // namespace tavio::db::aggregates
