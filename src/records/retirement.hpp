// The retirement screen's input as the interface receives it (field order is the JSON order).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace tavio::records {

// One account type's accounts: the sum of their balances as stored, signs included (a credit
// card's debt is normally stored positive).
struct AccountBalanceByType {
    std::string account_type;
    std::int64_t total_cents = 0;
    bool operator==(const AccountBalanceByType&) const = default;
};

// Account totals and the averages of the twelve completed months before the current UTC month.
struct RetirementInput {
    std::vector<AccountBalanceByType> account_balances;  // one per account type present
    std::int64_t avg_monthly_income_cents = 0;
    std::int64_t avg_monthly_expense_cents = 0;
    std::int64_t income_month_count = 0;
    std::int64_t expense_month_count = 0;
    bool operator==(const RetirementInput&) const = default;
};

void to_json(nlohmann::ordered_json& j, const AccountBalanceByType& v);
void to_json(nlohmann::ordered_json& j, const RetirementInput& v);

}  // namespace tavio::records
