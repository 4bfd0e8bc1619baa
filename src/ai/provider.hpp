// The dataset's own AI provider: an OpenAI client holding the user's key, or a Bedrock client
// (a shared handle) for the user's AWS credentials and region. A request takes its own copy out of
// the AI state, so replacing the state never disturbs a request under way.
#pragma once

#include <memory>
#include <string_view>
#include <variant>

#include "ai/bedrock.hpp"
#include "ai/openai.hpp"

namespace tavio::ai {

struct OpenAiProvider {
    openai::Client client;
};

struct BedrockProvider {
    std::shared_ptr<const bedrock::Client> client;
};

struct AiProvider {
    std::variant<OpenAiProvider, BedrockProvider> client;

    bool is_openai() const { return std::holds_alternative<OpenAiProvider>(client); }
    // "openai" or "bedrock"
    std::string_view name() const { return is_openai() ? "openai" : "bedrock"; }
};

// A provider for a key typed in: the client's defaults with that key.
std::shared_ptr<const AiProvider> openai_provider(std::string api_key);
// A provider for keys typed in: static credentials without a session token.
std::shared_ptr<const AiProvider> bedrock_provider(std::string region, std::string access_key_id,
                                                   std::string secret_access_key, std::string provider_name);

// Whether the provider answers its credential check: the model list (OpenAI), the listing of
// asynchronous invocations (Bedrock). Any failure is false; nothing is logged.
bool probe(const AiProvider& provider);

}  // namespace tavio::ai
