// The OpenAI API client: the model list (to check a key) and chat completions, not streamed.
// The key travels only in the Authorization header; nothing here logs.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ai/limits.hpp"

namespace tavio::ai::openai {

inline constexpr std::string_view kDefaultBaseUrl = "https://api.openai.com/v1";
inline constexpr std::string_view kModel = "gpt-4o";

struct Client {
    std::string api_key;
    std::string base_url;  // without a trailing "/"
    ClientLimits limits;
};

// A client with the key and the defaults: the public base address (in a test build, the
// address in TAVIO_TEST_OPENAI_URL when set) and the standard limits.
Client make_client(std::string api_key);

struct Message {
    std::string role;  // "system", "user", "assistant"
    std::string content;
};

// Why a call failed: the kind only, since the service's texts are not passed on.
enum class Failure {
    Refused,     // the request could not be built or sent (bad address, a line break in the key)
    Transport,   // no answer, a time-out, or a broken answer
    Status,      // an answer outside 200-299
    Unreadable,  // a body that does not read as what was asked for
};

// GET {base}/models; success when the answer is 2xx and its body is a model list.
std::expected<void, Failure> list_models(const Client& client);

// POST {base}/chat/completions with the model and the messages; the content of the first
// choice's message, or nullopt when the answer has no choice or no text content.
std::expected<std::optional<std::string>, Failure> chat_completion(const Client& client, std::string_view model,
                                                                  const std::vector<Message>& messages);

}  // namespace tavio::ai::openai
