/*
 * Turns the vehicle catalogue records into JSON objects; nlohmann finds these overloads by
 * argument-dependent lookup.
 */
#include "records/maintenance.hpp"

#include <nlohmann/json.hpp>

namespace tavio::records {

void to_json(nlohmann::ordered_json& j, const VehicleMake& v) { j = nlohmann::ordered_json{{"name", v.name}}; }

void to_json(nlohmann::ordered_json& j, const VehicleModel& v) { j = nlohmann::ordered_json{{"name", v.name}}; }

void to_json(nlohmann::ordered_json& j, const VehicleCatalogStatus& v) {
    // The null holds the key's place between the other two; the assignment below replaces it
    // there.
    j = nlohmann::ordered_json{{"available", v.available}, {"cachedAt", nullptr}, {"stale", v.stale}};
    if (v.cached_at) j["cachedAt"] = *v.cached_at;
}

}  // namespace tavio::records
