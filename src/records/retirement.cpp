/*
 * Writes the retirement input as one JSON object; the library calls the AccountBalanceByType
 * overload for each entry of account_balances.
 */
#include "records/retirement.hpp"

#include <nlohmann/json.hpp>

namespace tavio::records {

void to_json(nlohmann::ordered_json& j, const AccountBalanceByType& v) {
    j = nlohmann::ordered_json{{"account_type", v.account_type}, {"total_cents", v.total_cents}};
}

// With no accounts, account_balances is written as [], not null.
void to_json(nlohmann::ordered_json& j, const RetirementInput& v) {
    j = nlohmann::ordered_json{
        {"account_balances", v.account_balances},
        {"avg_monthly_income_cents", v.avg_monthly_income_cents},
        {"avg_monthly_expense_cents", v.avg_monthly_expense_cents},
        {"income_month_count", v.income_month_count},
        {"expense_month_count", v.expense_month_count},
    };
}

}  // namespace tavio::records
