/*
 * Turns the assistant's chat records into JSON objects through to_json overloads that nlohmann
 * finds by the argument's namespace. Each one replaces what j held, and ordered_json keeps the
 * keys as listed, where plain json would sort them.
 */
#include "records/conversation.hpp"
#include "records/or_null.hpp"

#include <nlohmann/json.hpp>

namespace tavio::records {

void to_json(nlohmann::ordered_json& j, const ChatConversation& v) {
    j = nlohmann::ordered_json{{"id", v.id},
                               {"title", or_null(v.title)},
                               {"agent_id", v.agent_id},
                               {"created_at", v.created_at},
                               {"updated_at", v.updated_at}};
}

// Strings are copied unchecked here; nlohmann's dump with default settings throws on text that is
// not valid UTF-8.
void to_json(nlohmann::ordered_json& j, const ChatMessage& v) {
    j = nlohmann::ordered_json{{"id", v.id},
                               {"conversation_id", v.conversation_id},
                               {"role", v.role},
                               {"content", v.content},
                               {"message_type", v.message_type},
                               {"created_at", v.created_at}};
}

// A single pair in double braces still gives an object with one key, not an array.
void to_json(nlohmann::ordered_json& j, const ChatAttachmentInfo& v) {
    j = nlohmann::ordered_json{{"file_name", v.file_name}};
}

void to_json(nlohmann::ordered_json& j, const SendMessageResult& v) {
    j = nlohmann::ordered_json{{"conversation_id", v.conversation_id}, {"user_message_id", v.user_message_id}};
}

void to_json(nlohmann::ordered_json& j, const ActionResult& v) {
    j = nlohmann::ordered_json{{"success", v.success}, {"message", v.message}};
}

}  // namespace tavio::records
