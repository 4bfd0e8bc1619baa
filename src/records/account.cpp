/*
 * Writes an account as a JSON object. Keys come out in the order they are assigned, so moving a
 * line changes the output.
 */
#include "records/account.hpp"

#include <nlohmann/json.hpp>

namespace tavio::records {

void to_json(nlohmann::ordered_json& j, const Account& v) {
    j = nlohmann::ordered_json::object();
    j["id"] = v.id;
    j["name"] = v.name;
    j["institution"] = v.institution;
    j["account_type"] = v.account_type;
    j["currency"] = v.currency;
    j["balance_cents"] = v.balance_cents;
    j["created_at"] = v.created_at;
    j["updated_at"] = v.updated_at;
}

}  // namespace tavio::records
