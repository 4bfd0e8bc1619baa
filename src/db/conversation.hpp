// The assistant's conversations and their messages (tables chat_conversations, chat_messages).
// Every function takes the open connection (the caller holds the lock) and opens no transaction
// of its own; a SQLite failure is the database error with SQLite's text. No text argument is
// checked here: the tables' constraints are the only guard.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "db/sqlite.hpp"
#include "base/error.hpp"
#include "records/conversation.hpp"

namespace tavio::db::conversation {

using records::ChatConversation;
using records::ChatMessage;

// Inserts a conversation (title NULL when absent) and answers it as stored: created_at and
// updated_at are equal. A row that cannot be read back: "Query returned no rows".
Result<ChatConversation> create_conversation(Connection& conn, const std::optional<std::string>& title,
                                             std::string_view agent_id);

// Stores one message, moves its conversation's updated_at to now and answers the stored message.
// A conversation that does not exist: "FOREIGN KEY constraint failed", nothing stored; a role or
// kind the table does not allow: the CHECK constraint's error. A failing update or read-back
// after the insert leaves the message stored.
Result<ChatMessage> insert_message(Connection& conn, std::int64_t conversation_id, std::string_view role,
                                   std::string_view content, std::string_view message_type);

// Whether a conversation has this id (0, negative and unused ids: false).
Result<bool> conversation_exists(Connection& conn, std::int64_t conversation_id);

// The agent's conversations (agent compared exactly, case included), newest updated_at first.
Result<std::vector<ChatConversation>> list_conversations_by_agent(Connection& conn, std::string_view agent_id);

// The messages shown to the user: kind "chat" only, in stored order.
Result<std::vector<ChatMessage>> get_conversation_messages_for_display(Connection& conn,
                                                                       std::int64_t conversation_id);

// The messages sent to the model: every "chat" row, plus every row stored after the last "chat"
// row (the tool exchange of a turn under way), in stored order. An unknown id: an empty list.
Result<std::vector<ChatMessage>> get_conversation_messages_for_ai(Connection& conn, std::int64_t conversation_id);

}  // namespace tavio::db::conversation
