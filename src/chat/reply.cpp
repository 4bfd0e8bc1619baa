/*
 * Handles a chat reply as it streams in and once it is complete. stream_chat_response sends the
 * request, emits a payload for each piece and returns the full reply; parse_tool_call looks in
 * such text for a call, while remove_tool_fences and bounded_answer shape it for keeping. Both
 * fence functions search through find, whose results are byte offsets into the text it was given.
 */
#include "chat/reply.hpp"

// Must stand before the include: pcre2.h maps generic names such as pcre2_compile to the 8-bit
// library by this width.
#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include "ai/backend.hpp"
#include "app.hpp"
#include "base/json_text.hpp"
#include "base/log.hpp"
#include "base/strict_json.hpp"
#include "base/text.hpp"

TAVIO_LOG_TARGET("tavio_lib::ai::chat");

namespace tavio::chat {

namespace {

// The lazy group ends at the first three backticks after the opening line, even ones inside a JSON
// string; the text is then cut mid-string and fails to parse.
constexpr std::string_view kToolCallPattern = "```tool_call\\s*\\n([\\s\\S]*?)```";
// The same fence without a group, since removal needs only the outer offsets. Keep it in step with
// kToolCallPattern, or a block read as a call could stay in the answer.
constexpr std::string_view kFencePattern = "```tool_call\\s*\\n[\\s\\S]*?```";

struct CodeDeleter {
    void operator()(pcre2_code* c) const { pcre2_code_free(c); }
};
struct MatchDeleter {
    void operator()(pcre2_match_data* m) const { pcre2_match_data_free(m); }
};
using Code = std::unique_ptr<pcre2_code, CodeDeleter>;
using MatchData = std::unique_ptr<pcre2_match_data, MatchDeleter>;

// UTF mode, \s as Unicode white space; a subject that is not valid UTF-8 is still searched.
Code compile(std::string_view pattern) {
    int error = 0;
    PCRE2_SIZE offset = 0;
    pcre2_code* code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(),
                                     PCRE2_UTF | PCRE2_UCP | PCRE2_MATCH_INVALID_UTF, &error, &offset, nullptr);
    // A pattern that fails to compile gives a null Code, which find treats as no match.
    return Code(code);
}

// Compiled once, shared by every turn (matching with a compiled pattern is thread-safe).
const pcre2_code* tool_call_pattern() {
    static const Code code = compile(kToolCallPattern);
    return code.get();
}

// The [start, end) of the whole match and of group 1 (when the pattern has one), from `from`.
struct Found {
    std::size_t start = 0, end = 0, inner_start = 0, inner_end = 0;
};

std::optional<Found> find(const pcre2_code* code, std::string_view subject, std::size_t from) {
    if (!code) return std::nullopt;
    MatchData md(pcre2_match_data_create_from_pattern(code, nullptr));
    if (!md) return std::nullopt;
    const int rc = pcre2_match(code, reinterpret_cast<PCRE2_SPTR>(subject.data()), subject.size(), from, 0, md.get(),
                               nullptr);
    // pcre2_match returns the highest matched group number plus one: 1 for the whole match alone,
    // 2 with group 1 set. Negative values cover both no match and errors.
    if (rc <= 0) return std::nullopt;
    const PCRE2_SIZE* ov = pcre2_get_ovector_pointer(md.get());
    Found f{ov[0], ov[1], 0, 0};
    if (rc >= 2 && ov[2] != PCRE2_UNSET) {
        f.inner_start = ov[2];
        f.inner_end = ov[3];
    }
    return f;
}

}  // namespace

std::string chunk_payload(std::string_view chunk, bool done) {
    nlohmann::ordered_json j{{"chunk", std::string(chunk)}, {"done", done}};
    return json_text::dump(j);
}

std::optional<ToolCallRequest> parse_tool_call(std::string_view reply) {
    const auto found = find(tool_call_pattern(), reply, 0);
    if (!found) return std::nullopt;
    const std::string_view inner =
        text::trim_white_space(reply.substr(found->inner_start, found->inner_end - found->inner_start));
    strict_json::Limits limits;
    // `tool` and `params` at most once; any other repetition keeps the later value.
    limits.allow_duplicate = [](std::span<const strict_json::PathStep> path, std::string_view key) {
        // An empty path is the top level, so a `tool` key repeated deeper inside `params` is still
        // allowed.
        return !(path.empty() && (key == "tool" || key == "params"));
    };
    auto parsed = strict_json::parse(inner, limits);
    if (!parsed) return std::nullopt;
    const nlohmann::json& v = *parsed;
    if (v.is_object()) {
        const auto tool = v.find("tool");
        const auto params = v.find("params");
        if (tool == v.end() || params == v.end() || !tool->is_string()) return std::nullopt;
        return ToolCallRequest{tool->get<std::string>(), *params};
    }
    // The array form, such as ["query_expenses", {"limit": 5}].
    if (v.is_array() && v.size() == 2 && v[0].is_string()) return ToolCallRequest{v[0].get<std::string>(), v[1]};
    return std::nullopt;
}

std::string remove_tool_fences(std::string_view reply) {
    const Code code = compile(kFencePattern);
    std::string out;
    std::size_t at = 0;
    while (at <= reply.size()) {
        const auto found = find(code.get(), reply, at);
        // An empty match would leave `at` where it was and repeat forever.
        if (!found || found->end == found->start) break;
        out.append(reply.substr(at, found->start - at));
        at = found->end;
    }
    if (at < reply.size()) out.append(reply.substr(at));
    return std::string(text::trim_white_space(out));
}

Result<std::string> stream_chat_response(App& app, const ai::hosted_bedrock::HostedAccess& hosted,
                                         std::string system_prompt, std::vector<ai::backend::AiTurn> turns,
                                         std::optional<ai::backend::AiAttachment> attachment,
                                         std::shared_ptr<const ai::AiProvider> provider) {
    LOG_INFO("Sending chat message to AI ({} turns, attachment={})", turns.size(), attachment.has_value());
    ai::backend::AiRequest request;
    request.operation = ai::backend::AiOperation::Chat;
    request.system_prompt = std::move(system_prompt);
    request.messages = std::move(turns);
    request.attachment = std::move(attachment);
    const ai::backend::DeltaReceiver on_delta = [&app](std::string_view piece) {
        app.emit_text(kChunkEvent, chunk_payload(piece, false));
    };
    auto reply = TRY(ai::backend::invoke(hosted, std::move(request), std::move(provider), on_delta));
    app.emit_text(kChunkEvent, chunk_payload("", true));
    LOG_INFO("Chat response complete ({} chars)", text::count_scalars(reply));
    return reply;
}

std::string bounded_answer(std::string reply) {
    if (reply.size() <= kMaxStoredAnswerBytes) return reply;
    // reply[cut] is the first byte to drop. If a three-byte character starts at 262143, byte
    // 262144 is a continuation byte, so the cut moves back to 262143 and the whole character goes.
    // The note is added on top, so the result can exceed the limit.
    std::size_t cut = kMaxStoredAnswerBytes;
    while (cut > 0 && (static_cast<unsigned char>(reply[cut]) & 0xC0) == 0x80) --cut;  // not inside a character
    reply.resize(cut);
    reply += kAnswerCutNote;
    return reply;
}

}  // namespace tavio::chat
