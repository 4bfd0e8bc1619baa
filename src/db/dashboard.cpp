#include "db/dashboard.hpp"

#include "base/date.hpp"
#include "base/stored_values.hpp"
#include "db/aggregates.hpp"
#include "db/budget.hpp"

namespace tavio::db::dashboard {

namespace {

Result<BudgetSummary> read_budget_summary(Connection& conn, std::int32_t year, std::int32_t month) {
    const auto [year_key, month_key] = budget::month_keys(year, month);
    auto st = TRY(conn.prepare(
        "SELECT COALESCE((SELECT SUM(target_cents) FROM budget_categories WHERE deleted_at IS NULL), 0),\n"
        "                COALESCE((\n"
        "                    SELECT SUM(amount_cents) FROM expenses\n"
        "                    WHERE strftime('%Y', date) = ?1\n"
        "                      AND strftime('%m', date) = ?2\n"
        "                ), 0)"));
    st.bind(1, year_key).bind(2, month_key);
    const auto [target, spent] = TRY(st.one([](const Row& r) -> Result<std::pair<std::int64_t, std::int64_t>> {
        return std::pair{TRY(r.get<std::int64_t>(0)), TRY(r.get<std::int64_t>(1))};
    }));
    const auto income = TRY(aggregates::get_trailing_income_average(conn));

    BudgetSummary s;
    s.total_target_cents = target;
    s.total_spent_cents = spent;
    // SQLite's SUM refuses to overflow; the difference must not wrap either.
    if (__builtin_sub_overflow(target, spent, &s.remaining_cents)) return fail(AppError::database("integer overflow"));
    s.month = year_key + "-" + month_key;
    s.average_monthly_income_cents = income.average_cents;
    s.income_month_count = income.month_count;
    return s;
}

Result<std::vector<DashboardBudgetCategory>> read_top_budget_categories(Connection& conn, std::int32_t year,
                                                                        std::int32_t month, std::int64_t limit) {
    const auto [year_key, month_key] = budget::month_keys(year, month);
    // The month's sums per category come from the month index (idx_expenses_year_month: year,
    // month, category, amount), which holds every column they read: only the month's entries
    // are visited, already in category order, and no expense row is fetched.
    auto st = TRY(conn.prepare(
        "SELECT bc.id, bc.name, bg.name AS group_name, bc.target_cents,\n"
        "                COALESCE(e_agg.spent, 0) AS spent_cents\n"
        "         FROM budget_categories bc\n"
        "         JOIN budget_groups bg ON bg.id = bc.group_id\n"
        "         LEFT JOIN (\n"
        "             SELECT budget_category_id, SUM(amount_cents) AS spent\n"
        "             FROM expenses\n"
        "             WHERE strftime('%Y', date) = ?1\n"
        "               AND strftime('%m', date) = ?2\n"
        "             GROUP BY budget_category_id\n"
        "         ) e_agg ON e_agg.budget_category_id = bc.id\n"
        "         WHERE bc.deleted_at IS NULL OR COALESCE(e_agg.spent, 0) > 0\n"
        "         ORDER BY spent_cents DESC\n"
        "         LIMIT ?3"));
    st.bind(1, year_key).bind(2, month_key).bind(3, limit);
    return st.all([](const Row& r) -> Result<DashboardBudgetCategory> {
        DashboardBudgetCategory c;
        c.id = TRY(r.get<std::int64_t>(0));
        c.name = TRY(r.get<std::string>(1));
        c.group_name = TRY(r.get<std::string>(2));
        c.target_cents = TRY(r.get<std::int64_t>(3));
        c.spent_cents = TRY(r.get<std::int64_t>(4));
        c.percentage = c.target_cents > 0
                           ? static_cast<double>(c.spent_cents) / static_cast<double>(c.target_cents) * 100.0
                           : 0.0;
        return c;
    });
}

Result<std::vector<SpendingByCategory>> read_spending_breakdown(Connection& conn, std::int32_t year, std::int32_t month) {
    const auto [year_key, month_key] = budget::month_keys(year, month);
    // The month's sums per category come from the month index alone, already in category order
    // (no grouping sort); the join then keeps the categories that exist, as a join of every
    // expense would, and names them. Equal sums stay in category order.
    auto st = TRY(conn.prepare(
        "SELECT bc.id, bc.name, m.spent\n"
        "         FROM (SELECT budget_category_id AS category_id, SUM(amount_cents) AS spent\n"
        "                 FROM expenses\n"
        "                WHERE strftime('%Y', date) = ?1\n"
        "                  AND strftime('%m', date) = ?2\n"
        "                GROUP BY budget_category_id) m\n"
        "         CROSS JOIN budget_categories bc ON bc.id = m.category_id\n"
        "         ORDER BY m.spent DESC, bc.id"));
    st.bind(1, year_key).bind(2, month_key);
    return st.all([](const Row& r) -> Result<SpendingByCategory> {
        SpendingByCategory s;
        s.category_id = TRY(r.get<std::int64_t>(0));
        s.category_name = TRY(r.get<std::string>(1));
        s.spent_cents = TRY(r.get<std::int64_t>(2));
        return s;
    });
}

// Each view's answers for the last few months asked for, until the next write (see
// aggregates::AnswerCache). The summary carries the trailing income average, whose completed
// months end at the clock's current UTC month: that month is part of its key.
using MonthKey = std::pair<std::int32_t, std::int32_t>;
aggregates::AnswerCache<std::pair<MonthKey, std::string>, BudgetSummary> summary_answers;
aggregates::AnswerCache<std::pair<MonthKey, std::int64_t>, std::vector<DashboardBudgetCategory>> top_answers;
aggregates::AnswerCache<MonthKey, std::vector<SpendingByCategory>> breakdown_answers;

}  // namespace

Result<BudgetSummary> get_budget_summary(Connection& conn, std::int32_t year, std::int32_t month) {
    TRY_VOID(date::check_year(year));
    TRY_VOID(date::check_month(month));
    return summary_answers.get(conn, std::pair{MonthKey{year, month}, aggregates::current_utc_month(conn)},
                               [&] { return read_budget_summary(conn, year, month); });
}

Result<std::vector<DashboardBudgetCategory>> get_top_budget_categories(Connection& conn, std::int32_t year,
                                                                       std::int32_t month, std::int64_t limit) {
    TRY_VOID(date::check_year(year));
    TRY_VOID(date::check_month(month));
    return top_answers.get(conn, std::pair{MonthKey{year, month}, limit},
                           [&] { return read_top_budget_categories(conn, year, month, limit); });
}

Result<std::vector<SpendingByCategory>> get_spending_breakdown(Connection& conn, std::int32_t year, std::int32_t month) {
    TRY_VOID(date::check_year(year));
    TRY_VOID(date::check_month(month));
    return breakdown_answers.get(conn, MonthKey{year, month}, [&] { return read_spending_breakdown(conn, year, month); });
}

}  // namespace tavio::db::dashboard
