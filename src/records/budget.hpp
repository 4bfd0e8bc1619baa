// Budget records as the interface receives them (field order is the JSON order).
#pragma once

#include <cstdint>
#include <string>

#include <nlohmann/json_fwd.hpp>

namespace tavio::records {

struct BudgetGroup {
    std::int64_t id = 0;
    std::string name;
    std::int32_t sort_order = 0;
    std::string created_at;
    bool is_deleted = false;  // only the month view brings deleted groups back
    bool operator==(const BudgetGroup&) const = default;
};

// Always an active category: no deletion flag.
struct BudgetCategory {
    std::int64_t id = 0;
    std::int64_t group_id = 0;
    std::string name;
    std::int64_t target_cents = 0;
    std::int32_t sort_order = 0;
    std::string created_at;
    bool operator==(const BudgetCategory&) const = default;
};

// One category in one month: its current name and target against the month's spending.
struct BudgetCategoryStatus {
    std::int64_t id = 0;
    std::int64_t group_id = 0;
    std::string name;
    std::int64_t target_cents = 0;
    std::int64_t spent_cents = 0;
    bool is_deleted = false;
    bool operator==(const BudgetCategoryStatus&) const = default;
};

void to_json(nlohmann::ordered_json& j, const BudgetGroup& v);
void to_json(nlohmann::ordered_json& j, const BudgetCategory& v);
void to_json(nlohmann::ordered_json& j, const BudgetCategoryStatus& v);

}  // namespace tavio::records
