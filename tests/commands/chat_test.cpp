/*
 * Drives the chat commands through the dispatcher and compares their answers with the rows they
 * leave behind. The fixture writes conversations and messages straight into the database and reads
 * them back through get_chat_messages, so a test sees what the chat would show. A confirmed action
 * is followed from its parameters to the stored record, one audit row and a note in the
 * conversation; a failed one writes no record and no audit row. The conversation has to exist
 * before an action runs, and a file has to be remembered as picked before its content is
 * considered.
 */
#include <gtest/gtest.h>

#include <fstream>

#include <nlohmann/json.hpp>

#include "chat/actions.hpp"
#include "base/text.hpp"
#include "db/conversation.hpp"
#include "services/picked_files.hpp"
#include "support/dataset.hpp"

namespace tavio {
namespace {

using nlohmann::json;

// The base setup leaves a dataset open, so the tests can store rows at once; the one that needs
// none closes it first.
class ChatCommands : public test::Dataset {
protected:
    // Returns the id of a new conversation. The default agent is the one the listing test filters
    // by; another name makes a conversation that must stay out of that list.
    std::int64_t conversation(const std::string& agent = "budget-helper") {
        return db::with_db(*state_, [&](db::Connection& c) {
                   return db::conversation::create_conversation(c, std::string("Chat"), agent);
               })
            .value()
            .id;
    }
    // Writes the row directly, which lets a test store message types that the chat does not show.
    // ASSERT_TRUE needs a void function and leaves only this helper when it fails, so the calling
    // test would carry on.
    void message(std::int64_t id, const std::string& role, const std::string& content, const std::string& type) {
        ASSERT_TRUE(db::with_db(*state_, [&](db::Connection& c) {
            return db::conversation::insert_message(c, id, role, content, type);
        }));
    }
    // Goes through the command and not the table, so stored tool messages are absent from the
    // result. It requires an existing conversation, since the command refuses an unknown id.
    std::vector<std::string> shown(std::int64_t id) {
        std::vector<std::string> out;
        for (const auto& m : ok_json("get_chat_messages", {{"conversation_id", id}})) out.push_back(m["content"]);
        return out;
    }
    // Builds the arguments of execute_chat_action. The parameters may be any JSON value, which
    // lets a test send an array where an object belongs.
    json action(std::int64_t id, const std::string& type, json params) {
        return {{"conversation_id", id}, {"action_type", type}, {"params", std::move(params)}};
    }
    // Creates a file of exactly size bytes, or an empty one for 0. The stream is a temporary that
    // closes at the end of its statement, so the full size is on disk before the path is returned.
    // The content is just the letter x, whatever the extension says.
    std::filesystem::path file(const std::string& name, std::size_t size) {
        const auto p = outside() / name;
        std::ofstream(p, std::ios::binary) << std::string(size, 'x');
        return p;
    }
};

TEST_F(ChatCommands, ListsAnAgentsConversationsNewestFirst) {
    const auto a = conversation();
    const auto b = conversation();
    conversation("other");
    // Sets all conversations to the same old time. The message stored next moves the first one to
    // the present, so it must come before the second although it was created earlier. Without this
    // line the two could carry the same time and the order would prove nothing.
    exec("UPDATE chat_conversations SET updated_at = '2020-01-01 00:00:00'");
    message(a, "user", "hello", "chat");
    const auto list = ok_json("list_conversations", {{"agent_id", "budget-helper"}});
    // The third conversation belongs to another agent and is left out.
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0]["id"], a);
    EXPECT_EQ(list[1]["id"], b);
    // An agent without conversations gets an empty list and not an error.
    EXPECT_EQ(ok("list_conversations", {{"agent_id", "nobody"}}), "[]");
}

// Four rows are stored but two are shown: the tool call and the tool result stay in the table and
// are filtered out of the answer.
TEST_F(ChatCommands, MessagesShowOnlyChatRowsOfAnExistingConversation) {
    const auto a = conversation();
    message(a, "user", "q", "chat");
    message(a, "assistant", "```tool_call\n{}\n```", "tool_call");
    message(a, "user", "rows", "tool_result");
    message(a, "assistant", "answer", "chat");
    EXPECT_EQ(shown(a), (std::vector<std::string>{"q", "answer"}));
    const auto first = ok_json("get_chat_messages", {{"conversation_id", a}})[0];
    // Compares the serialized text, so the order of the fields counts too. The creation time is
    // copied from the answer itself because it depends on the run; both ids are 1 because these
    // are the first rows of a new dataset.
    EXPECT_EQ(first.dump(), nlohmann::ordered_json::parse(R"({"id":1,"conversation_id":1,"role":"user","content":"q","message_type":"chat","created_at":")" +
                                        first["created_at"].get<std::string>() + "\"}")
                                .dump());
    // A conversation without messages is a valid case and gives an empty list, whereas the ids
    // below, zero, negative or unused, match no conversation and are refused.
    const auto empty = conversation();
    EXPECT_EQ(ok("get_chat_messages", {{"conversation_id", empty}}), "[]");
    for (std::int64_t id : {std::int64_t{0}, std::int64_t{-4}, std::int64_t{999}})
        EXPECT_EQ(err("get_chat_messages", {{"conversation_id", id}}),
                  R"({"field":"conversation_id","message":"Conversation not found","type":"validation"})");
}

TEST_F(ChatCommands, NoDatasetAndPoisonedLock) {
    close_dataset();
    EXPECT_EQ(err("list_conversations", {{"agent_id", "budget-helper"}}), test::kNotConfigured);
    EXPECT_EQ(err("get_chat_messages", {{"conversation_id", 1}}), test::kNotConfigured);
    // The action and its parameters are acceptable, so the closed dataset is the only reason for a
    // refusal.
    EXPECT_EQ(err("execute_chat_action", action(1, "create_account", {{"name", "A"}})), test::kNotConfigured);
    EXPECT_EQ(err("record_chat_action_cancelled", {{"conversation_id", 1}, {"action_type", "update_balance"}}),
              test::kNotConfigured);
    // The dataset is opened again before the lock is poisoned, so this answer cannot come from a
    // missing connection.
    open("default");
    poison();
    EXPECT_EQ(err("list_conversations", {{"agent_id", "budget-helper"}}), test::kPoisoned);
}

TEST_F(ChatCommands, AttachmentCheckNamesPickedFilesAndRefusesTheRest) {
    // The upper case extension must be accepted, and the name must come back in its original case.
    const auto png = file("Receipt.PNG", 10);
    // The limit is 4 MiB inclusive: 4 << 20 is 4194304 bytes and passes, while the next file has
    // 4194305 bytes and is refused.
    const auto exact = file("max.pdf", 4u << 20);
    const auto over = file("big.pdf", (4u << 20) + 1);
    const auto empty = file("empty.txt", 0);
    // A directory with an accepted extension gets past the type check and is then refused as
    // unreadable.
    std::filesystem::create_directory(outside() / "folder.txt");
    // All of these are remembered as picked, even the path that does not exist. The refusals below
    // therefore come from the file itself and not from the list of picked files.
    for (const auto& p : {png, exact, over, empty, outside() / "folder.txt", outside() / "missing.pdf"})
        services::picked_files::remember(app_, p);
    EXPECT_EQ(ok("validate_chat_attachment", {{"file_path", png.string()}}), R"({"file_name":"Receipt.PNG"})");
    EXPECT_EQ(ok("validate_chat_attachment", {{"file_path", exact.string()}}), R"({"file_name":"max.pdf"})");
    // This command puts its error code in the field member, so that is the part to compare.
    auto code = [&](const std::filesystem::path& p) {
        return json::parse(err("validate_chat_attachment", {{"file_path", p.string()}}))["field"].get<std::string>();
    };
    EXPECT_EQ(code(over), "attachment_too_large");
    EXPECT_EQ(code(empty), "attachment_empty");
    EXPECT_EQ(code(outside() / "folder.txt"), "attachment_unreadable");
    EXPECT_EQ(code(outside() / "missing.pdf"), "attachment_unreadable");
    // This path was neither created nor picked, yet the answer is about the type, so the extension
    // is checked before the other conditions.
    EXPECT_EQ(code(outside() / "tool.exe"), "attachment_unsupported_type");
    // A real file the open dialog never answered is not looked at.
    EXPECT_EQ(code(file("unpicked.png", 10)), "attachment_unreadable");
}

TEST_F(ChatCommands, ConfirmedActionWritesAuditRowAndNote) {
    const auto id = conversation();
    budget_category(budget_group("Needs"), "Groceries", 10000);
    // The category is written with spaces around it and in lower case to show that the lookup
    // trims the name and ignores case.
    const json params = {{"merchant", "Costco"}, {"amount_cents", 4500}, {"category_name", " groceries "}, {"date", "2026-03-01"}};
    EXPECT_EQ(ok("execute_chat_action", action(id, "create_expense", params)),
              R"({"success":true,"message":"Done. $45.00 expense added for Costco."})");
    EXPECT_EQ(rows("expenses WHERE merchant = 'Costco' AND amount_cents = 4500 AND source = 'manual'"), 1);
    // The audit row holds the parameters as they were sent, with the spaces still in " groceries
    // ". The dump can be compared directly because json keeps its keys sorted.
    EXPECT_EQ(audit_rows().back(), "create_expense|0|chat_action|NULL|" + params.dump());
    // The sentence returned to the caller is also stored as a chat message, so it is still there
    // when the conversation is read again.
    EXPECT_EQ(shown(id), (std::vector<std::string>{"Done. $45.00 expense added for Costco."}));
}

TEST_F(ChatCommands, FailedActionChangesNothingAndLeavesTheNote) {
    const auto id = conversation();
    budget_group("Needs");
    // Counted after the setup, so that rows the setup may have logged do not disturb the
    // comparison below.
    const auto audits = audit_rows().size();
    // The amount and the date are missing as well, but the category is resolved first and its
    // error is the one reported.
    EXPECT_EQ(err("execute_chat_action", action(id, "create_expense", {{"category_name", "Food"}, {"merchant", "X"}})),
              R"({"field":"category_name","message":"No active budget category named \"Food\"","type":"validation"})");
    EXPECT_EQ(rows("expenses"), 0);
    EXPECT_EQ(audit_rows().size(), audits);
    // The conversation gets a fixed note, while the detailed reason goes only to the caller.
    EXPECT_EQ(shown(id), (std::vector<std::string>{std::string(chat::kActionFailedNote)}));
    // Action types are matched with exact case.
    EXPECT_EQ(err("execute_chat_action", action(id, "Create_Expense", json::object())),
              R"({"message":"Unknown action type: Create_Expense","type":"validation"})");
}

TEST_F(ChatCommands, StaleConversationRunsNoAction) {
    // The parameters would create an account, so the unknown conversation alone must stop the
    // action, and before anything is written.
    EXPECT_EQ(err("execute_chat_action", action(0, "create_account", {{"name", "A"}, {"institution", "B"}})),
              R"({"field":"conversation_id","message":"Conversation not found","type":"validation"})");
    EXPECT_EQ(rows("accounts"), 0);
    EXPECT_TRUE(audit_rows().empty());
}

TEST_F(ChatCommands, CancellationStoresItsNote) {
    const auto id = conversation();
    // The type is checked before the note is stored, which is why the conversation is still empty
    // afterwards.
    EXPECT_EQ(err("record_chat_action_cancelled", {{"conversation_id", id}, {"action_type", "delete_everything"}}),
              R"({"message":"Unknown action type: delete_everything","type":"validation"})");
    EXPECT_TRUE(shown(id).empty());
    for (const auto type : chat::kActionTypes)
        EXPECT_EQ(ok("record_chat_action_cancelled", {{"conversation_id", id}, {"action_type", type}}), "null");
    // One identical note for each type in the list, so a type added to kActionTypes is covered
    // without changing the test.
    EXPECT_EQ(shown(id), std::vector<std::string>(chat::kActionTypes.size(), std::string(chat::kActionCancelledNote)));
    // A cancelled action changed nothing, so it leaves no audit row.
    EXPECT_EQ(rows("audit_log WHERE action = 'chat_action'"), 0);
    // Here an unknown conversation surfaces as the foreign key failure of the insert and not as
    // "Conversation not found", which is what execute_chat_action answers.
    const auto missing = json::parse(err("record_chat_action_cancelled", {{"conversation_id", 999}, {"action_type", "update_balance"}}));
    EXPECT_EQ(missing["message"], "FOREIGN KEY constraint failed");
}

// Every action type confirmed: what it wrote and the sentence the chat shows.
TEST_F(ChatCommands, EveryActionTypeConfirmed) {
    const auto id = conversation();
    const auto needs = budget_group("Needs");
    budget_category(needs, "Groceries", 10000);
    const auto card = account("Visa", "credit_card");
    // The asset is made through its own command, and its id is read back for use in the cases
    // below.
    const auto house = ok_json("create_asset", {{"name", "House"}, {"asset_type", "real_estate"}, {"value_cents", 100}})["id"].get<std::int64_t>();
    struct Case {
        std::string type;
        json params;
        std::string message;
    };
    // The cases run in order on the same data. Without a target a category gets 100 cents, shown
    // as $1.00, and the text " 2500 " is read as 2500 cents, or $25.00. An existing category is a
    // success with its own sentence. A batch carries on after a failed item and numbers items from
    // 1: items 1 and 5 run, items 2, 3 and 4 fail, giving 2 of 5.
    const std::vector<Case> cases = {
        {"create_budget_category", {{"category_name", " Pets "}, {"group_name", "needs"}}, "Done. Category \"Pets\" added with a $1.00 target."},
        {"create_budget_category", {{"category_name", "Gym"}, {"group_name", "Needs"}, {"target_cents", " 2500 "}}, "Done. Category \"Gym\" added with a $25.00 target."},
        {"create_budget_category", {{"category_name", "groceries"}}, "\"groceries\" already exists in your budget."},
        {"update_balance", {{"account_id", card}, {"balance_cents", -45000}}, "Done. Visa balance updated to $-450.00."},
        {"create_account", {{"name", "Savings"}, {"institution", "Bank"}}, "Done. Account \"Savings\" created."},
        {"update_asset_value", {{"asset_id", house}, {"value_cents", 50000000}}, "Done. House value updated to $500000.00."},
        {"batch_actions", json::parse(R"({"actions":[
            {"action_type":"create_expense","params":{"merchant":"A","amount_cents":100,"category_name":"Groceries","date":"2026-03-02"}},
            {"action_type":"create_expense","params":{"merchant":"B","amount_cents":100,"category_name":"Food","date":"2026-03-02"}},
            {"params":{}},
            {"action_type":"batch_actions","params":{}},
            {"action_type":"create_expense","params":{"merchant":"C","amount_cents":200,"category_name":"Groceries","date":"2026-03-03"}}]})"),
         "Done. 2 of 5 action(s) completed. Failed: #2 (create_expense): Validation error: No active budget category "
         "named \"Food\"; #3: action_type is required; #4: a batch cannot contain another batch"},
    };
    for (const auto& c : cases) {
        // Taken anew for each case because every case adds a row. A batch also adds exactly one,
        // however many of its items ran.
        const auto before = audit_rows().size();
        const auto answer = ok_json("execute_chat_action", action(id, c.type, c.params));
        EXPECT_EQ(answer["message"], c.message) << c.type;
        ASSERT_EQ(audit_rows().size(), before + 1) << c.type;
        EXPECT_EQ(audit_rows().back(), c.type + "|0|chat_action|NULL|" + c.params.dump());
        EXPECT_EQ(shown(id).back(), c.message);
    }
    EXPECT_EQ(count("SELECT target_cents FROM budget_categories WHERE name = 'Pets'"), 100);
    EXPECT_EQ(count("SELECT target_cents FROM budget_categories WHERE name = 'Gym'"), 2500);
    EXPECT_EQ(count("SELECT balance_cents FROM accounts WHERE id = " + std::to_string(card)), -45000);
    // The action named neither type nor currency, so these are the defaults it fills in.
    EXPECT_EQ(rows("accounts WHERE name = 'Savings' AND account_type = 'chequing' AND currency = 'CAD'"), 1);
    EXPECT_EQ(count("SELECT value_cents FROM passive_assets WHERE id = " + std::to_string(house)), 50000000);
    // The items that succeeded in the batch stay stored although others failed; the batch is not
    // undone as a whole.
    EXPECT_EQ(rows("expenses WHERE merchant IN ('A', 'C')"), 2);
    EXPECT_EQ(rows("expenses WHERE merchant = 'B'"), 0);
}

// A batch item's unknown type is quoted, not repeated whole, in the answer and in the chat's note.
TEST_F(ChatCommands, ABatchQuotesAnUnknownTypeAsEveryRefusalDoes) {
    const auto id = conversation();
    const std::string type(200 * 1024, '\x01');
    const json batch = {{"actions", json::array({json{{"action_type", type}}})}};
    const auto answer = ok_json("execute_chat_action", action(id, "batch_actions", batch));
    const std::string message = answer["message"];
    EXPECT_TRUE(message.starts_with("Done. 0 of 1 action(s) completed. Failed: #1 (\\u0001\\u0001")) << message.substr(0, 80);
    // Only a shortened quote fits within this bound, which also leaves room for the rest of the
    // sentence.
    EXPECT_LT(message.size(), 2000u);
    EXPECT_FALSE(text::has_control_character(message));
    // The note stored in the chat is the same shortened text, so the long type does not reach the
    // conversation that way either.
    EXPECT_EQ(shown(id).back(), message);
}

// Refusals of each action, each with its message and field; nothing is written.
TEST_F(ChatCommands, ActionRefusals) {
    const auto id = conversation();
    const auto needs = budget_group("Needs");
    budget_category(needs, "Groceries", 10000);
    // The second group gets id 2, which the direct insert near the end relies on.
    budget_group("Wants");
    json too_many = json::array();
    // One item more than the 200 allowed. The items themselves are valid, so the count is the only
    // reason to refuse the batch.
    for (int i = 0; i < 201; ++i) too_many.push_back({{"action_type", "create_account"}, {"params", {{"name", "x"}, {"institution", "y"}}}});
    struct Case {
        std::string type;
        json params;
        std::string error;
    };
    // Numbers sent as text are treated differently: "4500" is no valid amount for an expense and
    // "1" counts as a missing account_id, although a category target may be text. The balance of
    // 100000000000000 is refused for its size while no account exists, so the amount is checked
    // before the account is looked up. Asset 77 passes the parameter checks and is refused by the
    // store, hence the database type without a field.
    const std::vector<Case> cases = {
        {"create_expense", {{"category_name", "  "}}, R"({"field":"category_name","message":"category_name is required","type":"validation"})"},
        {"create_expense", {{"category_name", "Groc"}}, R"({"field":"category_name","message":"No active budget category named \"Groc\"","type":"validation"})"},
        {"create_expense", {{"category_name", "Groceries"}, {"merchant", "M"}, {"amount_cents", "4500"}, {"date", "2026-03-01"}}, R"({"field":"amount_cents","message":"Amount must be greater than 0","type":"validation"})"},
        {"create_budget_category", {{"category_name", "Pets"}}, R"({"field":"group_name","message":"group_name is required — ask which budget group to use","type":"validation"})"},
        {"create_budget_category", {{"category_name", "Pets"}, {"group_name", "Fun"}}, R"({"field":"group_name","message":"No budget group named \"Fun\" — ask the user which existing group to use","type":"validation"})"},
        {"create_budget_category", {{"category_name", "Pets"}, {"group_name", "Needs"}, {"target_cents", 0}}, R"({"field":"target_cents","message":"target_cents must be a whole number of cents greater than 0","type":"validation"})"},
        {"create_budget_category", {{"category_name", "Pets"}, {"group_name", "Needs"}, {"target_cents", 12.5}}, R"({"field":"target_cents","message":"target_cents must be a whole number of cents greater than 0","type":"validation"})"},
        {"create_budget_category", {{"category_name", "Pets"}, {"group_name", "Needs"}, {"target_cents", "abc"}}, R"({"field":"target_cents","message":"target_cents must be a whole number of cents greater than 0","type":"validation"})"},
        {"update_balance", {{"balance_cents", 5}}, R"({"field":"account_id","message":"account_id is required","type":"validation"})"},
        {"update_balance", {{"account_id", "1"}, {"balance_cents", 5}}, R"({"field":"account_id","message":"account_id is required","type":"validation"})"},
        {"update_balance", {{"account_id", 1}}, R"({"field":"balance_cents","message":"balance_cents is required","type":"validation"})"},
        {"update_balance", {{"account_id", 1}, {"balance_cents", 100000000000000}}, R"({"field":"balance_cents","message":"Amount is too large","type":"validation"})"},
        {"update_asset_value", {{"value_cents", 5}}, R"({"field":"asset_id","message":"asset_id is required","type":"validation"})"},
        {"update_asset_value", {{"asset_id", 1}, {"value_cents", 2.5}}, R"({"field":"value_cents","message":"value_cents is required","type":"validation"})"},
        {"update_asset_value", {{"asset_id", 77}, {"value_cents", 5}}, R"({"message":"Asset not found","type":"database"})"},
        {"batch_actions", {{"actions", json::array()}}, R"({"field":"actions","message":"actions must be a non-empty array","type":"validation"})"},
        {"batch_actions", json::array(), R"({"field":"actions","message":"actions must be a non-empty array","type":"validation"})"},
        {"batch_actions", {{"actions", too_many}}, R"({"field":"actions","message":"A batch may contain at most 200 actions","type":"validation"})"},
    };
    // All refusals run against the same data, so the counts below cover them together.
    for (const auto& c : cases) EXPECT_EQ(err("execute_chat_action", action(id, c.type, c.params)), c.error) << c.params.dump();
    EXPECT_EQ(rows("expenses"), 0);
    EXPECT_EQ(rows("accounts"), 0);
    // The one category is the Groceries row from the setup.
    EXPECT_EQ(rows("budget_categories"), 1);
    EXPECT_EQ(rows("audit_log WHERE action = 'chat_action'"), 0);

    // A second category named like an existing one makes the name ambiguous.
    exec("INSERT INTO budget_categories (group_id, name, target_cents) VALUES (2, 'GROCERIES', 1)");
    // The two names differ in case and belong to different groups, yet they clash, because the
    // lookup ignores case and covers all groups. The action refuses instead of choosing one.
    EXPECT_EQ(json::parse(err("execute_chat_action", action(id, "create_expense", {{"category_name", "groceries"}})))["message"],
              "More than one active budget category is named \"groceries\" — ask for a more specific category");
    // Exactly 200 items run.
    too_many.erase(too_many.begin());
    // The items are identical, and all of them still complete: an equal account name is no reason
    // for a refusal.
    EXPECT_EQ(ok_json("execute_chat_action", action(id, "batch_actions", {{"actions", too_many}}))["message"],
              "Done. 200 of 200 action(s) completed.");
}

}  // namespace
}  // namespace tavio
