/*
 * Chooses a dataset's AI provider from its configuration and stored keys, and guards the shared
 * copy of that choice. init_ai_client returns an empty state when it finds nothing to set up, so
 * having no provider is a normal result and not an error. copy_provider and replace_provider work
 * on the shared state under one mutex and refuse once it is marked poisoned.
 */
#include "ai/state.hpp"

#include <cstdlib>

#include "ai/provider.hpp"
#include "secrets/credentials.hpp"
#include "base/log.hpp"
#include "base/text.hpp"

TAVIO_LOG_TARGET("tavio_lib::ai");

namespace tavio::ai {

namespace {

// An environment variable that is set and holds valid text.
std::optional<std::string> env_text(const char* name) {
    const char* v = std::getenv(name);
    // The null test must come first, as the UTF-8 check reads the text. The result is a copy
    // because later changes to the environment may invalidate the pointer.
    if (!v || !text::is_valid_utf8(v)) return std::nullopt;
    return std::string(v);
}

AiState with(AiProvider provider) { return AiState{std::make_shared<const AiProvider>(std::move(provider))}; }

}  // namespace

AiState init_ai_client(const credentials::StorePtr& store, std::string_view dataset_id, const AiConfig& config) {
    if (!config.configured) {
        LOG_INFO("AI not configured, skipping client initialization");
        return {};
    }
    const bool is_default = dataset_id == "default";
    if (config.provider == "openai") {
        auto key = credentials::load_openai_key(store, dataset_id);
        // Only the dataset "default" falls back to the environment; another profile would
        // otherwise run on a key that was not stored for it.
        if (!key && is_default) {
            key = env_text("OPENAI_API_KEY");
            if (!key) {
                LOG_INFO("No OpenAI API key found");
                return {};
            }
        }
        if (!key) {
            LOG_INFO("No OpenAI API key for this profile, leaving AI unconfigured");
            return {};
        }
        LOG_INFO("Initializing OpenAI client");
        return AiState{openai_provider(std::move(*key))};
    }
    if (config.provider == "bedrock") {
        if (auto creds = credentials::load_aws_credentials(store, dataset_id)) {
            LOG_INFO("Initializing Bedrock client from keyring credentials");
            return AiState{bedrock_provider(std::move(creds->region), std::move(creds->access_key_id),
                                            std::move(creds->secret_access_key), "tavio-keyring")};
        }
        if (!is_default) {
            LOG_INFO("No Bedrock credentials for this profile, leaving AI unconfigured");
            return {};
        }
        LOG_INFO("No keyring credentials, falling back to default AWS config");
        // An unset AWS_REGION, or one that is not valid UTF-8, gives us-east-1.
        std::string region = env_text("AWS_REGION").value_or("us-east-1");
        // The standard chain is read at each request, so keys added later are found then.
        return with(AiProvider{BedrockProvider{bedrock::make_client(std::move(region), std::nullopt, "")}});
    }
    LOG_INFO("Unknown AI provider: {}", config.provider);
    return {};
}

std::shared_ptr<const AiProvider> clone_provider(const AiState& state) { return state.provider; }

Result<std::shared_ptr<const AiProvider>> copy_provider(SharedAiState& shared) {
    std::lock_guard lock(shared.mu);
    if (shared.poisoned) return fail(AppError::database(std::string(kAiStatePoisoned)));
    // Only the shared pointer is copied under the lock, so the caller can run a long request
    // without holding it.
    return clone_provider(shared.value);
}

Result<void> replace_provider(SharedAiState& shared, std::shared_ptr<const AiProvider> provider) {
    std::lock_guard lock(shared.mu);
    if (shared.poisoned) return fail(AppError::database(std::string(kAiStatePoisoned)));
    shared.value.provider = std::move(provider);
    return {};
}

}  // namespace tavio::ai
