// Accounts as the interface and the audit log see them (field order is the JSON order).
#pragma once

#include <cstdint>
#include <string>

#include <nlohmann/json_fwd.hpp>

namespace tavio::records {

struct Account {
    std::int64_t id = 0;
    std::string name;
    std::string institution;
    std::string account_type;
    std::string currency;
    std::int64_t balance_cents = 0;
    std::string created_at;
    std::string updated_at;
    bool operator==(const Account&) const = default;
};

// The input of both the insert and the update of an account.
struct CreateAccountInput {
    std::string name;
    std::string institution;
    std::string account_type;
    std::string currency;
};

void to_json(nlohmann::ordered_json& j, const Account& v);

}  // namespace tavio::records
