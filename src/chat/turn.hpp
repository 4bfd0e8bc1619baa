// One turn of the chat assistant: the user's message stored in its conversation, the reply
// streamed from the AI with the conversation so far and the data text, at most one read-only
// tool run and asked about again, and the final answer stored.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "ai/hosted_client.hpp"
#include "base/date.hpp"
#include "base/error.hpp"
#include "records/conversation.hpp"

namespace tavio {
class App;
}

namespace tavio::chat {

struct TurnInput {
    std::string message;                         // stored and sent unchanged
    std::optional<std::int64_t> conversation_id;  // none: a new conversation
    std::string agent_id;                         // used only for a new conversation
    std::optional<std::string> attachment_path;   // sent with this turn only, never stored
};

inline constexpr std::string_view kDatasetChanged =
    "The active profile changed while the assistant was answering; nothing more was saved.";

// The conversation's title: the first 40 characters of the message, then trimmed.
std::string conversation_title(std::string_view message);

// Runs the turn. The database lock is taken for each short step and never across a request; the
// dataset open at the first step is the turn's, and a step that finds another one open ends the
// turn with kDatasetChanged before it writes. What earlier steps stored stays stored.
Result<records::SendMessageResult> run_turn(App& app, const ai::hosted_bedrock::HostedAccess& hosted,
                                            TurnInput input, date::Date today);

}  // namespace tavio::chat
