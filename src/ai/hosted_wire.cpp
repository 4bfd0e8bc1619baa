/*
 * Translates between AI requests and the hosted service's JSON, and cuts the streamed reply into
 * lines. wire_body builds the POST body. On the way back LineFramer buffers pieces until a line
 * feed completes a line, and parse_frame turns that line into a typed frame, or into nothing when
 * a required member is absent or of the wrong type. parse_error_body applies the same member
 * checks to the body of a rejected call.
 */
#include "ai/hosted_wire.hpp"

#include <array>
#include <random>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "base/json_text.hpp"
#include "net/codec.hpp"
#include "base/strict_json.hpp"

namespace tavio::ai::hosted_bedrock {
namespace {

using backend::AiRequest;
using backend::Role;

// A member that must be a string: absent gives nullopt through `missing`, another type fails.
enum class Read { Ok, Missing, WrongType };
// `out` is written only on Ok, so a caller that accepts Missing keeps its empty default.
Read string_member(const nlohmann::json& obj, const char* key, std::string& out) {
    const auto it = obj.find(key);
    if (it == obj.end()) return Read::Missing;
    if (!it->is_string()) return Read::WrongType;
    out = it->get<std::string>();
    return Read::Ok;
}

std::optional<nlohmann::json> read_object(std::string_view text) {
    strict_json::Limits limits;
    // One above the framer's limit, so a line the framer let through fits. Error bodies are held
    // to the same size.
    limits.max_bytes = kMaxLineBuffer + 1;
    auto doc = strict_json::parse(text, limits);
    if (!doc || !doc->is_object()) return std::nullopt;
    return std::move(*doc);
}

}  // namespace

std::string new_client_request_id() {
    std::array<unsigned char, 16> b{};
    if (!net::random_bytes(b.data(), b.size())) {
        // No system source answered: fall back to the standard engine, which is enough for an
        // identifier that only needs to be unique.
        std::random_device rd;
        for (auto& x : b) x = static_cast<unsigned char>(rd());
    }
    // Sets version 4 in byte 6 and the variant bits in byte 8, as a random UUID requires: 0xAB in
    // byte 6 becomes 0x4B, 0xFF in byte 8 becomes 0xBF.
    b[6] = static_cast<unsigned char>((b[6] & 0x0F) | 0x40);
    b[8] = static_cast<unsigned char>((b[8] & 0x3F) | 0x80);
    const std::string hex = net::hex_lower(std::string_view(reinterpret_cast<const char*>(b.data()), b.size()));
    return fmt::format("{}-{}-{}-{}-{}", hex.substr(0, 8), hex.substr(8, 4), hex.substr(12, 4), hex.substr(16, 4),
                       hex.substr(20, 12));
}

std::string wire_body(const AiRequest& request) {
    const auto with_attachment = request.attachment ? backend::last_user_turn(request) : std::nullopt;
    // ordered_json writes members in insertion order, where plain json would sort them by key.
    nlohmann::ordered_json messages = nlohmann::ordered_json::array();
    for (std::size_t i = 0; i < request.messages.size(); ++i) {
        const auto& turn = request.messages[i];
        nlohmann::ordered_json content = nlohmann::ordered_json::array();
        content.push_back({{"type", "text"}, {"text", turn.text}});
        // An empty optional equals no index, so without an attachment no turn gets this part; with
        // one, only the turn chosen by last_user_turn can.
        if (with_attachment == i) {
            const auto& a = *request.attachment;
            content.push_back({{"type", a.kind.image ? "image" : "document"},
                               {"format", a.kind.format_name()},
                               {"data_base64", net::base64_encode(a.bytes)}});
        }
        messages.push_back({{"role", turn.role == Role::User ? "user" : "assistant"}, {"content", std::move(content)}});
    }
    nlohmann::ordered_json body;
    body["operation"] = backend::operation_name(request.operation);
    body["system"] = request.system_prompt;
    body["messages"] = std::move(messages);
    // Made anew for each body, so two attempts at the same request carry different ids.
    body["client_request_id"] = new_client_request_id();
    return json_text::dump(body);
}

std::optional<WireFrame> parse_frame(std::string_view line) {
    auto obj = read_object(line);
    if (!obj) return std::nullopt;
    std::string type;
    if (string_member(*obj, "type", type) != Read::Ok) return std::nullopt;
    if (type == "meta") return MetaFrame{};
    if (type == "delta") {
        DeltaFrame f;
        if (string_member(*obj, "text", f.text) != Read::Ok) return std::nullopt;
        return f;
    }
    if (type == "end") {
        // The value is not used, but an end frame without a textual stop_reason is unreadable.
        std::string reason;
        if (string_member(*obj, "stop_reason", reason) != Read::Ok) return std::nullopt;
        return EndFrame{};
    }
    if (type == "error") {
        // An error without a code names nothing to act on: unreadable, like a missing code.
        ErrorFrame f;
        if (string_member(*obj, "code", f.code) != Read::Ok || f.code.empty()) return std::nullopt;
        // A missing message is accepted and stays empty; one of another type makes the frame
        // unreadable.
        if (string_member(*obj, "message", f.message) == Read::WrongType) return std::nullopt;
        return f;
    }
    // An unknown type is treated like malformed JSON, which makes StreamReader end the attempt.
    return std::nullopt;
}

std::optional<WireError> parse_error_body(std::string_view body) {
    auto obj = read_object(body);
    if (!obj) return std::nullopt;
    const auto error = obj->find("error");
    if (error == obj->end() || !error->is_object()) return std::nullopt;
    WireError out;
    if (string_member(*error, "code", out.code) != Read::Ok || out.code.empty()) return std::nullopt;
    if (string_member(*error, "message", out.message) == Read::WrongType) return std::nullopt;
    return out;
}

std::string_view code_for_status(int status) {
    switch (status) {
        case 400: return "validation";
        case 401: return "unauthorized";
        case 413: return "payload_too_large";
        case 415: return "unsupported_encoding";
        case 429: return "quota_exhausted";
        default: return "hosted_unavailable";
    }
}

LineFramer::Fed LineFramer::append(std::string_view piece) {
    // Lines already handed out are erased here in one go, so next_line only has to move consumed_
    // forward.
    if (consumed_ > 0) {
        buffer_.erase(0, consumed_);
        consumed_ = 0;
    }
    buffer_.append(piece);
    return buffer_.size() > kMaxLineBuffer ? Fed::Oversized : Fed::Ok;
}

std::optional<std::string> LineFramer::next_line() {
    while (true) {
        // With "a\n\nb" buffered, the first call returns "a" and sets consumed_ to 2. The second
        // skips the empty line, moves to 3, finds no line feed and returns nullopt, leaving "b"
        // for the next append to complete.
        const std::size_t lf = buffer_.find('\n', consumed_);
        if (lf == std::string::npos) return std::nullopt;
        std::string line = buffer_.substr(consumed_, lf - consumed_);
        consumed_ = lf + 1;
        if (!line.empty()) return line;
    }
}

}  // namespace tavio::ai::hosted_bedrock
