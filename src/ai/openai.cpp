/*
 * Sends two kinds of request to an OpenAI-style HTTP API and turns every outcome into a value or
 * one Failure kind. Both public calls build their request with request_for, which sets the
 * address, key, time limits and size cap, and pass it to call, which fetches, sorts the errors and
 * parses the body into a JSON object. Each then checks only the parts of that object it needs. No
 * state is kept between calls; the Client brings everything.
 */
#include "ai/openai.hpp"

#include <nlohmann/json.hpp>

#include "base/json_text.hpp"
#include "net/http.hpp"
#include "base/strict_json.hpp"

namespace tavio::ai::openai {
namespace {

// 8 << 20 is 8,388,608 bytes. The same constant caps the download and the JSON parser, so the two
// limits cannot drift apart.
constexpr std::size_t kMaxReplyBytes = 8u << 20;

net::Request request_for(const Client& client, std::string method, std::string_view path) {
    net::Request r;
    r.method = std::move(method);
    // The path must start with "/": a base ending in "/v1" and the path "/models" give
    // "/v1/models".
    r.url = client.base_url + std::string(path);
    r.headers.push_back({"Authorization", "Bearer " + client.api_key});
    r.headers.push_back({"Accept", "application/json"});
    r.connect_timeout = client.limits.connect_timeout;
    r.total_timeout = client.limits.total_timeout;
    r.max_body_bytes = kMaxReplyBytes;
    return r;
}

std::expected<nlohmann::json, Failure> call(const net::Request& request) {
    auto reply = net::fetch_ok(request);
    if (!reply) {
        switch (reply.error().kind) {
            case net::Error::Kind::Refused: return std::unexpected(Failure::Refused);
            case net::Error::Kind::Status: return std::unexpected(Failure::Status);
            default: return std::unexpected(Failure::Transport);
        }
    }
    strict_json::Limits limits;
    limits.max_bytes = kMaxReplyBytes;
    auto doc = strict_json::parse(reply->body, limits);
    // A top-level array or scalar fails too, so callers can use find on the result without
    // checking its type.
    if (!doc || !doc->is_object()) return std::unexpected(Failure::Unreadable);
    return std::move(*doc);
}

}  // namespace

Client make_client(std::string api_key) {
    // Trailing slashes are stripped because request_for appends paths that begin with one.
    std::string base = net::test_address("TAVIO_TEST_OPENAI_URL").value_or(std::string(kDefaultBaseUrl));
    while (!base.empty() && base.back() == '/') base.pop_back();
    return Client{std::move(api_key), std::move(base), ClientLimits{}};
}

std::expected<void, Failure> list_models(const Client& client) {
    auto doc = call(request_for(client, "GET", "/models"));
    if (!doc) return std::unexpected(doc.error());
    // A model list: {"object": "list", "data": [{"id": ...}, ...]}.
    const auto data = doc->find("data");
    if (data == doc->end() || !data->is_array()) return std::unexpected(Failure::Unreadable);
    // One entry without a string id fails the whole list, while an empty list passes.
    for (const auto& m : *data)
        if (!m.is_object() || !m.contains("id") || !m["id"].is_string()) return std::unexpected(Failure::Unreadable);
    return {};
}

std::expected<std::optional<std::string>, Failure> chat_completion(const Client& client, std::string_view model,
                                                                  const std::vector<Message>& messages) {
    nlohmann::ordered_json body;
    body["model"] = model;
    body["messages"] = nlohmann::ordered_json::array();
    for (const auto& m : messages) body["messages"].push_back({{"role", m.role}, {"content", m.content}});
    net::Request request = request_for(client, "POST", "/chat/completions");
    request.headers.push_back({"Content-Type", "application/json"});
    request.body = json_text::dump(body);
    auto doc = call(request);
    if (!doc) return std::unexpected(doc.error());
    const auto choices = doc->find("choices");
    if (choices == doc->end() || !choices->is_array()) return std::unexpected(Failure::Unreadable);
    // A missing "choices" is a failure, but an empty array is a valid answer without text: success
    // holding nullopt.
    if (choices->empty()) return std::optional<std::string>{};
    const auto& first = (*choices)[0];
    if (!first.is_object()) return std::unexpected(Failure::Unreadable);
    const auto message = first.find("message");
    // From here on, a missing message or a content that is not a string, such as null, counts as
    // no text and not as Unreadable.
    if (message == first.end() || !message->is_object()) return std::optional<std::string>{};
    const auto content = message->find("content");
    if (content == message->end() || !content->is_string()) return std::optional<std::string>{};
    return std::optional<std::string>(content->get<std::string>());
}

}  // namespace tavio::ai::openai
