// A dataset's AI settings, as its settings table holds them.
#pragma once

#include <string>

#include "base/error.hpp"
#include "records/ai_settings.hpp"

namespace tavio::db {
class Connection;
}

namespace tavio::ai {

inline constexpr const char* kProviderKey = "ai_provider";
inline constexpr const char* kConfiguredKey = "ai_configured";
inline constexpr const char* kRegionKey = "aws_region";

struct AiConfig {
    std::string provider = "bedrock";  // as stored; "bedrock" when the key is missing
    bool configured = false;           // true only for the exact text "true"

    bool operator==(const AiConfig&) const = default;
};

// Reads `ai_provider` and `ai_configured`; a failed read counts as a missing key. Never fails.
// The caller holds the database lock.
AiConfig read_ai_config(db::Connection& conn);

// The settings screen's view: `ai_provider` (null when missing), `ai_configured`, `aws_region`
// ("us-east-1" when missing). Never fails.
records::AiConfigResponse read_ai_settings(db::Connection& conn);

// The rows a save writes: "openai" and `ai_configured` "true"; "bedrock", the region as given,
// then `ai_configured` "true". The first failure ends the write (earlier rows stay).
Result<void> write_openai_settings(db::Connection& conn);
Result<void> write_bedrock_settings(db::Connection& conn, const std::string& region);
// `ai_configured` "false"; the provider and region rows stay.
Result<void> write_cleared_settings(db::Connection& conn);

}  // namespace tavio::ai
