// The turns of a chat request, built from a conversation's stored messages for the model.
#pragma once

#include <span>
#include <vector>

#include "ai/request.hpp"
#include "records/conversation.hpp"

namespace tavio::chat {

// The for-model rows (db::conversation::get_conversation_messages_for_ai) as alternating turns:
// consecutive rows of one role join into one turn with a blank line between their texts (the
// message kind plays no part); a leading and then a trailing assistant turn are dropped. Rows of
// any other role are skipped. Nothing is capped.
std::vector<ai::backend::AiTurn> history_turns(std::span<const records::ChatMessage> rows);

}  // namespace tavio::chat
