/*
 * Writes the net-worth records as JSON objects, key by key. Each function first makes the target
 * an empty object and then adds its keys. ordered_json keeps keys in the order they were added, so
 * the order of the assignments is the order of the output.
 */
#include "records/net_worth.hpp"

#include <nlohmann/json.hpp>

namespace tavio::records {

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
    // Goes out as one JSON string with its quotes escaped, not as a nested object, so a reader has
    // to parse it a second time.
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
    // A double: zero is written as 0.0, and NaN or infinity would come out as null.
    j["percentage_change"] = v.percentage_change;
    j["direction"] = v.direction;
}

void to_json(nlohmann::ordered_json& j, const NetWorthSnapshotSummary& v) {
    j = nlohmann::ordered_json::object();
    j["total_cents"] = v.total_cents;
    j["snapshot_date"] = v.snapshot_date;
}

}  // namespace tavio::records
