// A stand-in for Amazon Bedrock Runtime on a FakeServer. It recomputes each request's SigV4
// signature with the test key and answers 403 (the service's body) when it does not match;
// otherwise Converse JSON, ConverseStream event-stream frames and the ListAsyncInvokes listing.
#pragma once

#include <ctime>
#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "ai/bedrock.hpp"
#include "fakes/fake_server.hpp"
#include "net/eventstream.hpp"
#include "net/sigv4.hpp"

namespace tavio::test::bedrock {

// Both sides use this key pair by default: the client signs with it and the server recomputes the
// signature from it. Handing a client another id or secret is how a test gets the 403 answer.
inline constexpr const char* kKeyId = "AKIDEXAMPLE";
inline constexpr const char* kSecret = "wJalrXUtnFEMI/K7MDENG+bPxRfiCYEXAMPLEKEY";
inline constexpr const char* kRegion = "ca-central-1";
// The model is part of the path, so a client asking for another model does not match these routes.
inline const std::string kConversePath = "/model/us.anthropic.claude-sonnet-4-6/converse";
inline const std::string kStreamPath = "/model/us.anthropic.claude-sonnet-4-6/converse-stream";
inline constexpr const char* kListPath = "/async-invoke";

// Why the signature of `r` does not hold for the key, or "" when it does.
inline std::string signature_problem(const Recorded& r, const std::string& key_id = kKeyId,
                                     const std::string& secret = kSecret) {
    const auto auth = r.header("Authorization");
    const auto date = r.header("X-Amz-Date");
    if (!auth || !date) return "unsigned";
    // AWS4-HMAC-SHA256 Credential=ID/DATE/REGION/SERVICE/aws4_request, SignedHeaders=a;b, Signature=hex
    auto field = [&](const std::string& name) -> std::string {
        const auto at = auth->find(name + "=");
        if (at == std::string::npos) return {};
        const auto start = at + name.size() + 1;
        const auto end = auth->find(',', start);
        return auth->substr(start, end == std::string::npos ? std::string::npos : end - start);
    };
    const std::string credential = field("Credential");
    std::vector<std::string> scope;
    // Splits at each slash. The last piece ends at the text's size, which moves s one past it and
    // stops the loop, so "a/b" gives two pieces and an empty text gives one empty piece.
    for (std::size_t s = 0, e; s <= credential.size(); s = e + 1) {
        e = std::min(credential.find('/', s), credential.size());
        scope.push_back(credential.substr(s, e - s));
    }
    if (scope.size() != 5 || scope[0] != key_id) return "unknown access key";
    // Zeroed first, because strptime fills in only the fields its format names.
    std::tm tm{};
    if (!strptime(date->c_str(), "%Y%m%dT%H%M%SZ", &tm)) return "bad date";
    net::sigv4::Input in;
    in.method = r.method;
    in.host = r.header("Host").value_or("");
    const auto q = r.target.find('?');
    // Without a question mark q is npos, and substr then returns the whole target as the path.
    in.path = r.target.substr(0, q);
    in.query = q == std::string::npos ? "" : r.target.substr(q + 1);
    net::sigv4::Credentials creds{key_id, secret, r.header("X-Amz-Security-Token")};
    const std::string signed_headers = field("SignedHeaders");
    for (std::size_t s = 0, e; s <= signed_headers.size(); s = e + 1) {
        e = std::min(signed_headers.find(';', s), signed_headers.size());
        const std::string name = signed_headers.substr(s, e - s);
        // The signer gets these three through the host, the time and the session token of its
        // input, so they must not be listed a second time. Every other header the client says it
        // signed is taken with the value that arrived; a missing one counts as empty and breaks
        // the signature.
        if (name == "host" || name == "x-amz-date" || name == "x-amz-security-token") continue;
        in.headers.emplace_back(name, r.header(name).value_or(""));
    }
    in.payload = r.body;
    // Region and service are taken from the request's own scope, so a client set to any region can
    // pass. The date in the scope has no check of its own: the expected header is built from
    // X-Amz-Date, and a different day there shows up as a signature mismatch.
    in.region = scope[2];
    in.service = scope[3];
    // The header's time is UTC, hence timegm, which does not apply the local time zone.
    in.now = std::chrono::system_clock::from_time_t(timegm(&tm));
    const auto expected = net::sigv4::sign(creds, in);
    if (expected.amz_date != *date) return "date mismatch";
    if (expected.authorization != *auth) return "signature mismatch";
    return {};
}

// The one refusal for every signature problem. The reason found by signature_problem is not sent,
// so a test that needs it has to call that function itself.
inline Scripted forbidden() {
    return Scripted{.status = 403,
                    .body = R"({"message":"The request signature we calculated does not match the signature you provided."})"};
}

// The content is the list of blocks of the assistant's message, passed in whole so that a test can
// send several blocks or an unusual one.
inline std::string converse_body(const nlohmann::json& content) {
    return nlohmann::json{{"output", {{"message", {{"role", "assistant"}, {"content", content}}}}},
                          {"stopReason", "end_turn"},
                          {"usage", {{"inputTokens", 10}, {"outputTokens", 3}, {"totalTokens", 13}}},
                          {"metrics", {{"latencyMs", 120}}}}
        .dump();
}

// Builds one binary frame. The kind of event travels in the frame's headers and not in the JSON,
// so a reader has to look at both.
inline std::string event(const std::string& type, const nlohmann::json& payload) {
    net::eventstream::Message m;
    m.headers = {{":event-type", type}, {":content-type", std::string("application/json")},
                 {":message-type", std::string("event")}};
    m.payload = payload.dump();
    return net::eventstream::encode(m);
}
inline std::string delta(const std::string& text) {
    // The "p" member stands beside the delta and is not part of the answer's text, so a reader
    // must pass over it.
    return event("contentBlockDelta", {{"contentBlockIndex", 0}, {"delta", {{"text", text}}}, {"p", "abcd"}});
}
inline std::string exception(const std::string& type, const std::string& message) {
    net::eventstream::Message m;
    // An exception is marked by its own message type and names its kind in another header than an
    // event does. Being an ordinary frame, it can be appended after some deltas to make a stream
    // fail halfway.
    m.headers = {{":exception-type", type}, {":content-type", std::string("application/json")},
                 {":message-type", std::string("exception")}};
    m.payload = nlohmann::json{{"message", message}}.dump();
    return net::eventstream::encode(m);
}
// A whole answer streamed: start, the deltas, stop and metadata.
inline std::string stream_of(const std::vector<std::string>& pieces) {
    // Frames are joined without a separator, since each one carries its own length.
    std::string out = event("messageStart", {{"role", "assistant"}, {"p", "ab"}});
    for (const auto& p : pieces) out += delta(p);
    out += event("contentBlockStop", {{"contentBlockIndex", 0}});
    out += event("messageStop", {{"stopReason", "end_turn"}});
    out += event("metadata", {{"usage", {{"inputTokens", 5}, {"outputTokens", 2}}}, {"metrics", {{"latencyMs", 9}}}});
    return out;
}

// Signed requests only: the answer of `answer` for a request whose signature holds.
inline std::function<Scripted(const Recorded&)> checked(Scripted answer) {
    // The answer is captured by value because the handler lives on in the server after this call.
    // The signature is checked against the default key pair, whatever key the client was given.
    return [answer](const Recorded& r) { return signature_problem(r).empty() ? answer : forbidden(); };
}

inline void serve(FakeServer& peer, const std::string& converse_text = "Hello from Bedrock",
                  const std::vector<std::string>& stream_pieces = {"Hel", "lo"}) {
    peer.on("GET", kListPath, checked(Scripted{.body = R"({"asyncInvokeSummaries":[]})"}));
    // The braces build a list with a single text block.
    peer.on("POST", kConversePath, checked(Scripted{.body = converse_body({{{"text", converse_text}}})}));
    peer.on("POST", kStreamPath,
                    checked(Scripted{.content_type = "application/vnd.amazon.eventstream",
                                     .chunks = {stream_of(stream_pieces)}}));
}

inline std::shared_ptr<ai::bedrock::Client> client_for(const FakeServer& peer, std::string key_id = kKeyId,
                                                        std::string secret = kSecret) {
    auto c = std::make_shared<ai::bedrock::Client>();
    c->region = kRegion;
    // There is no session token, as with a long-lived key.
    c->credentials = net::sigv4::Credentials{std::move(key_id), std::move(secret), std::nullopt};
    c->provider_name = "tavio-user";
    // Requests go to the local server instead of the real service, so the server must still be
    // running whenever the client is used.
    c->endpoint = peer.url();
    return c;
}

}  // namespace tavio::test::bedrock
