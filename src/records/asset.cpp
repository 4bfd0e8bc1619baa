/*
 * Writes a passive asset as a JSON object whose keys follow the order of the assignments below.
 */
#include "records/asset.hpp"

#include <nlohmann/json.hpp>

namespace tavio::records {

void to_json(nlohmann::ordered_json& j, const PassiveAsset& v) {
    j = nlohmann::ordered_json::object();
    j["id"] = v.id;
    j["name"] = v.name;
    j["asset_type"] = v.asset_type;
    j["value_cents"] = v.value_cents;
    j["created_at"] = v.created_at;
    j["updated_at"] = v.updated_at;
}

}  // namespace tavio::records
