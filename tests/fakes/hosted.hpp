// Frames of the hosted AI service's stream (newline-delimited JSON), for a FakeServer standing
// in for it.
#pragma once

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "ai/hosted_client.hpp"
#include "fakes/fake_server.hpp"

namespace tavio::test::hosted {

inline constexpr const char* kPath = "/v1/ai/invoke";

inline std::string meta() { return R"({"type":"meta","model":"m-1","request_id":"r-1"})" "\n"; }
inline std::string delta(const std::string& text) {
    return nlohmann::json{{"type", "delta"}, {"text", text}}.dump() + "\n";
}
inline std::string end() { return R"({"type":"end","stop_reason":"end_turn"})" "\n"; }
inline std::string error(const std::string& code, const std::string& message) {
    return nlohmann::json{{"type", "error"}, {"code", code}, {"message", message}}.dump() + "\n";
}

// A streamed answer in these pieces (the chunk boundaries the client sees).
inline Scripted stream(std::vector<std::string> chunks) {
    return Scripted{.content_type = "application/x-ndjson", .chunks = std::move(chunks)};
}

// A refused call with the service's error body.
inline Scripted refused(int status, const std::string& code, const std::string& message) {
    return Scripted{.status = status,
                    .body = nlohmann::json{{"error", {{"code", code}, {"message", message}}}}.dump()};
}

// A token source for one signed-in account (the forced refresh answers the same).
inline ai::hosted_bedrock::TokenSource signed_in(std::string token = "access-token-1", std::string subject = "sub-1") {
    return [=](bool) {
        return ai::hosted_bedrock::HostedAuth{ai::hosted_bedrock::HostedAuth::Kind::Authorized, token, subject, false};
    };
}

}  // namespace tavio::test::hosted
