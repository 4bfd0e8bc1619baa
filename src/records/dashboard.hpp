// The month dashboard's figures as the interface receives them (field order is the JSON order).
#pragma once

#include <cstdint>
#include <string>

#include <nlohmann/json_fwd.hpp>

namespace tavio::records {

struct BudgetSummary {
    std::int64_t total_target_cents = 0;  // active categories only
    std::int64_t total_spent_cents = 0;   // every expense of the month, deleted categories included
    std::int64_t remaining_cents = 0;
    std::string month;  // "YYYY-MM"
    std::int64_t average_monthly_income_cents = 0;
    std::int64_t income_month_count = 0;
    bool operator==(const BudgetSummary&) const = default;
};

struct DashboardBudgetCategory {
    std::int64_t id = 0;
    std::string name;
    std::string group_name;
    std::int64_t target_cents = 0;
    std::int64_t spent_cents = 0;
    double percentage = 0.0;  // spent / target * 100, not rounded; 0 without a positive target
    bool operator==(const DashboardBudgetCategory&) const = default;
};

// Also the shape of the yearly summary's category row, so one writer serves both.
struct SpendingByCategory {
    std::int64_t category_id = 0;
    std::string category_name;
    std::int64_t spent_cents = 0;
    bool operator==(const SpendingByCategory&) const = default;
};

void to_json(nlohmann::ordered_json& j, const BudgetSummary& v);
void to_json(nlohmann::ordered_json& j, const DashboardBudgetCategory& v);
void to_json(nlohmann::ordered_json& j, const SpendingByCategory& v);

}  // namespace tavio::records
