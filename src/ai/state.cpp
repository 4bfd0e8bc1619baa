#include "ai/state.hpp"

#include <cstdlib>

#include "credentials.hpp"
#include "log.hpp"

TAVIO_LOG_TARGET("tavio_lib::ai");

namespace tavio::ai {

namespace {

// The provider clients are not part of this build yet: a dataset whose settings and credentials
// are complete still gets the empty state, and says so.
AiState without_client() {
    LOG_INFO("AI provider clients are not available in this build; leaving AI unconfigured");
    return {};
}

}  // namespace

AiState init_ai_client(std::string_view dataset_id, const AiConfig& config) {
    if (!config.configured) {
        LOG_INFO("AI not configured, skipping client initialization");
        return {};
    }
    const bool is_default = dataset_id == "default";
    if (config.provider == "openai") {
        auto key = credentials::load_openai_key(dataset_id);
        if (!key && is_default) {
            if (const char* env = std::getenv("OPENAI_API_KEY")) key = std::string(env);
            else {
                LOG_INFO("No OpenAI API key found");
                return {};
            }
        }
        if (!key) {
            LOG_INFO("No OpenAI API key for this profile, leaving AI unconfigured");
            return {};
        }
        return without_client();
    }
    if (config.provider == "bedrock") {
        if (!credentials::load_aws_credentials(dataset_id) && !is_default) {
            LOG_INFO("No Bedrock credentials for this profile, leaving AI unconfigured");
            return {};
        }
        return without_client();
    }
    LOG_INFO("Unknown AI provider: {}", config.provider);
    return {};
}

}  // namespace tavio::ai
