/*
 * Writes the month dashboard's figures as JSON objects with the keys in listed order. The
 * overloads only copy fields: totals, the remainder and the percentage must be settled before a
 * record gets here.
 */
#include "records/dashboard.hpp"

#include <nlohmann/json.hpp>

namespace tavio::records {

void to_json(nlohmann::ordered_json& j, const BudgetSummary& v) {
    j = nlohmann::ordered_json{{"total_target_cents", v.total_target_cents},
                               {"total_spent_cents", v.total_spent_cents},
                               {"remaining_cents", v.remaining_cents},
                               {"month", v.month},
                               {"average_monthly_income_cents", v.average_monthly_income_cents},
                               {"income_month_count", v.income_month_count}};
}

// percentage is a double, so 2500 spent of a 10000 target is written as 25.0 while the cents stay
// integers; nlohmann dumps a NaN or infinity as null.
void to_json(nlohmann::ordered_json& j, const DashboardBudgetCategory& v) {
    j = nlohmann::ordered_json{{"id", v.id},
                               {"name", v.name},
                               {"group_name", v.group_name},
                               {"target_cents", v.target_cents},
                               {"spent_cents", v.spent_cents},
                               {"percentage", v.percentage}};
}

void to_json(nlohmann::ordered_json& j, const SpendingByCategory& v) {
    j = nlohmann::ordered_json{
        {"category_id", v.category_id}, {"category_name", v.category_name}, {"spent_cents", v.spent_cents}};
}

}  // namespace tavio::records
