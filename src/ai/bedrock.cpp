/*
 * Signs requests to the Bedrock Runtime with SigV4 and reduces the replies to text or a small
 * failure code. Each public call builds its request through signed_request, which settles endpoint
 * and credentials first, so an unusable client is refused before anything goes out. converse and
 * list_async_invokes wait for a whole reply, while converse_stream feeds the body piece by piece
 * to an event-stream decoder and hands on text as it is decoded. The Client is only read, so calls
 * share no changing state here.
 */
#include "ai/bedrock.hpp"

#include <chrono>

#include <nlohmann/json.hpp>

#include "base/json_text.hpp"
#include "net/eventstream.hpp"
#include "net/http.hpp"
#include "base/strict_json.hpp"

namespace tavio::ai::bedrock {
namespace {

// Caps both the reply net::fetch_ok may take in and the JSON parser's input in converse, so the
// two limits stay equal.
constexpr std::size_t kMaxReplyBytes = 16u << 20;
// A streamed answer is read to its end; the cap only stops a peer that never ends.
constexpr std::size_t kMaxStreamBytes = 64u << 20;

// Empty input is false, which is how is_valid_region refuses doubled dashes: "us--1" splits into
// "us", "" and "1".
bool lower_letters(std::string_view s) {
    if (s.empty()) return false;
    for (char c : s)
        if (c < 'a' || c > 'z') return false;
    return true;
}
// False for empty input too, so a region ending in a dash, such as "us-east-", has no valid last
// part.
bool digits(std::string_view s) {
    if (s.empty()) return false;
    for (char c : s)
        if (c < '0' || c > '9') return false;
    return true;
}

// The host (with its port) of an endpoint address of ours: "https://host[:port]".
std::string host_of(std::string_view endpoint) {
    auto rest = endpoint.substr(endpoint.find("://") + 3);
    return std::string(rest.substr(0, rest.find('/')));
}

// Fixed keys win outright. Without them the chain runs again at every request, reading the
// client's own environment when one is set and the process environment otherwise.
std::optional<net::sigv4::Credentials> credentials_for(const Client& client) {
    if (client.credentials) return client.credentials;
    return aws::default_chain(client.env ? client.env : aws::process_env());
}

// The signed request, or nullopt when nothing may be sent.
std::optional<net::Request> signed_request(const Client& client, std::string method, std::string path,
                                           std::string body) {
    // An empty endpoint is make_client's mark for an unusable region. Testing it first also keeps
    // host_of from being given an empty address.
    if (client.endpoint.empty()) return std::nullopt;
    auto creds = credentials_for(client);
    if (!creds) return std::nullopt;
    net::sigv4::Input in;
    in.method = method;
    in.host = host_of(client.endpoint);
    in.path = path;
    // The signature covers this header, so the same value must be sent below under the same
    // condition. Changing one without the other makes the service reject the signature.
    if (!body.empty()) in.headers.emplace_back("content-type", "application/json");
    in.payload = body;
    in.region = client.region;
    in.service = std::string(kSigningService);
    in.now = std::chrono::system_clock::now();
    const net::sigv4::Signed s = net::sigv4::sign(*creds, in);

    // The request repeats what was signed: the same method, path, body and host. Method and body
    // are moved only now, after signing has finished with them.
    net::Request r;
    r.method = std::move(method);
    r.url = client.endpoint + path;
    r.headers.push_back({"X-Amz-Date", s.amz_date});
    r.headers.push_back({"Authorization", s.authorization});
    // Temporary credentials carry a session token that the service needs beside the signature;
    // long-lived keys have none, and the header is then left out.
    if (creds->session_token) r.headers.push_back({"X-Amz-Security-Token", *creds->session_token});
    if (!body.empty()) r.headers.push_back({"Content-Type", "application/json"});
    r.headers.push_back({"Accept", "application/json"});
    r.body = std::move(body);
    r.connect_timeout = client.limits.connect_timeout;
    r.total_timeout = client.limits.total_timeout;
    r.max_body_bytes = kMaxReplyBytes;
    return r;
}

// Only the model name is encoded. The action is appended as it stands, and both callers pass a
// literal.
std::string model_path(std::string_view model, std::string_view action) {
    return "/model/" + net::sigv4::uri_encode(model) + "/" + std::string(action);
}

// Gives {"messages": [...], "system": [{"text": "..."}]}. A null messages pointer becomes an empty
// array, and the borrowed array is copied, so it need only live until this returns.
std::string converse_body(const ConverseInput& input) {
    nlohmann::ordered_json body;
    body["messages"] = input.messages ? *input.messages : nlohmann::ordered_json::array();
    body["system"] = nlohmann::ordered_json::array({{{"text", input.system_prompt}}});
    return json_text::dump(body);
}

// Every kind other than Refused and Status counts as Transport, including a kind added to
// net::Error later.
Failure failure_of(const net::Error& e) {
    switch (e.kind) {
        case net::Error::Kind::Refused: return Failure::Refused;
        case net::Error::Kind::Status: return Failure::Status;
        default: return Failure::Transport;
    }
}

}  // namespace

bool is_valid_region(std::string_view region) {
    // ^[a-z]{2}(-[a-z]+)+-[0-9]+$
    std::vector<std::string_view> parts;
    // Splits at each dash and keeps empty parts, so that the checks below can refuse them.
    // "us-gov-west-1" gives "us", "gov", "west", "1".
    std::size_t start = 0;
    while (true) {
        const std::size_t dash = region.find('-', start);
        parts.push_back(region.substr(start, dash == std::string_view::npos ? std::string_view::npos : dash - start));
        if (dash == std::string_view::npos) break;
        start = dash + 1;
    }
    // Country, at least one word and a number: "us-1" has two parts and fails here, as does an
    // empty string with its single empty part.
    if (parts.size() < 3) return false;
    if (parts.front().size() != 2 || !lower_letters(parts.front())) return false;
    if (!digits(parts.back())) return false;
    for (std::size_t i = 1; i + 1 < parts.size(); ++i)
        if (!lower_letters(parts[i])) return false;
    return true;
}

std::shared_ptr<const Client> make_client(std::string region, std::optional<net::sigv4::Credentials> credentials,
                                          std::string provider_name) {
    auto c = std::make_shared<Client>();
    if (is_valid_region(region)) {
        // The region goes into a host name, so this runs only once it has passed the check.
        // Trailing slashes are then cut because every request path begins with one.
        c->endpoint = net::test_address("TAVIO_TEST_BEDROCK_URL")
                          .value_or("https://bedrock-runtime." + region + ".amazonaws.com");
        while (!c->endpoint.empty() && c->endpoint.back() == '/') c->endpoint.pop_back();
    }
    c->region = std::move(region);
    c->credentials = std::move(credentials);
    c->provider_name = std::move(provider_name);
    return c;
}

std::expected<std::optional<std::string>, Failure> converse(const Client& client, std::string_view model,
                                                            const ConverseInput& input) {
    // Nothing is sent when this is empty, so Refused tells the caller that the region or the
    // credentials are at fault, not the service.
    auto request = signed_request(client, "POST", model_path(model, "converse"), converse_body(input));
    if (!request) return std::unexpected(Failure::Refused);
    auto reply = net::fetch_ok(*request);
    if (!reply) return std::unexpected(failure_of(reply.error()));
    strict_json::Limits limits;
    limits.max_bytes = kMaxReplyBytes;
    auto doc = strict_json::parse(reply->body, limits);
    if (!doc || !doc->is_object()) return std::unexpected(Failure::Unreadable);
    // {"output": {"message": {"role": "assistant", "content": [{"text": "..."}, ...]}}, ...}
    const auto output = doc->find("output");
    // From here on the reply is valid JSON, so a missing or differently shaped part is a success
    // without text, not Unreadable. A first block of {"toolUse": {}} ends the same way, even if a
    // text block follows it.
    if (output == doc->end() || !output->is_object()) return std::optional<std::string>{};
    const auto message = output->find("message");
    if (message == output->end() || !message->is_object()) return std::optional<std::string>{};
    const auto content = message->find("content");
    if (content == message->end() || !content->is_array() || content->empty()) return std::optional<std::string>{};
    const auto& first = (*content)[0];
    if (!first.is_object()) return std::optional<std::string>{};
    const auto text = first.find("text");
    if (text == first.end() || !text->is_string()) return std::optional<std::string>{};
    return std::optional<std::string>(text->get<std::string>());
}

std::expected<void, StreamFailure> converse_stream(const Client& client, std::string_view model,
                                                   const ConverseInput& input,
                                                   const std::function<void(std::string_view)>& on_text) {
    auto request = signed_request(client, "POST", model_path(model, "converse-stream"), converse_body(input));
    if (!request) return std::unexpected(StreamFailure::NotStarted);
    // Replaces the 16 MiB cap set by signed_request with 64 MiB, since event framing adds to the
    // size of the text.
    request->max_body_bytes = kMaxStreamBytes;
    request->headers.push_back({"Accept", "application/vnd.amazon.eventstream"});

    // Lives outside the handler because a message may be split over several pieces of the body;
    // the decoder keeps the unfinished part between calls.
    net::eventstream::Decoder decoder;
    bool started = false;
    bool broken = false;
    net::Handlers handlers;
    handlers.on_head = [&](const net::ResponseHead& head) {
        started = head.status == 200;
        return started;
    };
    handlers.on_body = [&](std::string_view piece) {
        auto fed = decoder.feed(piece, [&](net::eventstream::Message&& m) {
            const auto type = m.text(":message-type");
            if (type != "event") {  // "exception", "error", or no type at all
                broken = true;
                return false;
            }
            if (m.text(":event-type") != "contentBlockDelta") return true;
            strict_json::Limits limits;
            limits.max_bytes = net::eventstream::kMaxMessageBytes;
            auto doc = strict_json::parse(m.payload, limits);
            if (!doc || !doc->is_object()) {
                broken = true;
                return false;
            }
            const auto delta = doc->find("delta");
            if (delta == doc->end() || !delta->is_object()) return true;
            const auto text = delta->find("text");
            if (text == delta->end()) return true;  // a delta without text (tool use, reasoning)
            if (!text->is_string()) {
                broken = true;
                return false;
            }
            // The text is a view into doc, which is gone when this handler returns, so a receiver
            // that keeps it must copy it.
            on_text(text->get_ref<const std::string&>());
            return true;
        });
        if (!fed) broken = true;
        return !broken;
    };
    auto result = net::send(*request, handlers);
    // Tested before the other conditions: after a 403 the stream never began, and the caller must
    // be able to tell that from one that broke after text may have been delivered.
    if (!started) return std::unexpected(StreamFailure::NotStarted);
    // A connection can close cleanly in the middle of a message, which only the decoder's boundary
    // check reveals. Text already passed to on_text is not taken back.
    if (!result || broken || !decoder.at_boundary()) return std::unexpected(StreamFailure::Interrupted);
    return {};
}

// The empty body means that no content type is signed or sent. The reply's content is ignored;
// getting a successful one is the whole result.
std::expected<void, Failure> list_async_invokes(const Client& client) {
    auto request = signed_request(client, "GET", "/async-invoke", "");
    if (!request) return std::unexpected(Failure::Refused);
    auto reply = net::fetch_ok(*request);
    if (!reply) return std::unexpected(failure_of(reply.error()));
    return {};
}

}  // namespace tavio::ai::bedrock
