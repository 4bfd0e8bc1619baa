// One attempt to answer an AI request through the hosted AI service of the signed-in cloud
// account: base address, access token, availability, the POST and its streamed frames. It never
// retries or falls back; it answers one of four outcomes and the request path decides the rest.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "ai/hosted_state.hpp"
#include "ai/request.hpp"

namespace tavio::ai::hosted_bedrock {

inline constexpr std::string_view kBaseUrlVariable = "TAVIO_CLOUD_AI_API_URL";
inline constexpr std::string_view kDefaultBaseUrl = "https://ai.pelvaro.org";
inline constexpr std::string_view kInvokePath = "/v1/ai/invoke";

struct HostedOutcome {
    enum class Kind { Answer, NotAttempted, FailedBeforeOutput, FailedAfterOutput };
    Kind kind = Kind::NotAttempted;
    std::string text;  // Answer
    std::string code;  // the failures
    std::string message;

    static HostedOutcome answer(std::string text) { return {Kind::Answer, std::move(text), {}, {}}; }
    static HostedOutcome not_attempted() { return {}; }
    static HostedOutcome before_output(std::string code, std::string message) {
        return {Kind::FailedBeforeOutput, {}, std::move(code), std::move(message)};
    }
    static HostedOutcome after_output(std::string code, std::string message) {
        return {Kind::FailedAfterOutput, {}, std::move(code), std::move(message)};
    }
    bool operator==(const HostedOutcome&) const = default;
};

// What the cloud session gives an attempt.
struct HostedAuth {
    enum class Kind {
        Authorized,    // access_token and subject set
        NotSignedIn,   // no session (or a forced refresh found none, or was refused)
        MissingScope,  // signed in without the hosted AI permission
        Failed,        // the session could not be read, refreshed or stored
    };
    Kind kind = Kind::NotSignedIn;
    std::string access_token;
    std::string subject;  // the account key of the availability marker
    // No usable session was found (signed out, no permission, or a forced refresh the identity
    // service refused): the availability marker is cleared.
    bool clear_marker = false;
};

// Answers the session's access token. With `force_refresh` it refreshes the stored session
// first, whatever its expiry, and stores the new one.
using TokenSource = std::function<HostedAuth(bool force_refresh)>;

struct HostedAccess {
    std::optional<std::string> base_url;  // none: the hosted service is off
    TokenSource tokens;                   // empty: never signed in
    hosted_state::Marker* marker = &hosted_state::marker();
    // The whole attempt: connecting, sending, and the reply with its stream.
    std::chrono::milliseconds total_timeout{std::chrono::seconds(300)};
};

// The base address from TAVIO_CLOUD_AI_API_URL: absent, not valid text, or blank (slashes
// included): the built-in default. Otherwise trimmed, stripped of trailing "/", and read by the
// URL parser: "https://" to the hosted service's own host or a loopback host, or "http://" to a
// loopback host (127.0.0.1, [::1], localhost), with no user name or password, query or fragment.
// Anything else is logged and answers nullopt: the hosted service stays off (the default is not
// used) and no token is ever sent.
std::optional<std::string> base_url();
std::optional<std::string> base_url_from(const char* value);

HostedOutcome invoke_with_auth(const HostedAccess& access, const backend::AiRequest& request,
                               const backend::DeltaReceiver& on_delta, bool force_refresh);

// A code or text from the service as it may be logged: ASCII letters, digits, "_" and "-"
// only, at most 40 of them.
std::string log_safe(std::string_view s);

}  // namespace tavio::ai::hosted_bedrock
