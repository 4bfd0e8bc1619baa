// The AI provider settings of the open dataset as the settings screen reads them, and the answer
// of a connection test (field order is the JSON order).
#pragma once

#include <optional>
#include <string>

#include <nlohmann/json_fwd.hpp>

namespace tavio::records {

struct AiConfigResponse {
    std::optional<std::string> provider;  // as stored; null when never saved
    bool configured = false;              // the stored text is exactly "true"
    std::string region = "us-east-1";     // the stored region, else "us-east-1"
    bool operator==(const AiConfigResponse&) const = default;
};

struct TestConnectionResponse {
    std::string status = "ok";
    std::string provider;  // "openai" or "bedrock"
    bool operator==(const TestConnectionResponse&) const = default;
};

void to_json(nlohmann::ordered_json& j, const AiConfigResponse& r);
void to_json(nlohmann::ordered_json& j, const TestConnectionResponse& r);

}  // namespace tavio::records
