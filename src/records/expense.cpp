/*
 * Builds the JSON of expenses and recurring templates by assigning keys one at a time, so moving a
 * line changes the key order and with it the text that later audit rows hold.
 */
#include "records/expense.hpp"

#include <nlohmann/json.hpp>

#include "records/or_null.hpp"

namespace tavio::records {

void to_json(nlohmann::ordered_json& j, const Expense& v) {
    j = nlohmann::ordered_json::object();
    j["id"] = v.id;
    j["merchant"] = v.merchant;
    j["amount_cents"] = v.amount_cents;
    j["budget_category_id"] = v.budget_category_id;
    j["account_id"] = or_null(v.account_id);
    j["date"] = v.date;
    j["source"] = v.source;
    j["created_at"] = v.created_at;
}

// Unlike an expense, a template has no account_id or source key; it carries day_of_month,
// is_active and updated_at.
void to_json(nlohmann::ordered_json& j, const RecurringExpenseTemplate& v) {
    j = nlohmann::ordered_json::object();
    j["id"] = v.id;
    j["merchant"] = v.merchant;
    j["amount_cents"] = v.amount_cents;
    j["budget_category_id"] = v.budget_category_id;
    j["day_of_month"] = v.day_of_month;
    j["is_active"] = v.is_active;
    j["created_at"] = v.created_at;
    j["updated_at"] = v.updated_at;
}

}  // namespace tavio::records
