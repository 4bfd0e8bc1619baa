// Spending-trends records: monthly totals, monthly spending by category and the comparison of
// each category's average with its monthly target (field order is the JSON order).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace tavio::records {

struct MonthlySpendTotal {
    std::string month;  // "YYYY-MM"
    std::int64_t total_cents = 0;
    bool operator==(const MonthlySpendTotal&) const = default;
};

struct MonthlySpendByCategory {
    std::string month;  // "YYYY-MM"
    std::int64_t category_id = 0;
    std::string category_name;  // the category's current name
    std::int64_t spent_cents = 0;
    bool operator==(const MonthlySpendByCategory&) const = default;
};

struct CategoryCompareRow {
    std::int64_t category_id = 0;
    std::string category_name;
    std::int64_t avg_cents = 0;
    std::optional<std::int64_t> target_cents;  // null for a category without a live target
    std::optional<std::int32_t> delta_pct;     // whole percent against a target above 0, else null
    std::string status;                        // "no_target", "on_track", "under" or "over"
    bool operator==(const CategoryCompareRow&) const = default;
};

struct SpendingTrendsData {
    std::vector<MonthlySpendByCategory> by_category;
    std::vector<MonthlySpendTotal> totals;
    std::vector<CategoryCompareRow> category_compare;
    bool operator==(const SpendingTrendsData&) const = default;
};

void to_json(nlohmann::ordered_json& j, const MonthlySpendTotal& v);
void to_json(nlohmann::ordered_json& j, const MonthlySpendByCategory& v);
void to_json(nlohmann::ordered_json& j, const CategoryCompareRow& v);
void to_json(nlohmann::ordered_json& j, const SpendingTrendsData& v);

}  // namespace tavio::records
