// Vehicle maintenance records as the interface receives them (field order is the JSON order): so
// far the vehicle catalogue.
#pragma once

#include <optional>
#include <string>

#include <nlohmann/json_fwd.hpp>

namespace tavio::records {

struct VehicleMake {
    std::string name;  // trimmed
    bool operator==(const VehicleMake&) const = default;
};

struct VehicleModel {
    std::string name;  // trimmed
    bool operator==(const VehicleModel&) const = default;
};

// `cachedAt` is the one camel-case key of the catalogue.
struct VehicleCatalogStatus {
    bool available = false;                // makes.json lists at least one make
    std::optional<std::string> cached_at;  // meta.json's cached_at as stored; null without a meta
    bool stale = true;                     // the makes list is due for a refresh
    bool operator==(const VehicleCatalogStatus&) const = default;
};

void to_json(nlohmann::ordered_json& j, const VehicleMake& v);
void to_json(nlohmann::ordered_json& j, const VehicleModel& v);
void to_json(nlohmann::ordered_json& j, const VehicleCatalogStatus& v);

}  // namespace tavio::records
