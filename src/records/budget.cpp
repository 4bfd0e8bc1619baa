/*
 * Turns the budget records into JSON objects, one independent conversion per record. The lists of
 * key and value pairs become objects whose keys keep the order written here.
 */
#include "records/budget.hpp"

#include <nlohmann/json.hpp>

namespace tavio::records {

void to_json(nlohmann::ordered_json& j, const BudgetGroup& v) {
    j = nlohmann::ordered_json{{"id", v.id},
                               {"name", v.name},
                               {"sort_order", v.sort_order},
                               {"created_at", v.created_at},
                               {"is_deleted", v.is_deleted}};
}

// Has no is_deleted key, unlike the group above and the status below.
void to_json(nlohmann::ordered_json& j, const BudgetCategory& v) {
    j = nlohmann::ordered_json{{"id", v.id},
                               {"group_id", v.group_id},
                               {"name", v.name},
                               {"target_cents", v.target_cents},
                               {"sort_order", v.sort_order},
                               {"created_at", v.created_at}};
}

// Puts spent_cents next to target_cents, both in cents, and carries neither sort_order nor
// created_at.
void to_json(nlohmann::ordered_json& j, const BudgetCategoryStatus& v) {
    j = nlohmann::ordered_json{{"id", v.id},
                               {"group_id", v.group_id},
                               {"name", v.name},
                               {"target_cents", v.target_cents},
                               {"spent_cents", v.spent_cents},
                               {"is_deleted", v.is_deleted}};
}

}  // namespace tavio::records
