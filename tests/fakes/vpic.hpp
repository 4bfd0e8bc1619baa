// Answers shaped like the vPIC web API's, for a FakeServer standing in for it.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "fakes/fake_server.hpp"
#include "rules/maintenance/catalog.hpp"

namespace tavio::test::vpic {

inline constexpr const char* kMakesPath = "/api/vehicles/GetMakesForVehicleType/car";

// The decoded path of a models request (the server matches on it).
inline std::string models_path(const std::string& make, std::int32_t year) {
    return "/api/vehicles/GetModelsForMakeYear/make/" + make + "/modelyear/" + std::to_string(year);
}

// A body listing these names under `key` (nullopt: the key is present with null), with the
// neighbouring keys the real API sends.
inline std::string body(const char* key, const std::vector<std::optional<std::string>>& names) {
    nlohmann::json results = nlohmann::json::array();
    int id = 440;
    for (const auto& n : names) {
        nlohmann::json item{{"Make_ID", id++}, {"VehicleTypeName", "Passenger Car"}};
        item[key] = n ? nlohmann::json(*n) : nlohmann::json(nullptr);
        results.push_back(item);
    }
    return nlohmann::json{{"Count", names.size()}, {"Message", "Response returned successfully"},
                          {"SearchCriteria", nullptr}, {"Results", results}}
        .dump();
}
inline std::string makes_body(const std::vector<std::optional<std::string>>& names) { return body("MakeName", names); }
inline std::string models_body(const std::vector<std::optional<std::string>>& names) {
    return body("Model_Name", names);
}

inline maintenance::catalog::VpicSource source_for(const FakeServer& peer,
                                                   std::chrono::milliseconds timeout = std::chrono::seconds(5)) {
    maintenance::catalog::VpicSource s;
    s.base_url = peer.url() + "/api/vehicles/";
    s.timeout = timeout;
    return s;
}

}  // namespace tavio::test::vpic
