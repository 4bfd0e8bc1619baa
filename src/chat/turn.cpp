/*
 * Runs one chat turn as a chain of short database steps with the AI requests between them.
 * run_turn checks the input, stores the user's message, builds one prompt from the data text and
 * streams a reply over the stored history. When that reply holds a tool call, the call and its
 * result are stored as messages too, the history is read again and a second reply takes the place
 * of the first. Every database step goes through one TurnDb, which ties the whole turn to the
 * dataset that its first step found.
 */
#include "chat/turn.hpp"

#include <limits>

#include "ai/attachment.hpp"
#include "chat/attachment.hpp"
#include "ai/state.hpp"
#include "app.hpp"
#include "chat/context.hpp"
#include "chat/history.hpp"
#include "chat/reply.hpp"
#include "chat/tools.hpp"
#include "db/conversation.hpp"
#include "db/mod.hpp"
#include "base/json_text.hpp"
#include "base/log.hpp"
#include "base/stored_values.hpp"
#include "base/text.hpp"

TAVIO_LOG_TARGET("tavio_lib::commands::chat");

namespace tavio::chat {

namespace {

constexpr std::size_t kTitleChars = 40;

// The database of the turn: each step takes the lock on its own, and the first fixes which
// dataset the turn belongs to.
class TurnDb {
public:
    explicit TurnDb(App& app) : app_(app) {}

    template <class F>
    auto run(F&& f) -> std::invoke_result_t<F, db::Connection&> {
        // A step that finds no connection fails before anything is recorded, so only a dataset
        // that was really open can become the turn's. The comparison and f run under the same
        // lock, so the dataset cannot change between the check and the write.
        return db::with_active(app_, [&](db::ActiveDataset& a) -> std::invoke_result_t<F, db::Connection&> {
            if (!a.conn) return fail(AppError::not_configured());
            if (!recorded_) {
                recorded_ = true;
                dataset_ = a.id;
            } else if (a.id != dataset_) {
                LOG_WARN("Chat turn stopped: the active profile changed during the turn");
                return fail(AppError::ai_service(std::string(kDatasetChanged), true));
            }
            return f(*a.conn);
        });
    }

private:
    App& app_;
    // Kept apart from dataset_ because the id is itself optional: an empty dataset_ may mean that
    // nothing is recorded yet or that the recorded dataset has no id.
    bool recorded_ = false;
    std::optional<std::string> dataset_;
};

// Called before each request rather than once, so that rows stored during the turn can reach the
// second request.
Result<std::vector<ai::backend::AiTurn>> history(TurnDb& db, std::int64_t conversation_id) {
    return db.run([&](db::Connection& c) -> Result<std::vector<ai::backend::AiTurn>> {
        const auto rows = TRY(db::conversation::get_conversation_messages_for_ai(c, conversation_id));
        return history_turns(rows);
    });
}

Result<records::ChatMessage> store(TurnDb& db, std::int64_t conversation_id, std::string_view role,
                                   std::string_view content, std::string_view type) {
    return db.run([&](db::Connection& c) {
        return db::conversation::insert_message(c, conversation_id, role, content, type);
    });
}

}  // namespace

std::string conversation_title(std::string_view message) {
    std::size_t at = 0;
    // Counts decoded characters, not bytes, so the cut never splits a multi-byte character; a byte
    // that does not decode counts as one. Trimming comes after the cut, so 39 letters, a space and
    // more text give a title of 39 characters.
    for (std::size_t n = 0; n < kTitleChars && at < message.size(); ++n) {
        const auto scalar = text::decode_utf8(message, at);
        at += scalar ? scalar->size : 1;
    }
    return std::string(text::trim_white_space(message.substr(0, std::min(at, message.size()))));
}

Result<records::SendMessageResult> run_turn(App& app, const ai::hosted_bedrock::HostedAccess& hosted,
                                            TurnInput input, date::Date today) {
    // Multi-line text by the text rule; a chat message has no length limit of its own.
    TRY_VOID(text::check_multiline(input.message, "message", std::numeric_limits<std::size_t>::max()));
    // This check, the attachment and the provider all come before the first write, so a failure in
    // any of them leaves no conversation or message behind.
    TRY_VOID(text::check_line(input.agent_id, "agent_id"));
    std::optional<ai::backend::AiAttachment> attachment;
    if (input.attachment_path) attachment = TRY(ai::attachment::read(TRY(picked_attachment(app, *input.attachment_path))));

    auto shared = app.try_state<ai::SharedAiState>();
    if (!shared) return fail(AppError::database(std::string(ai::kAiStatePoisoned)));
    // Taken once, so the follow-up request uses the same provider value as the first.
    const auto provider = TRY(ai::copy_provider(*shared));

    TurnDb db(app);
    std::int64_t conversation_id = 0;
    if (input.conversation_id) {
        conversation_id = *input.conversation_id;
    } else {
        // Creating the conversation and storing its first message are separate steps; if the
        // second fails, the new conversation remains without that message.
        const auto created = TRY(db.run([&](db::Connection& c) {
            return db::conversation::create_conversation(c, conversation_title(input.message), input.agent_id);
        }));
        conversation_id = created.id;
    }
    // Stored before the history is read, because the request is given no other copy of the
    // message. It also stays stored when the AI request fails.
    const auto user_message = TRY(store(db, conversation_id, "user", input.message, "chat"));
    LOG_INFO("Chat message received, conversation: {}", conversation_id);

    // Built once: the follow-up request reuses this prompt, even though a tool has run in between.
    const std::string data_text =
        TRY(db.run([&](db::Connection& c) -> Result<std::string> { return build_context(c, today); }));
    const std::string prompt = system_prompt(date::text(today), data_text);

    auto turns = TRY(history(db, conversation_id));
    auto first = stream_chat_response(app, hosted, prompt, std::move(turns), attachment, provider);
    if (!first) {
        LOG_ERROR("Chat AI error: {}", first.error().to_string());
        return fail(std::move(first).error());
    }
    std::string reply = std::move(*first);

    if (const auto call = parse_tool_call(reply)) {
        LOG_INFO("Tool call detected: {}", call->tool);
        // The reply is kept with its tool fences here, unlike the final answer, so the history
        // read for the follow-up can show what was asked for.
        TRY_VOID(store(db, conversation_id, "assistant", bounded_answer(reply), "tool_call"));
        app.emit_text(kToolExecutingEvent, json_text::dump(nlohmann::json(call->tool)));
        // Hands the tool the turn's own database access, so its reads are also refused once
        // another dataset is open.
        const WithDb with_db = [&](const std::function<Result<std::string>(db::Connection&)>& f) {
            return db.run(f);
        };
        // A failure here ends the turn with the tool_call message stored and no tool_result after
        // it.
        const std::string result = TRY(execute_tool_call(with_db, *call, today));
        TRY_VOID(store(db, conversation_id, "user", result, "tool_result"));
        auto again = TRY(history(db, conversation_id));
        auto second = stream_chat_response(app, hosted, prompt, std::move(again), attachment, provider);
        if (!second) {
            LOG_ERROR("Chat AI error (tool follow-up): {}", second.error().to_string());
            return fail(std::move(second).error());
        }
        // The second reply is not searched for another tool call, which limits a turn to one tool
        // run; fences left in it are only removed below.
        reply = std::move(*second);
    }

    // Fences are removed first, so the bound applies to the text that remains.
    TRY_VOID(store(db, conversation_id, "assistant", bounded_answer(remove_tool_fences(reply)), "chat"));
    return records::SendMessageResult{conversation_id, user_message.id};
}

}  // namespace tavio::chat
