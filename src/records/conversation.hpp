// The assistant's stored conversations and messages as the interface receives them (field order
// is the JSON order).
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json_fwd.hpp>

namespace tavio::records {

struct ChatConversation {
    std::int64_t id = 0;
    std::optional<std::string> title;  // null: shown as a new chat
    std::string agent_id;
    std::string created_at;  // UTC "YYYY-MM-DD HH:MM:SS"
    std::string updated_at;  // the stamp of the last stored message
    bool operator==(const ChatConversation&) const = default;
};

struct ChatMessage {
    std::int64_t id = 0;
    std::int64_t conversation_id = 0;
    std::string role;          // "user" or "assistant"
    std::string content;
    std::string message_type;  // "chat", "tool_call" or "tool_result"
    std::string created_at;
    bool operator==(const ChatMessage&) const = default;
};

// The file name the attachment chip shows.
struct ChatAttachmentInfo {
    std::string file_name;
    bool operator==(const ChatAttachmentInfo&) const = default;
};

// The answer of one chat turn.
struct SendMessageResult {
    std::int64_t conversation_id = 0;
    std::int64_t user_message_id = 0;
    bool operator==(const SendMessageResult&) const = default;
};

// The answer of a confirmed action: always a success (a failure is the error object).
struct ActionResult {
    bool success = true;
    std::string message;
    bool operator==(const ActionResult&) const = default;
};

void to_json(nlohmann::ordered_json& j, const ChatConversation& v);
void to_json(nlohmann::ordered_json& j, const ChatMessage& v);
void to_json(nlohmann::ordered_json& j, const ChatAttachmentInfo& v);
void to_json(nlohmann::ordered_json& j, const SendMessageResult& v);
void to_json(nlohmann::ordered_json& j, const ActionResult& v);

}  // namespace tavio::records
