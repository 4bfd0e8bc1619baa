/*
 * Exposes the assistant to the command registry: reading conversations and messages, checking an
 * attachment, running a turn, and settling an action the assistant proposed. The handlers stay
 * thin: a turn is handed whole to chat::run_turn, while the message and action handlers do their
 * work inside one db::with_db call. An action ends either in execute_chat_action or in
 * record_chat_action_cancelled, and both leave an assistant message in the conversation, so its
 * history shows how the proposal was settled.
 */
#include "commands/chat.hpp"

#include "ai/attachment.hpp"
#include "chat/actions.hpp"
#include "chat/attachment.hpp"
#include "chat/turn.hpp"
#include "commands/registry.hpp"
#include "db/audit.hpp"
#include "db/conversation.hpp"
#include "base/log.hpp"
#include "base/text.hpp"
#include "services/hosted_ai.hpp"

TAVIO_LOG_TARGET("tavio_lib::commands::chat");

namespace tavio::commands {

namespace {

using records::ActionResult;
using records::ChatAttachmentInfo;
using records::ChatMessage;
using records::SendMessageResult;

// Shared by the message list and the action, so both tie the error to the conversation_id field.
AppError conversation_not_found() { return AppError::validation("Conversation not found", "conversation_id"); }

Result<std::vector<ChatMessage>> get_chat_messages(App& app, std::int64_t conversation_id) {
    return db::with_db(app, [&](db::Connection& c) -> Result<std::vector<ChatMessage>> {
        // An unknown id gets its own validation error here instead of being left to the message
        // query.
        if (!TRY(db::conversation::conversation_exists(c, conversation_id))) return fail(conversation_not_found());
        return db::conversation::get_conversation_messages_for_display(c, conversation_id);
    });
}

// The name shown on the attachment chip. Only a file picked in this run's open dialog is looked at.
Result<ChatAttachmentInfo> validate_chat_attachment(App& app, std::string file_path) {
    // The inspection runs on the path this lookup returns, not on the caller's string. Only
    // whether inspect succeeds matters; its result is dropped.
    const auto picked = TRY(chat::picked_attachment(app, file_path));
    TRY_VOID(ai::attachment::inspect(picked));
    // The name as the given path spells it.
    return ChatAttachmentInfo{std::filesystem::path(file_path).filename().string()};
}

Result<SendMessageResult> send_chat_message(App& app, std::string message, std::optional<std::int64_t> conversation_id,
                                            std::string agent_id, std::optional<std::string> attachment_path) {
    // Access and today's date are worked out here and passed in; the date is the local one by the
    // app's clock. An absent conversation_id goes through as it is.
    return chat::run_turn(app, services::hosted_ai::hosted_access(app),
                          {std::move(message), conversation_id, std::move(agent_id), std::move(attachment_path)},
                          date::local_today(app.clock()));
}

// The conversation is checked first; once the action has committed, a failing audit row or note
// is logged and the action still answers its success.
Result<ActionResult> execute_chat_action(App& app, std::int64_t conversation_id, std::string action_type,
                                         nlohmann::json params) {
    return db::with_db(app, [&](db::Connection& c) -> Result<ActionResult> {
        if (!TRY(db::conversation::conversation_exists(c, conversation_id))) return fail(conversation_not_found());
        auto outcome = chat::run_chat_action(c, action_type, params);
        // The result of storing the failure note is discarded on purpose: the caller must get the
        // action's own error, even when the note cannot be written.
        if (!outcome) {
            (void)db::conversation::insert_message(c, conversation_id, "assistant", chat::kActionFailedNote, "chat");
            LOG_INFO("Chat action failed: {}", action_type);
            return fail(std::move(outcome).error());
        }
        db::audit::write_after_commit(c, action_type, 0, "chat_action", std::nullopt, db::audit::object_json(params));
        if (auto note = db::conversation::insert_message(c, conversation_id, "assistant", *outcome, "chat"); !note)
            LOG_ERROR("Failed to store the chat action outcome: {}", note.error().to_string());
        LOG_INFO("Chat action executed: {}", action_type);
        // Moved only now, because the note above is written from the same text.
        return ActionResult{true, std::move(*outcome)};
    });
}

Result<void> record_chat_action_cancelled(App& app, std::int64_t conversation_id, std::string action_type) {
    // Checked before the database is touched, so an unknown type leaves neither a note nor a log
    // line. Nothing is run or audited for a cancelled action.
    if (!chat::is_action_type(action_type))
        return fail(AppError::validation("Unknown action type: " + text::echo(action_type)));
    return db::with_db(app, [&](db::Connection& c) -> Result<void> {
        // Here a failed insert fails the command, unlike in execute_chat_action: the note is all
        // this command has to achieve.
        TRY_VOID(db::conversation::insert_message(c, conversation_id, "assistant", chat::kActionCancelledNote, "chat"));
        LOG_INFO("Chat action cancelled: {}", action_type);
        return {};
    });
}

}  // namespace

// The args follow the order of each handler's parameters after the App or connection, so
// reordering one side means reordering the other. Only the chat turn is registered with async.
void register_chat_commands(Registry& r) {
    r.sync_db("list_conversations", db::conversation::list_conversations_by_agent, arg<std::string>("agent_id"));
    r.sync("get_chat_messages", get_chat_messages, arg<std::int64_t>("conversation_id"));
    r.sync("validate_chat_attachment", validate_chat_attachment, arg<std::string>("file_path"));
    r.async("send_chat_message", send_chat_message, arg<std::string>("message"),
            arg<std::optional<std::int64_t>>("conversation_id"), arg<std::string>("agent_id"),
            arg<std::optional<std::string>>("attachment_path"));
    r.sync("execute_chat_action", execute_chat_action, arg<std::int64_t>("conversation_id"),
           arg<std::string>("action_type"), arg<nlohmann::json>("params"));
    r.sync("record_chat_action_cancelled", record_chat_action_cancelled, arg<std::int64_t>("conversation_id"),
           arg<std::string>("action_type"));
}

}  // namespace tavio::commands
