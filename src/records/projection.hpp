// The projection screen's input as the interface receives it (field order is the JSON order).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "records/retirement.hpp"

namespace tavio::records {

// One asset type's passive assets: the sum of their values.
struct AssetValueByType {
    std::string asset_type;
    std::int64_t total_cents = 0;
    bool operator==(const AssetValueByType&) const = default;
};

// Account and asset totals and the averages of every completed month.
struct ProjectionInput {
    std::vector<AccountBalanceByType> account_balances;  // one per account type present
    std::vector<AssetValueByType> asset_values;          // one per asset type present
    std::int64_t avg_monthly_income_cents = 0;
    std::int64_t avg_monthly_expense_cents = 0;
    std::int64_t income_month_count = 0;
    std::int64_t expense_month_count = 0;
    bool operator==(const ProjectionInput&) const = default;
};

void to_json(nlohmann::ordered_json& j, const AssetValueByType& v);
void to_json(nlohmann::ordered_json& j, const ProjectionInput& v);

}  // namespace tavio::records
