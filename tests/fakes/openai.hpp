// A stand-in for the OpenAI API on a FakeServer: the model list and chat completions, answered
// only for the one key it was given (anything else gets the service's 401 body).
#pragma once

#include <string>

#include <nlohmann/json.hpp>

#include "ai/openai.hpp"
#include "fakes/fake_server.hpp"

namespace tavio::test::openai {

inline constexpr const char* kModelsPath = "/v1/models";
inline constexpr const char* kChatPath = "/v1/chat/completions";

inline std::string models_body() {
    return R"({"object":"list","data":[{"id":"gpt-4o","object":"model","created":1715367049,"owned_by":"system"}]})";
}

inline std::string chat_body(const nlohmann::json& content) {
    nlohmann::json body = {{"id", "chatcmpl-1"},
                           {"object", "chat.completion"},
                           {"model", "gpt-4o-2024-08-06"},
                           {"choices",
                            {{{"index", 0},
                              {"message", {{"role", "assistant"}, {"content", content}}},
                              {"finish_reason", "stop"}}}}};
    return body.dump();
}

inline Scripted refused() {
    return Scripted{.status = 401,
                    .body = R"({"error":{"message":"Incorrect API key provided: sk-wr***ng.","type":"invalid_request_error","param":null,"code":"invalid_api_key"}})"};
}

// Serves both paths for `key`; the chat answers `content`.
inline void serve(FakeServer& peer, const std::string& key, const std::string& content = "Hello from OpenAI") {
    auto authorised = [key](const Recorded& r) { return r.header("Authorization") == "Bearer " + key; };
    peer.on("GET", kModelsPath, [=](const Recorded& r) {
        return authorised(r) ? Scripted{.body = models_body()} : refused();
    });
    peer.on("POST", kChatPath, [=](const Recorded& r) {
        return authorised(r) ? Scripted{.body = chat_body(content)} : refused();
    });
}

inline ai::openai::Client client_for(const FakeServer& peer, const std::string& key) {
    return ai::openai::Client{key, peer.url() + "/v1", {}};
}

}  // namespace tavio::test::openai
