// Expense records as the interface receives them (field order is the JSON order); the same
// compact text is what audit rows hold.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json_fwd.hpp>

namespace tavio::records {

struct Expense {
    std::int64_t id = 0;
    std::string merchant;
    std::int64_t amount_cents = 0;
    std::int64_t budget_category_id = 0;
    std::optional<std::int64_t> account_id;  // null in JSON when absent
    std::string date;
    std::string source;  // "manual", "recurring" or "import"
    std::string created_at;
    bool operator==(const Expense&) const = default;
};

// The input of both the insert and the update of an expense: the merchant as received (the
// store trims it), the date as received.
struct CreateExpenseInput {
    std::string merchant;
    std::int64_t amount_cents = 0;
    std::int64_t budget_category_id = 0;
    std::optional<std::int64_t> account_id;
    std::string date;
};

// A monthly expense on a fixed day; shorter months use their last day.
struct RecurringExpenseTemplate {
    std::int64_t id = 0;
    std::string merchant;
    std::int64_t amount_cents = 0;
    std::int64_t budget_category_id = 0;
    std::int32_t day_of_month = 1;
    bool is_active = true;
    std::string created_at;
    std::string updated_at;
    bool operator==(const RecurringExpenseTemplate&) const = default;
};

void to_json(nlohmann::ordered_json& j, const Expense& v);
void to_json(nlohmann::ordered_json& j, const RecurringExpenseTemplate& v);

}  // namespace tavio::records
