// Passive assets as the interface and the audit log see them (field order is the JSON order).
#pragma once

#include <cstdint>
#include <string>

#include <nlohmann/json_fwd.hpp>

namespace tavio::records {

struct PassiveAsset {
    std::int64_t id = 0;
    std::string name;
    std::string asset_type;
    std::int64_t value_cents = 0;
    std::string created_at;
    std::string updated_at;
    bool operator==(const PassiveAsset&) const = default;
};

struct CreateAssetInput {
    std::string name;
    std::string asset_type;
    std::int64_t value_cents = 0;
};

struct UpdateAssetInput {
    std::string name;
    std::string asset_type;
};

void to_json(nlohmann::ordered_json& j, const PassiveAsset& v);

}  // namespace tavio::records
