/*
 * Gathers the figures a projection starts from: balances and asset values summed per type, and
 * average monthly income and expense. get_projection_input runs four reads in turn on one
 * connection and returns at the first that fails.
 */
#include "db/projection.hpp"

#include <string>

#include "db/aggregates.hpp"
#include "db/retirement.hpp"

namespace tavio::db::projection {

Result<std::vector<records::AssetValueByType>> get_asset_values_by_type(Connection& conn) {
    auto st = TRY(conn.prepare("SELECT asset_type, SUM(value_cents) as total_cents\n"
                               "         FROM passive_assets\n"
                               "         GROUP BY asset_type"));
    std::vector<records::AssetValueByType> out;
    // An empty table has no groups, so the loop body does not run and the answer is an empty list,
    // not an error.
    while (TRY(st.step())) {
        const auto row = st.row();
        out.push_back({TRY(row.get<std::string>(0)), TRY(row.get<std::int64_t>(1))});
    }
    return out;
}

Result<records::ProjectionInput> get_projection_input(Connection& conn) {
    records::ProjectionInput in;
    in.account_balances = TRY(retirement::get_account_balances_by_type(conn));
    in.asset_values = TRY(get_asset_values_by_type(conn));
    const auto income = TRY(aggregates::get_trailing_income_average(conn));
    const auto expenses = TRY(aggregates::get_trailing_expense_average(conn));
    // Each average keeps its own month count, since income and expenses may cover different
    // numbers of months.
    in.avg_monthly_income_cents = income.average_cents;
    in.income_month_count = income.month_count;
    in.avg_monthly_expense_cents = expenses.average_cents;
    in.expense_month_count = expenses.month_count;
    return in;
}

}  // namespace tavio::db::projection
