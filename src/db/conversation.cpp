/*
 * Turns chat conversations and their messages into SQLite rows and back. Each read joins a fixed
 * column list with a WHERE clause, binds the values and hands the rows to one of two mappers,
 * which read columns by position. The two inserts end with the same kind of read, so callers get
 * the row as the table holds it, including columns the INSERT left out. The message lists share
 * one helper and differ only in which rows their clause keeps.
 */
#include "db/conversation.hpp"

namespace tavio::db::conversation {

namespace {

// map_conversation_row reads these columns by index, so a changed order here must be matched
// there. The text ends without a space, which is why every clause appended to it starts with one.
constexpr std::string_view kConversationColumns = "SELECT id, title, agent_id, created_at, updated_at FROM chat_conversations";
constexpr std::string_view kMessageColumns =
    "SELECT id, conversation_id, role, content, message_type, created_at FROM chat_messages";

Result<ChatConversation> map_conversation_row(const Row& r) {
    ChatConversation c;
    c.id = TRY(r.get<std::int64_t>(0));
    // The title is the one column read as optional: create_conversation stores NULL when none is
    // given.
    c.title = TRY(r.get<std::optional<std::string>>(1));
    c.agent_id = TRY(r.get<std::string>(2));
    c.created_at = TRY(r.get<std::string>(3));
    c.updated_at = TRY(r.get<std::string>(4));
    return c;
}

Result<ChatMessage> map_message_row(const Row& r) {
    ChatMessage m;
    m.id = TRY(r.get<std::int64_t>(0));
    m.conversation_id = TRY(r.get<std::int64_t>(1));
    m.role = TRY(r.get<std::string>(2));
    m.content = TRY(r.get<std::string>(3));
    m.message_type = TRY(r.get<std::string>(4));
    m.created_at = TRY(r.get<std::string>(5));
    return m;
}

// The clause must use ?1 for the conversation id and no other parameter, since one value is bound.
// It may repeat ?1, as SQLite gives each use the same value.
Result<std::vector<ChatMessage>> messages(Connection& conn, std::string_view where, std::int64_t conversation_id) {
    auto st = TRY(conn.prepare(std::string(kMessageColumns) + std::string(where)));
    st.bind_all(conversation_id);
    return st.all(map_message_row);
}

}  // namespace

Result<ChatConversation> create_conversation(Connection& conn, const std::optional<std::string>& title,
                                             std::string_view agent_id) {
    TRY_VOID(conn.execute("INSERT INTO chat_conversations (title, agent_id) VALUES (?1, ?2)", title, agent_id));
    // Read straight after the INSERT, because a later insert on this connection would replace the
    // value.
    const std::int64_t id = conn.last_insert_rowid();
    auto st = TRY(conn.prepare(std::string(kConversationColumns) + " WHERE id = ?1"));
    st.bind_all(id);
    return st.one(map_conversation_row);
}

Result<ChatMessage> insert_message(Connection& conn, std::int64_t conversation_id, std::string_view role,
                                   std::string_view content, std::string_view message_type) {
    TRY_VOID(conn.execute("INSERT INTO chat_messages (conversation_id, role, content, message_type) "
                          "VALUES (?1, ?2, ?3, ?4)",
                          conversation_id, role, content, message_type));
    const std::int64_t id = conn.last_insert_rowid();
    // datetime('now') is UTC text with whole seconds, so sorting it as text, as
    // list_conversations_by_agent does, is sorting by time.
    TRY_VOID(conn.execute("UPDATE chat_conversations SET updated_at = datetime('now') WHERE id = ?1", conversation_id));
    auto st = TRY(conn.prepare(std::string(kMessageColumns) + " WHERE id = ?1"));
    st.bind_all(id);
    return st.one(map_message_row);
}

Result<bool> conversation_exists(Connection& conn, std::int64_t conversation_id) {
    // A match yields the value 1 and no match yields no row, so absence is an empty optional while
    // a SQLite failure still returns as an error.
    auto found = TRY(conn.query_optional_value<std::int64_t>("SELECT 1 FROM chat_conversations WHERE id = ?1",
                                                            conversation_id));
    return found.has_value();
}

Result<std::vector<ChatConversation>> list_conversations_by_agent(Connection& conn, std::string_view agent_id) {
    auto st = TRY(conn.prepare(std::string(kConversationColumns) + " WHERE agent_id = ?1 ORDER BY updated_at DESC"));
    st.bind_all(agent_id);
    return st.all(map_conversation_row);
}

Result<std::vector<ChatMessage>> get_conversation_messages_for_display(Connection& conn,
                                                                       std::int64_t conversation_id) {
    return messages(conn, " WHERE conversation_id = ?1 AND message_type = 'chat' ORDER BY id ASC", conversation_id);
}

// With rows 1 chat, 2 other, 3 chat, 4 other, MAX gives 3 and the result is 1, 3, 4; once a chat
// row 5 is stored, row 4 drops out too. Without any chat row MAX is NULL, and COALESCE turns it
// into 0 so that rows with positive ids are kept instead of none.
Result<std::vector<ChatMessage>> get_conversation_messages_for_ai(Connection& conn, std::int64_t conversation_id) {
    return messages(conn,
                    " WHERE conversation_id = ?1 AND (message_type = 'chat' OR id > COALESCE("
                    "(SELECT MAX(id) FROM chat_messages WHERE conversation_id = ?1 AND message_type = 'chat'), 0)) "
                    "ORDER BY id ASC",
                    conversation_id);
}

}  // namespace tavio::db::conversation
