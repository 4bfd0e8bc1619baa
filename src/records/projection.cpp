/*
 * Writes the projection input as one JSON object, with its two lists as arrays of objects; an
 * empty list becomes [].
 */
#include "records/projection.hpp"

#include <nlohmann/json.hpp>

namespace tavio::records {

void to_json(nlohmann::ordered_json& j, const AssetValueByType& v) {
    j = nlohmann::ordered_json{{"asset_type", v.asset_type}, {"total_cents", v.total_cents}};
}

// The account_balances entries are written by the overload declared in retirement.hpp, so a change
// to that form shows up here too.
void to_json(nlohmann::ordered_json& j, const ProjectionInput& v) {
    j = nlohmann::ordered_json{
        {"account_balances", v.account_balances},
        {"asset_values", v.asset_values},
        {"avg_monthly_income_cents", v.avg_monthly_income_cents},
        {"avg_monthly_expense_cents", v.avg_monthly_expense_cents},
        {"income_month_count", v.income_month_count},
        {"expense_month_count", v.expense_month_count},
    };
}

}  // namespace tavio::records
