// The Amazon Bedrock Runtime client: Converse, ConverseStream (an event stream) and
// ListAsyncInvokes (to check credentials), each request signed with SigV4 for the service
// "bedrock". Nothing here logs: the keys, the signing strings and the bodies stay inside.
#pragma once

#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "ai/aws_credentials.hpp"
#include "ai/limits.hpp"
#include "net/sigv4.hpp"

namespace tavio::ai::bedrock {

inline constexpr std::string_view kModelId = "us.anthropic.claude-sonnet-4-6";
inline constexpr std::string_view kSigningService = "bedrock";

// A region usable in a host name: two letters, one or more "-word" parts, then "-digits"
// ("us-east-1", "ca-central-1", "us-gov-west-1").
bool is_valid_region(std::string_view region);

struct Client {
    std::string region;
    // Fixed keys (from the credential store or typed in), or nullopt: the standard chain,
    // consulted at each call, so a client built without credentials fails at its first request.
    std::optional<net::sigv4::Credentials> credentials;
    std::string provider_name;  // where the fixed keys came from ("tavio-keyring", "tavio-user")
    // "https://bedrock-runtime.<region>.amazonaws.com" (in a test build, TAVIO_TEST_BEDROCK_URL
    // when set); empty when the region is not usable, and every call is then refused.
    std::string endpoint;
    ClientLimits limits;
    aws::Env env;  // the environment the standard chain reads
};

// A shared client for the region and credentials, with the default limits.
std::shared_ptr<const Client> make_client(std::string region, std::optional<net::sigv4::Credentials> credentials,
                                          std::string provider_name);

enum class Failure {
    Refused,     // nothing was sent: unusable region, no credentials, unbuildable request
    Transport,   // no answer, time-out, broken answer
    Status,      // an answer outside 200-299
    Unreadable,  // a body that does not read as asked
};

// The request body of Converse and ConverseStream: {"messages": [...], "system": [...]}, the
// messages already in Bedrock's form.
struct ConverseInput {
    const nlohmann::ordered_json* messages = nullptr;  // an array, borrowed
    std::string_view system_prompt;
};

// POST /model/{model}/converse. The text of the output message's first content block, or
// nullopt when the output is not a message, has no content, or starts with a block that is not
// text.
std::expected<std::optional<std::string>, Failure> converse(const Client& client, std::string_view model,
                                                            const ConverseInput& input);

enum class StreamFailure {
    NotStarted,   // refused, not answered, or answered with a status other than 200
    Interrupted,  // the stream broke, carried a bad frame, or an exception or error message
};

// POST /model/{model}/converse-stream. Each text delta goes to `on_text` as it arrives; other
// events are skipped.
std::expected<void, StreamFailure> converse_stream(const Client& client, std::string_view model,
                                                   const ConverseInput& input,
                                                   const std::function<void(std::string_view)>& on_text);

// GET /async-invoke with no parameters; success on any 2xx answer.
std::expected<void, Failure> list_async_invokes(const Client& client);

}  // namespace tavio::ai::bedrock
