/*
 * Writes the AI settings and the connection test answer as JSON objects. An unset provider becomes
 * an explicit null, so its key is present either way.
 */
#include "records/ai_settings.hpp"

#include <nlohmann/json.hpp>

namespace tavio::records {

void to_json(nlohmann::ordered_json& j, const AiConfigResponse& r) {
    j = nlohmann::ordered_json{{"provider", r.provider ? nlohmann::ordered_json(*r.provider) : nlohmann::ordered_json()},
                               {"configured", r.configured},
                               {"region", r.region}};
}

void to_json(nlohmann::ordered_json& j, const TestConnectionResponse& r) {
    j = nlohmann::ordered_json{{"status", r.status}, {"provider", r.provider}};
}

}  // namespace tavio::records
