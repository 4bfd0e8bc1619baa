/*
 * Builds one year's money summary from expenses, income entries and net-worth snapshots. The year
 * is first turned into a pair of day texts, and the spending, income, category and month queries
 * all filter by that same pair, which keeps their figures consistent. The net-worth gain works
 * from the year itself and derives the same bounds again. The last function runs the others in
 * turn, passes on the first failure and derives the cash flow from the two totals.
 */
#include "db/yearly_summary.hpp"

#include <algorithm>
#include <map>

#include <fmt/format.h>

#include "base/clock.hpp"
#include "base/date.hpp"
#include "db/net_worth.hpp"

namespace tavio::db::yearly_summary {

namespace {

AppError overflow() { return AppError::database("integer overflow"); }

std::int32_t current_year(const Connection& conn) { return static_cast<int>(date::local_today(conn.clock()).year()); }

// Grouping by id keeps two categories with the same name as separate rows. The inner join leaves
// out expenses that have no matching category, so these rows can add up to less than the total
// spent.
constexpr std::string_view kCategoriesSql =
    "SELECT bc.id, bc.name, COALESCE(SUM(e.amount_cents), 0) AS spent_cents\n"
    "         FROM expenses e\n"
    "         JOIN budget_categories bc ON e.budget_category_id = bc.id\n"
    "         WHERE e.date >= ?1 AND e.date <= ?2\n"
    "         GROUP BY bc.id\n"
    "         ORDER BY spent_cents DESC, bc.name ASC";

}  // namespace

// The zero padding matters because dates are compared as text and month keys are matched as text:
// 999 must become "0999" to line up with stored dates.
std::string year_text(std::int32_t year) { return fmt::format("{:04d}", year); }

// For the current year the period stops at today, so entries dated later this year are not
// counted. The caller decides the flag; it is not checked against the year here.
Period year_bounds(const Connection& conn, std::int32_t year, bool is_current_year) {
    const std::string y = year_text(year);
    return {y + "-01-01", is_current_year ? date::text(date::local_today(conn.clock())) : y + "-12-31"};
}

// SUM over no rows is NULL in SQL; COALESCE turns that into 0, so a year without expenses reads as
// zero rather than as a failed read.
Result<std::int64_t> get_total_spent(Connection& conn, const Period& period) {
    return conn.query_value<std::int64_t>(
        "SELECT COALESCE(SUM(amount_cents), 0) FROM expenses WHERE date >= ?1 AND date <= ?2", period.first,
        period.last);
}

Result<std::int64_t> get_total_income(Connection& conn, const Period& period) {
    return conn.query_value<std::int64_t>(
        "SELECT COALESCE(SUM(amount_cents), 0) FROM income_entries WHERE date >= ?1 AND date <= ?2", period.first,
        period.last);
}

Result<NetWorthGain> get_net_worth_gain_for_year(Connection& conn, std::int32_t year, bool is_current_year) {
    // Looking the table up in the schema first lets a database without snapshots answer
    // "unavailable" instead of failing on the queries below.
    const bool has_table = TRY(conn.query_value<bool>(
        "SELECT COUNT(*) > 0 FROM sqlite_master WHERE type = 'table' AND name = 'net_worth_snapshots'"));
    if (!has_table) return NetWorthGain{};
    const Period period = year_bounds(conn, year, is_current_year);

    // A snapshot from before the year is preferred as the opening value. For 2023, one of 100000
    // cents on 2022-12-20 and a last one of 150000 on 2023-11-30 give a gain of 50000.
    auto start = TRY(conn.query_optional_value<std::int64_t>(
        "SELECT total_cents FROM net_worth_snapshots WHERE snapshot_date <= ?1 "
        "ORDER BY snapshot_date DESC LIMIT 1",
        period.first));
    if (!start)
        start = TRY(conn.query_optional_value<std::int64_t>(
            "SELECT total_cents FROM net_worth_snapshots WHERE snapshot_date >= ?1 AND snapshot_date <= ?2 "
            "ORDER BY snapshot_date ASC LIMIT 1",
            period.first, period.last));
    if (!start) return NetWorthGain{};

    // Starting from the opening value means a past year with no snapshot of its own gives a gain
    // of 0 that still counts as available.
    std::int64_t end = *start;
    if (is_current_year) {
        end = TRY(net_worth::get_current_net_worth(conn)).total_cents;
    } else {
        const auto last = TRY(conn.query_optional_value<std::int64_t>(
            "SELECT total_cents FROM net_worth_snapshots WHERE strftime('%Y', snapshot_date) = ?1 "
            "ORDER BY snapshot_date DESC LIMIT 1",
            year_text(year)));
        if (last) end = *last;
    }
    NetWorthGain g;
    g.available = true;
    std::int64_t gain = 0;
    if (__builtin_sub_overflow(end, *start, &gain)) return fail(overflow());
    g.gain_cents = gain;
    return g;
}

Result<std::vector<records::YearlyCategorySpend>> get_categories_for_year(Connection& conn, const Period& period,
                                                                          std::optional<std::int64_t> limit) {
    // Parameter 3 exists only in the limited text, so it is bound only when a limit was given.
    auto st = TRY(conn.prepare(limit ? std::string(kCategoriesSql) + "\n         LIMIT ?3" : std::string(kCategoriesSql)));
    st.bind(1, period.first).bind(2, period.last);
    if (limit) st.bind(3, *limit);
    return st.all([](const Row& r) -> Result<records::YearlyCategorySpend> {
        return records::YearlyCategorySpend{TRY(r.get<std::int64_t>(0)), TRY(r.get<std::string>(1)),
                                            TRY(r.get<std::int64_t>(2))};
    });
}

Result<std::vector<records::MonthlySpendTotal>> get_monthly_totals_for_year(Connection& conn, std::int32_t year,
                                                                            const Period& period) {
    auto st = TRY(conn.prepare(
        "SELECT strftime('%Y-%m', date) AS month, COALESCE(SUM(amount_cents), 0) AS total_cents\n"
        "         FROM expenses WHERE date >= ?1 AND date <= ?2\n"
        "         GROUP BY month ORDER BY month"));
    st.bind(1, period.first).bind(2, period.last);
    // Holds only the months that have rows; the loop below fills the gaps.
    std::map<std::string, std::int64_t, std::less<>> by_month;
    while (TRY(st.step())) {
        auto month = TRY(st.get<std::optional<std::string>>(0));
        const auto total = TRY(st.get<std::int64_t>(1));
        // strftime gives NULL for a date it cannot parse, and such a group belongs to no month, so
        // it is skipped.
        if (month) by_month[*month] = total;
    }
    std::vector<records::MonthlySpendTotal> out;
    out.reserve(12);
    for (int m = 1; m <= 12; ++m) {
        std::string key = fmt::format("{}-{:02d}", year_text(year), m);
        // The lookup must come before the key is moved into the row.
        const auto it = by_month.find(key);
        out.push_back({std::move(key), it == by_month.end() ? 0 : it->second});
    }
    return out;
}

Result<std::vector<std::int32_t>> get_available_years(Connection& conn) {
    auto st = TRY(conn.prepare(
        "SELECT DISTINCT year FROM (\n"
        "             SELECT CAST(strftime('%Y', date) AS INTEGER) AS year FROM expenses\n"
        "             UNION\n"
        "             SELECT CAST(strftime('%Y', date) AS INTEGER) AS year FROM income_entries\n"
        "         ) WHERE year IS NOT NULL ORDER BY year DESC"));
    auto years = TRY(st.all([](const Row& r) -> Result<std::int32_t> { return r.get<int>(0); }));
    const std::int32_t now = current_year(conn);
    if (std::find(years.begin(), years.end(), now) == years.end()) {
        years.push_back(now);
        // Appending is not enough, since entries may be dated in later years: with 2031 and 2024
        // stored and 2026 current, the result is 2031, 2026, 2024.
        std::sort(years.begin(), years.end(), std::greater<>());
    }
    return years;
}

Result<records::YearlySummaryData> get_yearly_summary(Connection& conn, std::int32_t year) {
    // Runs before any query, so a refused year costs no database work.
    TRY_VOID(date::check_year(year));
    records::YearlySummaryData d;
    d.year = year;
    // Decided once and handed on, so the period and the net-worth gain treat the year alike.
    d.is_current_year = year == current_year(conn);
    const Period period = year_bounds(conn, year, d.is_current_year);
    d.total_spent_cents = TRY(get_total_spent(conn, period));
    d.total_income_cents = TRY(get_total_income(conn, period));
    const auto gain = TRY(get_net_worth_gain_for_year(conn, year, d.is_current_year));
    d.net_worth_gain_cents = gain.gain_cents;
    d.net_worth_gain_available = gain.available;
    d.top_categories = TRY(get_categories_for_year(conn, period, 3));
    d.all_categories = TRY(get_categories_for_year(conn, period, std::nullopt));
    d.monthly_totals = TRY(get_monthly_totals_for_year(conn, year, period));
    d.available_years = TRY(get_available_years(conn));
    // Income minus spending, negative when more was spent: 300000 in and 420000 out give -120000.
    if (__builtin_sub_overflow(d.total_income_cents, d.total_spent_cents, &d.cash_flow_net_cents))
        return fail(overflow());
    return d;
}

}  // namespace tavio::db::yearly_summary
