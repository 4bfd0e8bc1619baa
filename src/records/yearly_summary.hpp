// The yearly summary as the interface receives it (field order is the JSON order).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "records/spending_trends.hpp"

namespace tavio::records {

struct YearlyCategorySpend {
    std::int64_t category_id = 0;
    std::string category_name;
    std::int64_t spent_cents = 0;
    bool operator==(const YearlyCategorySpend&) const = default;
};

struct YearlySummaryData {
    std::int32_t year = 0;
    bool is_current_year = false;
    std::int64_t total_spent_cents = 0;
    std::int64_t total_income_cents = 0;
    std::int64_t cash_flow_net_cents = 0;              // income − spending
    std::optional<std::int64_t> net_worth_gain_cents;  // null when unavailable
    bool net_worth_gain_available = false;
    std::vector<YearlyCategorySpend> top_categories;   // at most 3
    std::vector<MonthlySpendTotal> monthly_totals;     // always 12, January first
    std::vector<YearlyCategorySpend> all_categories;
    std::vector<std::int32_t> available_years;         // newest first
    bool operator==(const YearlySummaryData&) const = default;
};

void to_json(nlohmann::ordered_json& j, const YearlyCategorySpend& v);
void to_json(nlohmann::ordered_json& j, const YearlySummaryData& v);

}  // namespace tavio::records
