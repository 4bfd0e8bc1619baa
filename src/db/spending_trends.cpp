/*
 * Sums expenses by month and by category over a window of months and rates each category's monthly
 * average against its target. The window length is snapped once, then used for both queries and as
 * the divisor of the averages, so the figures belong together. SQL does the grouping by month, and
 * the comparison is worked out in memory from those rows and a map of targets. Sums and products
 * there use 128-bit integers, with no floating point, and are clamped when narrowed.
 */
#include "db/spending_trends.hpp"

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <unordered_map>

#include "base/clock.hpp"
#include "base/date.hpp"

namespace tavio::db::spending_trends {

namespace {

// Dates compare as text with the window's first day (?1). A row whose date SQLite cannot read as
// a day (left by an older build) has no month and stays out of the figures.
constexpr std::string_view kTotalsSql =
    "SELECT strftime('%Y-%m', e.date) AS month, SUM(e.amount_cents) AS total_cents\n"
    "         FROM expenses e\n"
    "         WHERE e.date >= ?1 AND strftime('%Y-%m', e.date) IS NOT NULL\n"
    "         GROUP BY month\n"
    "         ORDER BY month";

// The inner join leaves out expenses without a matching category, so a month's categories can add
// up to less than its total in kTotalsSql. Grouping by id keeps two categories of the same name
// apart. Deleted categories are not filtered out, so past spending stays visible.
constexpr std::string_view kByCategorySql =
    "SELECT strftime('%Y-%m', e.date) AS month, bc.id, bc.name, SUM(e.amount_cents) AS spent_cents\n"
    "         FROM expenses e\n"
    "         JOIN budget_categories bc ON e.budget_category_id = bc.id\n"
    "         WHERE e.date >= ?1 AND strftime('%Y-%m', e.date) IS NOT NULL\n"
    "         GROUP BY month, bc.id\n"
    "         ORDER BY month, spent_cents DESC, bc.id";

// n / d rounded to the nearest integer, halves away from zero (d > 0).
__int128 divide_rounded(__int128 n, __int128 d) {
    // Division truncates toward zero and the remainder takes the sign of n, so the correction
    // steps away from zero in that direction. For -7 / 2, q is -3 and r is -1; 2 * 1 >= 2 holds,
    // giving -4. For 7 / 3, 2 * 1 >= 3 fails and the result stays 2.
    __int128 q = n / d;
    const __int128 r = n % d;
    if (2 * (r < 0 ? -r : r) >= d) q += n < 0 ? -1 : 1;
    return q;
}

// Clamps instead of wrapping, so a huge value keeps its sign and its place in the sort.
std::int64_t saturate64(__int128 v) {
    if (v > std::numeric_limits<std::int64_t>::max()) return std::numeric_limits<std::int64_t>::max();
    if (v < std::numeric_limits<std::int64_t>::min()) return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(v);
}

// A tiny target can give a percentage beyond 32 bits: an average of 100000000 against a target of
// 1 would be 9999999900 percent, which becomes 2147483647.
std::int32_t saturate32(__int128 v) {
    if (v > std::numeric_limits<std::int32_t>::max()) return std::numeric_limits<std::int32_t>::max();
    if (v < std::numeric_limits<std::int32_t>::min()) return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(v);
}

}  // namespace

std::int32_t snap_months(std::int32_t months) {
    // The exact sizes are tested first, so the ranges below only see the other values. Zero and
    // negative input falls into the first range and gives 3.
    if (months == 3 || months == 6 || months == 12) return months;
    if (months <= 2) return 3;
    if (months <= 5) return 6;
    return 12;
}

std::string window_start(const Connection& conn, std::int32_t months) {
    // Only the month survives the text step, so the day of today plays no part. On 2024-05-20 with
    // 3 months the result is "2024-02-01".
    return date::month_text(date::add_months(date::utc_today(conn.clock()), -months)) + "-01";
}

Result<std::vector<records::MonthlySpendTotal>> get_monthly_spend_totals(Connection& conn, std::int32_t months) {
    auto st = TRY(conn.prepare(kTotalsSql));
    st.bind(1, window_start(conn, months));
    return st.all([](const Row& r) -> Result<records::MonthlySpendTotal> {
        return records::MonthlySpendTotal{TRY(r.get<std::string>(0)), TRY(r.get<std::int64_t>(1))};
    });
}

Result<std::vector<records::MonthlySpendByCategory>> get_monthly_spend_by_category(Connection& conn,
                                                                                   std::int32_t months) {
    auto st = TRY(conn.prepare(kByCategorySql));
    st.bind(1, window_start(conn, months));
    return st.all([](const Row& r) -> Result<records::MonthlySpendByCategory> {
        return records::MonthlySpendByCategory{TRY(r.get<std::string>(0)), TRY(r.get<std::int64_t>(1)),
                                               TRY(r.get<std::string>(2)), TRY(r.get<std::int64_t>(3))};
    });
}

// Soft-deleted categories are absent from the map, so their spending rows later find no target and
// are rated "no_target".
Result<std::map<std::int64_t, std::int64_t>> get_category_targets(Connection& conn) {
    auto st = TRY(conn.prepare("SELECT id, target_cents FROM budget_categories WHERE deleted_at IS NULL"));
    std::map<std::int64_t, std::int64_t> out;
    while (TRY(st.step())) out[TRY(st.get<std::int64_t>(0))] = TRY(st.get<std::int64_t>(1));
    return out;
}

// The order of the tests matters, since a value just below target must be caught as on track
// first. With a target of 10000, averages from 9000 to 11000 are "on_track", 8999 is "under" and
// 11001 is "over". The 128-bit copies keep the multiplications by 10 from overflowing.
std::string_view classify_status(std::int64_t avg_cents, std::optional<std::int64_t> target_cents) {
    if (!target_cents || *target_cents <= 0) return "no_target";
    const __int128 avg = avg_cents;
    const __int128 target = *target_cents;
    const __int128 gap = avg - target;
    // |(avg − target) / target| <= 0.1  <=>  10 × |avg − target| <= target (target > 0).
    if (10 * (gap < 0 ? -gap : gap) <= target) return "on_track";
    // avg < 0.9 × target  <=>  10 × avg < 9 × target.
    if (10 * avg < 9 * target) return "under";
    return "over";
}

std::vector<records::CategoryCompareRow> compute_category_compare(
    const std::vector<records::MonthlySpendByCategory>& rows, std::int32_t months,
    const std::map<std::int64_t, std::int64_t>& targets) {
    // Also guards the division against zero or negative months when called directly with a length
    // that was not snapped.
    const std::int64_t divisor = months >= 2 ? months : 1;
    struct Total {
        std::int64_t id;
        std::string name;
        __int128 cents;
    };
    std::vector<Total> totals;
    // Maps a category id to its position in totals. The vector keeps the order of first
    // appearance, which the unordered map can't, and the stable sort below relies on it.
    std::unordered_map<std::int64_t, std::size_t> index;
    for (const auto& r : rows) {
        // totals.size() is the position the new entry will take, so the push must follow at once
        // for a fresh id. A known id keeps its old position.
        auto [it, fresh] = index.try_emplace(r.category_id, totals.size());
        if (fresh) totals.push_back({r.category_id, r.category_name, 0});
        totals[it->second].cents += r.spent_cents;
    }
    std::vector<records::CategoryCompareRow> out;
    out.reserve(totals.size());
    for (const auto& t : totals) {
        records::CategoryCompareRow row;
        row.category_id = t.id;
        row.category_name = t.name;
        row.avg_cents = saturate64(divide_rounded(t.cents, divisor));
        if (auto it = targets.find(t.id); it != targets.end()) row.target_cents = it->second;
        row.status = classify_status(row.avg_cents, row.target_cents);
        // The percentage starts from the rounded average, so it agrees with the figure shown. A
        // total of 25000 over 3 months averages 8333; against 10000 that is -1667 * 100 / 10000,
        // rounded to -17. Without a positive target it stays unset, which also avoids dividing by
        // zero.
        if (row.target_cents && *row.target_cents > 0)
            row.delta_pct = saturate32(
                divide_rounded((static_cast<__int128>(row.avg_cents) - *row.target_cents) * 100, *row.target_cents));
        out.push_back(std::move(row));
    }
    std::stable_sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.avg_cents > b.avg_cents; });
    return out;
}

Result<records::SpendingTrendsData> get_spending_trends(Connection& conn, std::int32_t months) {
    // Use n, not months, from here on; mixing them would divide the spending of one window by the
    // length of another.
    const std::int32_t n = snap_months(months);
    records::SpendingTrendsData d;
    d.by_category = TRY(get_monthly_spend_by_category(conn, n));
    d.totals = TRY(get_monthly_spend_totals(conn, n));
    const auto targets = TRY(get_category_targets(conn));
    d.category_compare = compute_category_compare(d.by_category, n, targets);
    return d;
}

}  // namespace tavio::db::spending_trends
