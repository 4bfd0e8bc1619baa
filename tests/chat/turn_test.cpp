/*
 * Runs whole chat turns through chat::run_turn against a scripted model service and a real
 * dataset, then checks the three things a turn leaves behind: events sent to the app, rows in the
 * conversation, and requests received by the service. A turn stores the user message, streams the
 * answer, and, when the answer holds a tool call, stores that, runs the tool, stores the result
 * and asks once more. The failure tests stop this path at different points and check what was
 * already written. Replies are queued with peer_.once before the turn that uses them.
 */
#include <gtest/gtest.h>

#include <fstream>

#include <nlohmann/json.hpp>

#include "ai/bedrock.hpp"
#include "ai/provider.hpp"
#include "ai/state.hpp"
#include "chat/reply.hpp"
#include "chat/turn.hpp"
#include "db/conversation.hpp"
#include "fakes/bedrock.hpp"
#include "fakes/hosted.hpp"
#include "services/picked_files.hpp"
#include "support/hosted_ai.hpp"

namespace tavio {
namespace {

using nlohmann::json;
using namespace std::chrono;
namespace hosted = test::hosted;

const std::string kFence = "```";
// Passed to each turn as today's date, so the date in the system prompt is fixed.
constexpr year_month_day kToday{year{2026}, month{3}, day{14}};

// Adds to the hosted dataset fixture a call that runs a turn and readers that flatten rows,
// requests and events into short strings, so that a test can compare whole sequences and catch a
// wrong order as well as a wrong text.
class ChatTurn : public test::HostedAiDataset {
protected:
    // Without a conversation id the turn starts a new conversation; with one it continues that
    // conversation. The result carries the id to pass on.
    Result<records::SendMessageResult> turn(std::string message, std::optional<std::int64_t> conversation = std::nullopt,
                                            std::optional<std::string> attachment = std::nullopt) {
        return chat::run_turn(events_app_, access_, {std::move(message), conversation, "budget-helper", std::move(attachment)},
                              kToday);
    }
    // Each conversation row as "role/type: content", in stored order.
    std::vector<std::string> stored(std::int64_t id) {
        // Stays empty and serves as the fallback when reading the rows fails, after the check
        // below has reported the error.
        std::vector<std::string> out;
        auto st = c().prepare("SELECT role, message_type, content FROM chat_messages WHERE conversation_id = ?1 ORDER BY id").value();
        st.bind_all(id);
        auto all = st.all([](const db::Row& r) -> Result<std::string> {
            return TRY(r.get<std::string>(0)) + "/" + TRY(r.get<std::string>(1)) + ": " + TRY(r.get<std::string>(2));
        });
        EXPECT_TRUE(all) << all.error().message;
        return all.value_or(out);
    }
    // The turns of a recorded request as "role: text" (attachments as "+kind").
    static std::vector<std::string> sent_turns(const test::Recorded& r) {
        std::vector<std::string> out;
        const json body = json::parse(r.body);
        for (const auto& m : body["messages"]) {
            // The text is the first content part of a message and an attachment, if there is one,
            // the second. For example, a picture sent with "look" gives "user: look +image".
            std::string line = m["role"].get<std::string>() + ": " + m["content"][0]["text"].get<std::string>();
            if (m["content"].size() > 1) line += " +" + m["content"][1]["type"].get<std::string>();
            out.push_back(line);
        }
        return out;
    }
    // The expected event is the event name, a blank and the compact JSON payload. The chunk that
    // closes a stream has empty text and done set to true.
    static std::string chunk(const std::string& text, bool done = false) {
        return "chat:response-chunk " + json{{"chunk", text}, {"done", done}}.dump();
    }
};

TEST_F(ChatTurn, PlainAnswerStreamsStoresAndTitles) {
    // The last delta shares a piece with the end marker, so the reader has to split events by
    // content and not by piece.
    peer_.once("POST", hosted::kPath, hosted::stream({hosted::meta(), hosted::delta("Hel"), hosted::delta("lo ") + hosted::end()}));
    const auto r = turn("   How am I tracking this month? I mean really tracking it");
    ASSERT_TRUE(r) << r.error().message;
    // Chunks go out exactly as received, with the trailing blank of "lo ", while the stored answer
    // is trimmed to "Hello".
    EXPECT_EQ(events(), (std::vector<std::string>{chunk("Hel"), chunk("lo "), chunk("", true)}));
    EXPECT_EQ(stored(r->conversation_id),
              (std::vector<std::string>{"user/chat:    How am I tracking this month? I mean really tracking it",
                                        "assistant/chat: Hello"}));
    // The first 40 characters are 3 blanks, the 36 characters up to "mean" and one more blank, and
    // trimming leaves the 36. The message itself is stored with its leading blanks.
    EXPECT_EQ(count("SELECT COUNT(*) FROM chat_conversations WHERE title = 'How am I tracking this month? I mean' "
                    "AND agent_id = 'budget-helper'"),
              1);
    // The first message row of a fresh dataset gets id 1.
    EXPECT_EQ(r->user_message_id, 1);
    const auto sent = json::parse(peer_.requests().at(0).body);
    EXPECT_EQ(sent["operation"], "chat");
    const std::string system = sent["system"];
    EXPECT_NE(system.find("Today's date is 2026-03-14."), std::string::npos);
    EXPECT_TRUE(system.ends_with("Maintenance Tracking: No vehicles registered.\n\n\n")) << system;
}

TEST_F(ChatTurn, ToolRoundEventsRowsAndRequestsInOrder) {
    ok("create_budget_group", {{"name", "Needs"}});
    // "Searching.", the line break and the three backticks make 14 characters, so the first chunk
    // ends right after the backticks. The next 20 end at the quote that opens the tool's name. No
    // single chunk holds the whole fence, so the call can be found only in the joined text.
    const std::string call = "Searching.\n" + kFence + "tool_call\n{\"tool\": \"query_expenses\", \"params\": {\"limit\": 5}}\n" + kFence;
    // The fence arrives split across chunks.
    peer_.once("POST", hosted::kPath,
               hosted::stream({hosted::meta(), hosted::delta(call.substr(0, 14)), hosted::delta(call.substr(14, 20)),
                               hosted::delta(call.substr(34)) + hosted::end()}));
    peer_.once("POST", hosted::kPath,
               hosted::stream({hosted::meta() + hosted::delta("No expenses yet. ") +
                               hosted::delta(kFence + "tool_call\n{\"tool\": \"query_expenses\", \"params\": {}}\n" + kFence) +
                               hosted::end()}));
    const auto first = turn("What did I spend?");
    ASSERT_TRUE(first) << first.error().message;
    const std::string result =
        "Tool result for query_expenses (applied filters: limit=5, sort=\"date_desc\"): No expenses found matching the query.";
    // The first stream sends its own closing chunk before the tool event, and the follow-up sends
    // another. A listener therefore sees two closing chunks in a turn that uses a tool, and the
    // first does not mean that the turn is over. The fence text is streamed as it came in both
    // rounds.
    EXPECT_EQ(events(), (std::vector<std::string>{
                            chunk(call.substr(0, 14)), chunk(call.substr(14, 20)), chunk(call.substr(34)), chunk("", true),
                            "chat:tool-executing \"query_expenses\"", chunk("No expenses yet. "),
                            chunk(kFence + "tool_call\n{\"tool\": \"query_expenses\", \"params\": {}}\n" + kFence),
                            chunk("", true)}));
    // The second reply's fence runs nothing: it is removed from the stored answer.
    EXPECT_EQ(stored(first->conversation_id),
              (std::vector<std::string>{"user/chat: What did I spend?", "assistant/tool_call: " + call,
                                        "user/tool_result: " + result, "assistant/chat: No expenses yet."}));
    const auto requests = peer_.requests();
    ASSERT_EQ(requests.size(), 2u);
    // The follow-up repeats the question, then gives the reply with its fence as the assistant's
    // turn and the tool's result as a user turn, which keeps the roles alternating.
    EXPECT_EQ(sent_turns(requests[1]),
              (std::vector<std::string>{"user: What did I spend?", "assistant: " + call, "user: " + result}));
    // Both requests of a turn carry the same system prompt.
    EXPECT_EQ(json::parse(requests[0].body)["system"], json::parse(requests[1].body)["system"]);

    // The next turn of the conversation sees the answers, not the tool rows.
    peer_.once("POST", hosted::kPath, hosted::stream({hosted::meta() + hosted::delta("Sure.") + hosted::end()}));
    const auto next = turn("Thanks", first->conversation_id);
    ASSERT_TRUE(next) << next.error().message;
    EXPECT_EQ(next->conversation_id, first->conversation_id);
    // Index 2 is the third request overall, after the two of the first turn. The stored tool_call
    // and tool_result rows are left out of it.
    EXPECT_EQ(sent_turns(peer_.requests().at(2)),
              (std::vector<std::string>{"user: What did I spend?", "assistant: No expenses yet.", "user: Thanks"}));
}

TEST_F(ChatTurn, FailedFollowUpKeepsTheThreeRowsAndEmitsNoDone) {
    // An unknown tool gives a result text and no error, so the turn reaches the follow-up request,
    // which is the one refused here.
    const std::string call = kFence + "tool_call\n{\"tool\": \"Query_Expenses\", \"params\": {}}\n" + kFence;
    peer_.once("POST", hosted::kPath, hosted::stream({hosted::meta() + hosted::delta(call) + hosted::end()}));
    peer_.once("POST", hosted::kPath, hosted::refused(400, "validation", "bad request"));
    const auto r = turn("hi");
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().kind, AppError::Kind::HostedAi);
    // A failed turn returns no id, so the conversation is read by number: the first one in a fresh
    // dataset is 1. The rows written before the failure stay.
    EXPECT_EQ(stored(1), (std::vector<std::string>{"user/chat: hi", "assistant/tool_call: " + call,
                                                   "user/tool_result: Tool result: Unknown tool 'Query_Expenses'"}));
    // The one closing chunk belongs to the first stream; the failed follow-up adds none.
    EXPECT_EQ(events(), (std::vector<std::string>{chunk(call), chunk("", true), "chat:tool-executing \"Query_Expenses\""}));
}

TEST_F(ChatTurn, ToolRefusalEndsTheTurnAfterTheToolRequestRow) {
    // A category_id without a category_name makes the tool itself return an error. One reply is
    // queued because the turn ends there and sends no follow-up.
    const std::string call = kFence + "tool_call\n{\"tool\": \"query_expenses\", \"params\": {\"category_id\": 7}}\n" + kFence;
    peer_.once("POST", hosted::kPath, hosted::stream({hosted::meta() + hosted::delta(call) + hosted::end()}));
    const auto r = turn("hi");
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().field, std::optional<std::string>("category_name"));
    // The tool_call row is written before the tool runs, so it remains while no tool_result row
    // follows.
    EXPECT_EQ(stored(1), (std::vector<std::string>{"user/chat: hi", "assistant/tool_call: " + call}));
}

TEST_F(ChatTurn, InvalidToolFenceIsAnEmptyAnswer) {
    // Content that is not JSON gives no tool call, so no second request is made. The fence is
    // still stripped, which leaves an empty answer, and the turn succeeds.
    peer_.once("POST", hosted::kPath,
               hosted::stream({hosted::meta() + hosted::delta(kFence + "tool_call\nnot json\n" + kFence) + hosted::end()}));
    const auto r = turn("");
    ASSERT_TRUE(r) << r.error().message;
    EXPECT_EQ(stored(r->conversation_id), (std::vector<std::string>{"user/chat: ", "assistant/chat: "}));
    EXPECT_EQ(count("SELECT COUNT(*) FROM chat_conversations WHERE title = ''"), 1);
}

TEST_F(ChatTurn, StaleConversationIdStoresNothing) {
    // No conversation has this id, so the foreign key of the message row rejects the insert and
    // SQLite's own message reaches the caller. The row is written before the request, hence the
    // service hears nothing.
    const auto r = turn("hello", 999999);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message, "FOREIGN KEY constraint failed");
    EXPECT_EQ(rows("chat_messages"), 0);
    EXPECT_EQ(rows("chat_conversations"), 0);
    EXPECT_EQ(peer_.request_count(), 0u);
}

TEST_F(ChatTurn, NoProviderForChatIsNotConfiguredAfterTheUserMessage) {
    // Without a base URL the turn turns to the provider held in ai_, and the one put there does
    // not serve chat.
    access_.base_url.reset();
    ASSERT_TRUE(ai::replace_provider(*ai_, ai::openai_provider("sk-test")));
    const auto r = turn("hello");
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().kind, AppError::Kind::NotConfigured);
    // The provider is found wanting only after the user's message is stored, so that row remains
    // although the turn fails.
    EXPECT_EQ(stored(1), (std::vector<std::string>{"user/chat: hello"}));
    EXPECT_TRUE(events().empty());
}

TEST_F(ChatTurn, OwnBedrockProviderStreamsTheAnswer) {
    access_.base_url.reset();
    test::FakeServer aws;
    test::bedrock::serve(aws, "unused", {"Fine", " thanks"});
    // With the base URL gone, the answer comes from this provider's client, which talks to the
    // local fake server. The events have the same form as with the hosted service.
    ASSERT_TRUE(ai::replace_provider(*ai_, std::make_shared<ai::AiProvider>(ai::AiProvider{ai::BedrockProvider{test::bedrock::client_for(aws)}})));
    const auto r = turn("hello");
    ASSERT_TRUE(r) << r.error().message;
    EXPECT_EQ(events(), (std::vector<std::string>{chunk("Fine"), chunk(" thanks"), chunk("", true)}));
    EXPECT_EQ(stored(1).back(), "assistant/chat: Fine thanks");
}

TEST_F(ChatTurn, DatasetSwitchDuringTheRequestStopsBeforeAnyWrite) {
    // The handler runs while the turn waits for its reply, so the other dataset is already open
    // when the answer arrives. The turn must notice this before it stores the answer, or the text
    // would land in the wrong dataset.
    peer_.on("POST", hosted::kPath, [this](const test::Recorded&) {
        open("other");
        return hosted::stream({hosted::meta() + hosted::delta("late answer") + hosted::end()});
    });
    const auto r = turn("hello");
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message, chat::kDatasetChanged);
    // The new dataset got nothing; the first keeps the user message only.
    EXPECT_EQ(rows("chat_messages"), 0);
    // These counts read the dataset that is open now, "other"; the first one has to be reopened to
    // look at its rows.
    EXPECT_EQ(rows("chat_conversations"), 0);
    open("default");
    EXPECT_EQ(stored(1), (std::vector<std::string>{"user/chat: hello"}));
}

TEST_F(ChatTurn, AttachmentGoesWithBothRequestsOfThisTurnOnly) {
    const auto file = outside() / "receipt.png";
    // The temporary stream is destroyed at the end of the statement, which closes the file, so the
    // bytes are on disk before a turn reads them.
    std::ofstream(file, std::ios::binary) << "\x89PNG-bytes";
    // The unknown tool forces a follow-up request, which shows whether the attachment travels with
    // it. Of the three queued replies two serve that turn and one the next; the refused turn below
    // uses none.
    const std::string call = kFence + "tool_call\n{\"tool\": \"nothing\", \"params\": null}\n" + kFence;
    peer_.once("POST", hosted::kPath, hosted::stream({hosted::meta() + hosted::delta(call) + hosted::end()}));
    peer_.once("POST", hosted::kPath, hosted::stream({hosted::meta() + hosted::delta("A receipt.") + hosted::end()}));
    peer_.once("POST", hosted::kPath, hosted::stream({hosted::meta() + hosted::delta("Yes.") + hosted::end()}));

    // Never picked in the open dialog: refused before anything is stored.
    auto refused = turn("look", std::nullopt, file.string());
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().field, std::optional<std::string>("attachment_unreadable"));
    EXPECT_EQ(rows("chat_conversations"), 0);

    // Recording the path as picked is what makes the same call succeed now.
    services::picked_files::remember(events_app_, file);
    const auto r = turn("look", std::nullopt, file.string());
    ASSERT_TRUE(r) << r.error().message;
    ASSERT_TRUE(turn("and?", r->conversation_id));
    const auto requests = peer_.requests();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(sent_turns(requests[0]), (std::vector<std::string>{"user: look +image"}));
    // In the follow-up the picture hangs on the last turn, the tool's result.
    EXPECT_EQ(sent_turns(requests[1]).back(), "user: Tool result: Unknown tool 'nothing' +image");
    // The next turn sends no attachment, and neither the file's name nor its bytes are found in
    // the stored messages, so a later turn could not restore it from there.
    for (const auto& line : sent_turns(requests[2])) EXPECT_EQ(line.find('+'), std::string::npos) << line;
    EXPECT_EQ(count("SELECT COUNT(*) FROM chat_messages WHERE content LIKE '%receipt.png%' OR content LIKE '%PNG-bytes%'"), 0);

    struct Refusal {
        std::string name;
        std::size_t size;
        std::string code;
    };
    // The sizes sit at the edges: 0 bytes, and 4 MiB plus one, which is 4194305. The .exe has a
    // harmless size, so its type alone is the reason for the refusal.
    for (const auto& [name, size, code] : std::vector<Refusal>{{"empty.pdf", 0, "attachment_empty"},
                                                               {"big.pdf", (4u << 20) + 1, "attachment_too_large"},
                                                               {"run.exe", 10, "attachment_unsupported_type"}}) {
        const auto p = outside() / name;
        std::ofstream(p, std::ios::binary) << std::string(size, 'x');
        // Without this the turn would stop at the earlier check and report attachment_unreadable
        // for all three files.
        services::picked_files::remember(events_app_, p);
        auto bad = turn("x", std::nullopt, p.string());
        ASSERT_FALSE(bad);
        EXPECT_EQ(bad.error().field, std::optional<std::string>(code));
    }
    // The one conversation is that of the successful turns above; the refused ones created none.
    EXPECT_EQ(rows("chat_conversations"), 1);
}

TEST_F(ChatTurn, NoDatasetIsNotConfiguredBeforeAnythingIsSent) {
    close_dataset();
    // With no dataset open there is nowhere to store the message, and the turn ends before the
    // service is contacted.
    const auto r = turn("hello");
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().kind, AppError::Kind::NotConfigured);
    EXPECT_EQ(peer_.request_count(), 0u);
}

// A message with a control character other than tab and line feed is refused before anything is
// stored or sent; a long message is the user's (the chat sets no length of its own).
TEST_F(ChatTurn, AMessageWithControlCharactersIsRefusedBeforeAnythingHappens) {
    // The explicit length 3 keeps the zero byte in the string; built from the bare literal it
    // would end after "a". The other two hold the escape character and DEL, which lies above the
    // printable range and not below it like the rest.
    for (const std::string& message : {std::string("a\0b", 3), std::string("\x1b[2J"), std::string("a\x7f")}) {
        const auto r = turn(message);
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error().to_object_text(),
                  R"({"field":"message","message":"Text must not contain control characters","type":"validation"})");
    }
    // Zero rows in both tables show that the check comes before the conversation is created, not
    // just before the message is stored.
    EXPECT_EQ(rows("chat_messages"), 0);
    EXPECT_EQ(rows("chat_conversations"), 0);
    EXPECT_EQ(peer_.request_count(), 0u);
}

// A huge answer is kept cut at 256 KiB with the note, so later turns and the messages read stay bounded.
TEST_F(ChatTurn, AHugeAnswerIsStoredCutWithANote) {
    // Sent in pieces, as a real stream would: 16 deltas of 64 KiB, 1 MiB in all.
    std::string body;
    for (int i = 0; i < 16; ++i) body += hosted::delta(std::string(64 * 1024, 'z'));
    peer_.once("POST", hosted::kPath, hosted::stream({hosted::meta(), body + hosted::end()}));
    // The tab and line feed are the two control characters that a message may contain, and they
    // are stored unchanged.
    const auto r = turn("Tell me everything\twith a tab\nand a line");
    ASSERT_TRUE(r) << r.error().message;
    const auto rows = stored(r->conversation_id);
    // ASSERT stops the test here if a row is missing, since the lines below index into the vector.
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0], "user/chat: Tell me everything\twith a tab\nand a line");
    // Of the 1 MiB received, the first quarter is kept, followed by the note.
    EXPECT_EQ(rows[1], "assistant/chat: " + std::string(chat::kMaxStoredAnswerBytes, 'z') + "\n\n[This answer was cut at 256 KiB.]");
}

}  // namespace
}  // namespace tavio
