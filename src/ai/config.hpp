// A dataset's AI settings, as its settings table holds them.
#pragma once

#include <string>

namespace tavio::db {
class Connection;
}

namespace tavio::ai {

struct AiConfig {
    std::string provider = "bedrock";  // as stored; "bedrock" when the key is missing
    bool configured = false;           // true only for the exact text "true"

    bool operator==(const AiConfig&) const = default;
};

// Reads `ai_provider` and `ai_configured`; a failed read counts as a missing key. Never fails.
// The caller holds the database lock.
AiConfig read_ai_config(db::Connection& conn);

}  // namespace tavio::ai
