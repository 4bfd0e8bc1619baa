/*
 * Reads a model's answer into a headline, a body and a tone, or into a refusal that says what was
 * wrong and where. parse_reply is the whole path: it cuts the JSON out, hands it to read_payload,
 * wraps a refusal as an ai_service error and settles the tone. read_payload parses under size and
 * depth limits first and checks the shape afterwards; shape faults carry no parser position, so
 * at_end places them at the end of the text. Nothing is kept between calls.
 */
#include "ai/written_reply.hpp"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "ai/answer_json.hpp"
#include "base/json_text.hpp"
#include "base/strict_json.hpp"
#include "base/text.hpp"

namespace tavio::ai::written_reply {

namespace {

// A reply is a few sentences; anything near this size is not one.
constexpr std::size_t kMaxReplyBytes = 1u << 20;
constexpr std::size_t kMaxDepth = 32;

// The place of the last character of `text` (line and column from 1, columns in bytes): where a
// reader that has consumed the whole value reports a fault found only at its end.
std::string at_end(std::string_view text) {
    std::size_t line = 1, column = 0;
    for (char c : text) {
        if (c == '\n') {
            ++line;
            column = 0;
        } else {
            ++column;
        }
    }
    return fmt::format(" at line {} column {}", line, column);
}

std::string expected_text(const nlohmann::json& v, std::string_view text) {
    return json_text::invalid_type(v, "a string") + at_end(text);
}

}  // namespace

std::expected<Payload, std::string> read_payload(std::string_view json_text) {
    strict_json::Limits limits;
    limits.max_bytes = kMaxReplyBytes;
    limits.max_depth = kMaxDepth;
    auto parsed = strict_json::parse(json_text, limits);
    if (!parsed) {
        const auto& e = parsed.error();
        const auto place = fmt::format(" at line {} column {}", e.line, e.column);
        // Two faults get their own wording with the place added here; for the others the parser's
        // own text is passed on unchanged.
        switch (e.fault) {
            case strict_json::Fault::DuplicateKey: return std::unexpected(fmt::format("duplicate field `{}`{}", text::echo(e.key), place));
            case strict_json::Fault::TrailingText: return std::unexpected("trailing characters" + place);
            default: return std::unexpected(e.text());
        }
    }
    const nlohmann::json& v = *parsed;
    Payload out;
    if (v.is_array()) {
        // The length is checked before the items, so [1] is refused for its length and not for
        // holding a number.
        if (v.size() < 2 || v.size() > 3)
            return std::unexpected(fmt::format("invalid length {}, expected an array of 2 or 3 texts{}", v.size(), at_end(json_text)));
        for (const auto& item : v)
            if (!item.is_string()) return std::unexpected(expected_text(item, json_text));
        out.headline = v[0].get<std::string>();
        out.body = v[1].get<std::string>();
        if (v.size() == 3) out.tone = v[2].get<std::string>();
        return out;
    }
    if (!v.is_object())
        return std::unexpected(json_text::invalid_type(v, "an object with headline, body and tone") + at_end(json_text));
    // Types are checked before presence, so {"headline": 1} is refused for the number and not for
    // the missing body.
    for (const char* key : {"headline", "body", "tone"}) {
        const auto it = v.find(key);
        if (it != v.end() && !it->is_string()) return std::unexpected(expected_text(*it, json_text));
    }
    // This must come before the reads below: operator[] on a const json object requires the key to
    // exist.
    for (const char* key : {"headline", "body"})
        if (!v.contains(key)) return std::unexpected(fmt::format("missing field `{}`{}", key, at_end(json_text)));
    out.headline = v["headline"].get<std::string>();
    out.body = v["body"].get<std::string>();
    if (const auto it = v.find("tone"); it != v.end()) out.tone = it->get<std::string>();
    return out;
}

std::string_view default_tone() { return "calm"; }

std::string kept_tone(const std::optional<std::string>& tone) {
    if (tone && (*tone == "calm" || *tone == "caution" || *tone == "positive")) return *tone;
    return std::string(default_tone());
}

Result<Payload> parse_reply(std::string_view reply) {
    auto payload = read_payload(ai::extract_json(reply));
    if (!payload) return fail(AppError::ai_service("Failed to parse the AI response: " + payload.error(), true));
    // An unknown tone is replaced rather than refused, so a usable headline and body are not lost
    // over it, and the tone is set even when the key was absent.
    payload->tone = kept_tone(payload->tone);
    return std::move(*payload);
}

std::string_view language_name(std::string_view locale) { return locale == "fr" ? "French" : "English"; }

}  // namespace tavio::ai::written_reply
