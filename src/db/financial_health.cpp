/*
 * Collects balances, debt and trailing averages from the database, passes them to the waterfall
 * rules, and assembles the detail shown with the result. The evaluation comes first:
 * evaluate_financial_health_waterfall fills one record, and build_financial_health_detail takes
 * that finished record and adds only the category and trend reads. Money stays in whole cents
 * throughout, with coverage in months as the one fractional figure computed here. The category and
 * trend queries are both bound to the current UTC month, so the unfinished month stays out of
 * them.
 */
#include "db/financial_health.hpp"

#include <algorithm>
#include <string>

#include "db/account.hpp"
#include "db/aggregates.hpp"
#include "db/config.hpp"
#include "rules/financial_health/waterfall.hpp"

namespace tavio::db::financial_health {

namespace {

// Uses the wording SQLite gives when SUM overflows, so an overflow in a C++ subtraction reads the
// same to the caller as one inside a query.
AppError overflow() { return AppError::database("integer overflow"); }

// The month test sits in the join condition rather than in a WHERE clause, so a category without
// earlier expenses still yields a row, with a total of 0. "YYYY-MM" text sorts in calendar order,
// which makes the plain < correct. A date strftime cannot read gives NULL and its expense is not
// counted.
constexpr std::string_view kDiscretionarySql =
    "SELECT bc.id, bc.name, bg.name, COALESCE(SUM(e.amount_cents), 0) AS total_cents\n"
    "         FROM budget_categories bc\n"
    "         JOIN budget_groups bg ON bc.group_id = bg.id\n"
    "         LEFT JOIN expenses e ON e.budget_category_id = bc.id\n"
    "              AND strftime('%Y-%m', e.date) < ?1\n"
    "         GROUP BY bc.id, bc.name, bg.name";

// The UNION gathers the months of both tables, so a month with income only still appears with
// expenses of 0, and the reverse. Summing each table by month before joining keeps several incomes
// and expenses in one month from multiplying each other. Descending order makes the LIMIT keep the
// newest months.
constexpr std::string_view kSurplusTrendSql =
    "WITH months AS (\n"
    "             SELECT strftime('%Y-%m', date) AS month, SUM(amount_cents) AS income_cents\n"
    "             FROM income_entries\n"
    "             WHERE strftime('%Y-%m', date) < ?2\n"
    "             GROUP BY month\n"
    "         ),\n"
    "         expense_totals AS (\n"
    "             SELECT strftime('%Y-%m', date) AS month, SUM(amount_cents) AS expense_cents\n"
    "             FROM expenses\n"
    "             WHERE strftime('%Y-%m', date) < ?2\n"
    "             GROUP BY month\n"
    "         ),\n"
    "         all_months AS (\n"
    "             SELECT month FROM months\n"
    "             UNION\n"
    "             SELECT month FROM expense_totals\n"
    "         )\n"
    "         SELECT am.month,\n"
    "                COALESCE(m.income_cents, 0) AS income_cents,\n"
    "                COALESCE(e.expense_cents, 0) AS expense_cents\n"
    "         FROM all_months am\n"
    "         LEFT JOIN months m ON am.month = m.month\n"
    "         LEFT JOIN expense_totals e ON am.month = e.month\n"
    "         ORDER BY am.month DESC\n"
    "         LIMIT ?1";

}  // namespace

Result<std::int64_t> get_liquid_savings_cents(Connection& conn) {
    // SUM over no rows is NULL, so COALESCE turns the absence of such accounts into 0. A negative
    // balance lowers the sum.
    return conn.query_value<std::int64_t>(
        "SELECT COALESCE(SUM(balance_cents), 0) FROM accounts WHERE account_type IN ('chequing', 'savings')");
}

Result<records::FinancialHealthEvaluation> evaluate_financial_health_waterfall(Connection& conn) {
    records::FinancialHealthEvaluation e;
    e.liquid_savings_cents = TRY(get_liquid_savings_cents(conn));
    e.credit_card_debt_cents = TRY(account::get_total_liabilities_cents(conn));
    const auto income = TRY(aggregates::get_trailing_income_average(conn));
    const auto expenses = TRY(aggregates::get_trailing_expense_average(conn));
    // The setting's read result goes on without TRY, so a missing or unreadable setting falls back
    // to a default target instead of failing the whole evaluation.
    e.emergency_fund_target_months = tavio::financial_health::target_from_setting(config::get(conn, kTargetKey));

    e.avg_monthly_income_cents = income.average_cents;
    e.income_month_count = income.month_count;
    e.avg_monthly_expenses_cents = expenses.average_cents;
    e.expense_month_count = expenses.month_count;
    // Guards the division below against a zero average. When it is false, coverage_months keeps
    // the record's initial value.
    e.data_sufficient = expenses.average_cents != 0 && expenses.month_count != 0;
    if (e.data_sufficient)
        e.coverage_months =
            static_cast<double>(e.liquid_savings_cents) / static_cast<double>(e.avg_monthly_expenses_cents);
    // A plain signed subtraction that overflows is undefined behaviour; the builtin reports it
    // instead. A negative surplus is a normal result: income 500000 and expenses 650000 give
    // -150000.
    if (__builtin_sub_overflow(income.average_cents, expenses.average_cents, &e.avg_monthly_surplus_cents))
        return fail(overflow());

    tavio::financial_health::WaterfallInputs in;
    // The values are matched by position, and several are cent amounts of the same kind, so a
    // swapped pair could compile unnoticed. Any change to the order of the params fields must be
    // repeated here.
    in.params = {e.coverage_months,        e.emergency_fund_target_months, e.credit_card_debt_cents,
                 e.avg_monthly_surplus_cents, e.liquid_savings_cents,     e.avg_monthly_expenses_cents};
    in.data_sufficient = e.data_sufficient;
    e.evaluation = tavio::financial_health::evaluate_waterfall(in);
    return e;
}

Result<void> set_emergency_fund_target_months(Connection& conn, std::int64_t months) {
    // Both limits are accepted. The message spells them out as numbers, so changing the constants
    // means changing its text too.
    if (months < tavio::financial_health::kMinTargetMonths || months > tavio::financial_health::kMaxTargetMonths)
        return fail(AppError::validation("Emergency fund target must be between 1 and 24 months", "months"));
    TRY(config::set(conn, kTargetKey, std::to_string(months)));
    return {};
}

Result<std::vector<records::DiscretionaryCategory>> get_top_discretionary_categories(Connection& conn) {
    // This one month count divides the total of each category: 30000 cents over 3 counted months
    // averages 10000, even if all of it was spent in one month. Returning early on 0 also prevents
    // a division by zero.
    const auto expenses = TRY(aggregates::get_trailing_expense_average(conn));
    if (expenses.month_count == 0) return std::vector<records::DiscretionaryCategory>{};

    auto st = TRY(conn.prepare(kDiscretionarySql));
    st.bind(1, aggregates::current_utc_month(conn));
    std::vector<records::DiscretionaryCategory> out;
    // Steps by hand rather than through all(), so that a row with an unreadable column can be
    // skipped. A failure of the step itself still ends the read with its error.
    while (TRY(st.step())) {
        const auto row = st.row();
        auto id = row.get<std::int64_t>(0);
        auto name = row.get<std::string>(1);
        auto group = row.get<std::string>(2);
        auto total = row.get<std::int64_t>(3);
        if (!id || !name || !group || !total) continue;  // an unreadable row is left out
        if (tavio::financial_health::is_essential_group_name(*group)) continue;
        // Integer division drops the fraction: 1000 cents over 3 months gives 333, and 2 cents
        // over 3 months gives 0, which the next line leaves out together with negative averages.
        const std::int64_t avg = *total / expenses.month_count;
        if (avg <= 0) continue;
        out.push_back({*id, std::move(*name), std::move(*group), avg});
    }
    // Sorting has to wait until here because the average and the essential-group test exist only
    // in C++; a LIMIT in the query could spend its places on groups that are filtered out.
    std::stable_sort(out.begin(), out.end(), [](const auto& a, const auto& b) {
        if (a.avg_monthly_spend_cents != b.avg_monthly_spend_cents)
            return a.avg_monthly_spend_cents > b.avg_monthly_spend_cents;
        return a.category_name < b.category_name;
    });
    if (out.size() > 3) out.resize(3);
    return out;
}

Result<std::vector<records::MonthlySurplusPoint>> get_monthly_surplus_trend(Connection& conn, std::int64_t months) {
    auto st = TRY(conn.prepare(kSurplusTrendSql));
    // SQLite reads a negative LIMIT as no limit, so a negative `months` answers the full history
    // and 0 answers an empty list.
    st.bind(1, months).bind(2, aggregates::current_utc_month(conn));
    // Unlike the category list, one unreadable or overflowing row fails the whole trend.
    auto rows = TRY(st.all([](const Row& r) -> Result<records::MonthlySurplusPoint> {
        records::MonthlySurplusPoint p;
        p.month = TRY(r.get<std::string>(0));
        p.income_cents = TRY(r.get<std::int64_t>(1));
        p.expense_cents = TRY(r.get<std::int64_t>(2));
        if (__builtin_sub_overflow(p.income_cents, p.expense_cents, &p.surplus_cents)) return fail(overflow());
        return p;
    }));
    // The query has to run newest first for its LIMIT to keep the latest months; reversing
    // afterwards puts them in oldest-first order.
    std::reverse(rows.begin(), rows.end());
    return rows;
}

Result<records::FinancialHealthDetail> build_financial_health_detail(Connection& conn,
                                                                     const records::FinancialHealthEvaluation& e) {
    const auto summary = tavio::financial_health::build_summary(e);
    records::FinancialHealthDetail d;
    d.data_sufficient = summary.data_sufficient;
    d.emergency_fund = summary.emergency_fund;
    d.savings = summary.savings;
    // Filled by position, as are the figures below. Their order differs from the waterfall
    // parameters (expenses stand before income, and the expense month count before the income
    // one), so neither list can be copied from the other.
    d.waterfall = {e.evaluation.current_step, e.evaluation.completed_steps, e.evaluation.reasoning_key,
                   e.evaluation.reasoning_params};
    d.figures = {e.liquid_savings_cents,  e.avg_monthly_expenses_cents, e.avg_monthly_income_cents,
                 e.credit_card_debt_cents, e.expense_month_count,       e.income_month_count};
    d.top_discretionary_categories = TRY(get_top_discretionary_categories(conn));
    // Six is an upper bound: a shorter history gives fewer points, with no padding for months that
    // have no data.
    d.monthly_surplus_trend = TRY(get_monthly_surplus_trend(conn, 6));
    return d;
}

}  // namespace tavio::db::financial_health
