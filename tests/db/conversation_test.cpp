/*
 * Checks how chat conversations and their messages are stored, listed and selected, on the
 * database supplied by the MigratedDb fixture. The helpers insert through the same functions that
 * are under test and hand back ids, which the assertions then compare. A message needs an existing
 * conversation, so tests create one before adding messages. Inserting a message also touches its
 * conversation, which moves it up in the agent's list. Reading back comes in two forms: one for
 * display, without tool messages, and one for the model, which keeps the tool messages at the end.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "db/conversation.hpp"
#include "support/migrated_db.hpp"

namespace tavio {
namespace {

namespace conv = db::conversation;

class Conversations : public test::MigratedDb {
protected:
    std::int64_t conversation(const std::string& agent = "budget-helper") {
        return conv::create_conversation(c(), std::string("Title"), agent).value().id;
    }
    // The content is built from role and type, so a row can be recognised in a failure. A refused
    // insert is reported and gives 0, which lets the test carry on without reading an empty
    // result.
    std::int64_t message(std::int64_t id, const std::string& role, const std::string& type) {
        auto m = conv::insert_message(c(), id, role, role + " " + type, type);
        EXPECT_TRUE(m) << m.error().message;
        return m ? m->id : 0;
    }
    static std::vector<std::int64_t> ids(const Result<std::vector<records::ChatMessage>>& r) {
        EXPECT_TRUE(r) << r.error().message;
        std::vector<std::int64_t> out;
        if (r)
            for (const auto& m : *r) out.push_back(m.id);
        return out;
    }
};

TEST_F(Conversations, CreateAnswersTheStoredRowWithItsKeysInOrder) {
    const auto made = conv::create_conversation(c(), std::nullopt, "budget-helper").value();
    EXPECT_EQ(made.created_at, made.updated_at);
    EXPECT_EQ(made.agent_id, "budget-helper");
    const nlohmann::ordered_json j = made;
    // Key order is part of the check: ordered_json keeps insertion order, so the dumped texts
    // match only if the keys were written in this sequence. Parsing the expected text first
    // removes any difference in spacing. A missing title must appear as null and not be left out.
    EXPECT_EQ(j.dump(), nlohmann::ordered_json::parse(R"({"id":1,"title":null,"agent_id":"budget-helper","created_at":")" +
                                                      made.created_at + R"(","updated_at":")" + made.updated_at +
                                                      R"("})")
                            .dump());
    const auto titled = conv::create_conversation(c(), std::string("Hi"), "x").value();
    EXPECT_EQ(titled.title, std::optional<std::string>("Hi"));
    EXPECT_EQ(titled.id, 2);
}

TEST_F(Conversations, InsertMovesUpdatedAtAndAnswersTheMessage) {
    const auto a = conversation();
    const auto b = conversation();
    // Both stamped long ago; the message brings `a` back to the top.
    ASSERT_TRUE(c().execute("UPDATE chat_conversations SET updated_at = '2020-01-01 00:00:00'"));
    const auto m = conv::insert_message(c(), a, "user", "tool text", "tool_result").value();
    const nlohmann::ordered_json j = m;
    std::vector<std::string> keys;
    for (const auto& [k, v] : j.items()) keys.push_back(k);
    EXPECT_EQ(keys, (std::vector<std::string>{"id", "conversation_id", "role", "content", "message_type", "created_at"}));
    EXPECT_EQ(m.conversation_id, a);
    EXPECT_EQ(m.message_type, "tool_result");
    const auto list = conv::list_conversations_by_agent(c(), "budget-helper").value();
    ASSERT_EQ(list.size(), 2u);
    // Conversation b still has its 2020 stamp, so a comes first only because the insert renewed
    // its updated_at.
    EXPECT_EQ(list[0].id, a);
    EXPECT_EQ(list[1].id, b);
    EXPECT_GE(list[0].updated_at, m.created_at);
}

TEST_F(Conversations, RefusedInsertsStoreNothing) {
    const auto a = conversation();
    auto missing = conv::insert_message(c(), 999, "user", "x", "chat");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().message, "FOREIGN KEY constraint failed");
    // The conversation exists here, so it is the role "system" that gets refused, and on the next
    // line the type "note".
    EXPECT_FALSE(conv::insert_message(c(), a, "system", "x", "chat"));
    EXPECT_FALSE(conv::insert_message(c(), a, "user", "x", "note"));
    EXPECT_EQ(count("SELECT COUNT(*) FROM chat_messages"), 0);
}

TEST_F(Conversations, ExistsAndAgentsMatchExactly) {
    const auto a = conversation();
    EXPECT_TRUE(conv::conversation_exists(c(), a).value());
    // Ids without a row give a plain false, not an error, and that includes zero and negative
    // ones.
    for (std::int64_t id : {std::int64_t{0}, std::int64_t{-1}, a + 1}) EXPECT_FALSE(conv::conversation_exists(c(), id).value());
    // Agent ids are compared with their case, unlike the name lookups for budgets.
    EXPECT_TRUE(conv::list_conversations_by_agent(c(), "Budget-Helper").value().empty());
    EXPECT_TRUE(conv::list_conversations_by_agent(c(), "nobody").value().empty());
}

TEST_F(Conversations, DisplayAndModelSelections) {
    const auto a = conversation();
    message(a, "user", "chat");             // 1
    message(a, "assistant", "tool_call");   // 2
    message(a, "user", "tool_result");      // 3
    message(a, "assistant", "chat");        // 4
    message(a, "user", "chat");             // 5
    message(a, "assistant", "tool_call");   // 6
    message(a, "user", "tool_result");      // 7
    EXPECT_EQ(ids(conv::get_conversation_messages_for_display(c(), a)), (std::vector<std::int64_t>{1, 4, 5}));
    // Tool messages 2 and 3 are followed by later chat messages and drop out. Messages 6 and 7
    // come after the last chat message and stay, so an unfinished tool exchange is still complete
    // for the model.
    EXPECT_EQ(ids(conv::get_conversation_messages_for_ai(c(), a)), (std::vector<std::int64_t>{1, 4, 5, 6, 7}));

    const auto tools_only = conversation();
    const auto t1 = message(tools_only, "assistant", "tool_call");
    const auto t2 = message(tools_only, "user", "tool_result");
    EXPECT_TRUE(ids(conv::get_conversation_messages_for_display(c(), tools_only)).empty());
    // With no chat message at all, nothing closes the tool exchange and both rows are kept.
    EXPECT_EQ(ids(conv::get_conversation_messages_for_ai(c(), tools_only)), (std::vector<std::int64_t>{t1, t2}));

    const auto empty = conversation();
    EXPECT_TRUE(ids(conv::get_conversation_messages_for_ai(c(), empty)).empty());
    // A conversation that does not exist reads like an empty one.
    EXPECT_TRUE(ids(conv::get_conversation_messages_for_ai(c(), 12345)).empty());
}

TEST_F(Conversations, IdsAreNotReusedAfterTheRowsGo) {
    const auto a = conversation();
    const auto m = message(a, "user", "chat");
    // Messages go first because they refer to conversations. An ordinary SQLite rowid would start
    // again at 1 once the table is empty, so the larger ids below show that used numbers are
    // remembered.
    ASSERT_TRUE(c().execute_batch("DELETE FROM chat_messages; DELETE FROM chat_conversations;"));
    const auto b = conversation();
    EXPECT_GT(b, a);
    EXPECT_GT(message(b, "user", "chat"), m);
}

}  // namespace
}  // namespace tavio
