#include "records/account.hpp"

#include <nlohmann/json.hpp>

#include "db/audit.hpp"

namespace tavio {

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

void to_json(nlohmann::ordered_json& j, const PassiveAsset& v) {
    j = nlohmann::ordered_json::object();
    j["id"] = v.id;
    j["name"] = v.name;
    j["asset_type"] = v.asset_type;
    j["value_cents"] = v.value_cents;
    j["created_at"] = v.created_at;
    j["updated_at"] = v.updated_at;
}

void to_json(nlohmann::ordered_json& j, const NetWorthBreakdown& v) {
    j = nlohmann::ordered_json::object();
    j["cash_cents"] = v.cash_cents;
    j["crypto_cents"] = v.crypto_cents;
    j["housing_cents"] = v.housing_cents;
    j["tfsa_cents"] = v.tfsa_cents;
    j["rrsp_cents"] = v.rrsp_cents;
    j["fhsa_cents"] = v.fhsa_cents;
    j["non_registered_cents"] = v.non_registered_cents;
    j["business_cents"] = v.business_cents;
    j["vehicles_cents"] = v.vehicles_cents;
    j["other_cents"] = v.other_cents;
}

void to_json(nlohmann::ordered_json& j, const NetWorthSnapshot& v) {
    j = nlohmann::ordered_json::object();
    j["id"] = v.id;
    j["total_cents"] = v.total_cents;
    j["snapshot_date"] = v.snapshot_date;
    j["breakdown_json"] = v.breakdown_json;
    j["created_at"] = v.created_at;
}

void to_json(nlohmann::ordered_json& j, const NetWorthCurrent& v) {
    j = nlohmann::ordered_json::object();
    j["total_cents"] = v.total_cents;
    j["cash_cents"] = v.cash_cents;
    j["investments_cents"] = v.investments_cents;
    j["assets_cents"] = v.assets_cents;
    j["liabilities_cents"] = v.liabilities_cents;
}

void to_json(nlohmann::ordered_json& j, const NetWorthChange& v) {
    j = nlohmann::ordered_json::object();
    j["absolute_change_cents"] = v.absolute_change_cents;
    j["percentage_change"] = v.percentage_change;
    j["direction"] = v.direction;
}

void to_json(nlohmann::ordered_json& j, const NetWorthSnapshotSummary& v) {
    j = nlohmann::ordered_json::object();
    j["total_cents"] = v.total_cents;
    j["snapshot_date"] = v.snapshot_date;
}

std::string record_text(const Account& v) { return db::audit::record_json(nlohmann::ordered_json(v)); }
std::string record_text(const PassiveAsset& v) { return db::audit::record_json(nlohmann::ordered_json(v)); }

}  // namespace tavio
