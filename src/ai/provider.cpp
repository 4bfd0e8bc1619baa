/*
 * Wraps a service client in a shared, read-only AiProvider and checks whether a provider's
 * credentials work. Both builders fill the variant with their own alternative, and probe picks its
 * check by the one it finds.
 */
#include "ai/provider.hpp"

namespace tavio::ai {

std::shared_ptr<const AiProvider> openai_provider(std::string api_key) {
    return std::make_shared<const AiProvider>(AiProvider{OpenAiProvider{openai::make_client(std::move(api_key))}});
}

std::shared_ptr<const AiProvider> bedrock_provider(std::string region, std::string access_key_id,
                                                   std::string secret_access_key, std::string provider_name) {
    net::sigv4::Credentials keys{std::move(access_key_id), std::move(secret_access_key), std::nullopt};
    return std::make_shared<const AiProvider>(AiProvider{
        BedrockProvider{bedrock::make_client(std::move(region), std::move(keys), std::move(provider_name))}});
}

bool probe(const AiProvider& provider) {
    if (const auto* o = std::get_if<OpenAiProvider>(&provider.client)) return openai::list_models(o->client).has_value();
    // The variant has two alternatives, so one that is not OpenAI must be Bedrock; with a third,
    // std::get would throw here.
    return bedrock::list_async_invokes(*std::get<BedrockProvider>(provider.client).client).has_value();
}

}  // namespace tavio::ai
