// The assistant's reply as text: streaming it to the interface piece by piece, reading the
// tool-call fence a reply may hold, and removing tool-call fences from the answer that is stored.
//
// A tool call is a fenced block opened by three backticks and `tool_call`, optional white space,
// a line break, then one JSON object {"tool": name, "params": value}, closed by the next three
// backticks. The patterns run in PCRE2's UTF mode with Unicode white space.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "ai/hosted_client.hpp"
#include "ai/request.hpp"
#include "base/error.hpp"

namespace tavio {
class App;
}
namespace tavio::ai {
struct AiProvider;
}

namespace tavio::chat {

inline constexpr std::string_view kChunkEvent = "chat:response-chunk";
inline constexpr std::string_view kToolExecutingEvent = "chat:tool-executing";

struct ToolCallRequest {
    std::string tool;
    nlohmann::json params;  // any JSON value, null included
    bool operator==(const ToolCallRequest&) const = default;
};

// The payload of chat:response-chunk: {"chunk":...,"done":...}, compact.
std::string chunk_payload(std::string_view chunk, bool done);

// The first tool-call fence of the reply read as a tool call; nothing when there is no fence or
// its inside is not exactly one object with a text `tool` and a `params` (or a two-element
// array in that order). Never fails.
std::optional<ToolCallRequest> parse_tool_call(std::string_view reply);

// The reply without any tool-call fence, trimmed of white space; other fenced blocks stay.
std::string remove_tool_fences(std::string_view reply);

// The most of one answer the conversation keeps, in bytes: every later turn sends the stored
// answers back to the model, and the interface reads them whole.
inline constexpr std::size_t kMaxStoredAnswerBytes = 256 * 1024;
inline constexpr std::string_view kAnswerCutNote = "\n\n[This answer was cut at 256 KiB.]";

// The answer as the conversation stores it: unchanged up to kMaxStoredAnswerBytes, else cut at
// the last whole UTF-8 character within them and followed by kAnswerCutNote.
std::string bounded_answer(std::string reply);

// Sends one chat request through the request path and emits chat:response-chunk for each piece
// as it arrives, then one empty chunk with done true after a complete reply; a failed request
// emits no done chunk and answers its error unchanged.
Result<std::string> stream_chat_response(App& app, const ai::hosted_bedrock::HostedAccess& hosted,
                                         std::string system_prompt, std::vector<ai::backend::AiTurn> turns,
                                         std::optional<ai::backend::AiAttachment> attachment,
                                         std::shared_ptr<const ai::AiProvider> provider);

}  // namespace tavio::chat
