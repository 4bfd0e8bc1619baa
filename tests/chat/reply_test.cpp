/*
 * Feeds fixed strings and rows to the chat's text helpers and compares whole results, with no
 * database or network. A reply goes through both fence functions: one reads the tool call, the
 * other strips fences to leave the text shown as the answer, so the two must agree on what counts
 * as a fence. The remaining tests pin the stream event payload, the title cut, the turning of
 * stored rows into model turns, and the size bound of a stored answer.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "chat/history.hpp"
#include "chat/reply.hpp"
#include "chat/turn.hpp"

namespace tavio {
namespace {

using chat::parse_tool_call;
using chat::remove_tool_fences;
using nlohmann::json;

const std::string kFence = "```";

TEST(ToolFences, ToolCallsAndCleanedAnswers) {
    struct Case {
        std::string reply;
        std::optional<chat::ToolCallRequest> call;
        std::string cleaned;
    };
    // nlohmann reads a list of pairs that start with a string as an object, so this is {"limit":5}
    // and not a nested array.
    const json limit5 = {{"limit", 5}};
    // A well-formed fence is removed even when its content gives no call, so a bad call cleans to
    // the text around it. "params" must be present but may be null: null gives a call with null
    // params, while leaving the key out gives none. A repeated "tool" key voids the call instead
    // of letting the last one win.
    const std::vector<Case> cases = {
        {"Let me look.\n" + kFence + "tool_call\n{\"tool\": \"query_expenses\", \"params\": {\"limit\": 5}}\n" + kFence,
         chat::ToolCallRequest{"query_expenses", limit5}, "Let me look."},
        // The object on the opening line: no fence at all.
        {kFence + "tool_call {\"tool\": \"x\", \"params\": {}}" + kFence, std::nullopt,
         kFence + "tool_call {\"tool\": \"x\", \"params\": {}}" + kFence},
        // Blanks and tabs (and a no-break space) before the line break still open a fence.
        {kFence + "tool_call \t\u00a0\n{\"tool\": \"x\", \"params\": null}\n" + kFence + " after",
         chat::ToolCallRequest{"x", nullptr}, "after"},
        // Two fences: the first is the call, both are removed; an action block stays.
        {kFence + "tool_call\n[\"first\", {\"a\": 1}]\n" + kFence + "\nmid\n" + kFence + "tool_call\n{\"tool\": \"second\", \"params\": {}}\n" +
             kFence + "\n" + kFence + "action\n{}\n" + kFence,
         chat::ToolCallRequest{"first", {{"a", 1}}}, "mid\n\n" + kFence + "action\n{}\n" + kFence},
        {kFence + "tool_call\n{\"tool\": \"x\"}\n" + kFence + "\nrest", std::nullopt, "rest"},
        {kFence + "tool_call\n{\"tool\": 3, \"params\": {}}\n" + kFence, std::nullopt, ""},
        {kFence + "tool_call\n{\"tool\": \"x\", \"tool\": \"y\", \"params\": {}}\n" + kFence, std::nullopt, ""},
        {kFence + "tool_call\n{\"tool\": \"x\", \"params\": {}} trailing\n" + kFence, std::nullopt, ""},
        {kFence + "tool_call\nnot json\n" + kFence, std::nullopt, ""},
        // Backticks inside a JSON string end the fence early.
        {kFence + "tool_call\n{\"tool\": \"x\", \"params\": {\"q\": \"" + kFence + "\"}}\n" + kFence, std::nullopt,
         "\"}}\n" + kFence},
        // Other keys are ignored and may repeat.
        {kFence + "tool_call\n{\"note\": 1, \"note\": 2, \"tool\": \"x\", \"params\": [1]}\n" + kFence,
         chat::ToolCallRequest{"x", json::array({1})}, ""},
        // An opening without its closing backticks is no fence.
        {"text " + kFence + "tool_call\n{\"tool\": \"x\", \"params\": {}}", std::nullopt,
         "text " + kFence + "tool_call\n{\"tool\": \"x\", \"params\": {}}"},
        {"  plain answer \n", std::nullopt, "plain answer"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(parse_tool_call(c.reply), c.call) << c.reply;
        EXPECT_EQ(remove_tool_fences(c.reply), c.cleaned) << c.reply;
    }
}

TEST(ToolFences, ChunkPayloadIsCompactInKeyOrder) {
    // The payload is compared as text, so spacing, key order and the escaped quote all count.
    EXPECT_EQ(chat::chunk_payload("a\"b", false), R"({"chunk":"a\"b","done":false})");
    EXPECT_EQ(chat::chunk_payload("", true), R"({"chunk":"","done":true})");
}

TEST(ConversationTitle, FortyCharactersThenTrimmed) {
    // The cut comes before the trim: the first 40 characters are 3 blanks and 37 letters, and
    // trimming leaves 37. Trimming first would give 40.
    EXPECT_EQ(chat::conversation_title("   " + std::string(47, 'a')), std::string(37, 'a'));
    EXPECT_EQ(chat::conversation_title("  short message  "), "short message");
    std::string accented;
    // Each letter takes two bytes in UTF-8, so 40 of them are 80 bytes. A limit counted in bytes
    // would keep 20 letters and fail here.
    for (int i = 0; i < 45; ++i) accented += "\u00e9";
    std::string forty;
    for (int i = 0; i < 40; ++i) forty += "\u00e9";
    EXPECT_EQ(chat::conversation_title(accented), forty);
    EXPECT_EQ(chat::conversation_title(""), "");
    // The 40th character is the blank before "tail"; it survives the cut and is then trimmed,
    // leaving 39.
    EXPECT_EQ(chat::conversation_title(std::string(39, 'b') + " tail"), std::string(39, 'b'));
}

records::ChatMessage row(const std::string& role, const std::string& content, const std::string& type = "chat") {
    return {0, 1, role, content, type, ""};
}

using Turns = std::vector<ai::backend::AiTurn>;
constexpr auto U = ai::backend::Role::User;
constexpr auto A = ai::backend::Role::Assistant;

TEST(HistoryTurns, MergeAlternateAndTrim) {
    struct Case {
        std::vector<records::ChatMessage> rows;
        Turns turns;
    };
    // The expected turns begin and end with a user turn and alternate in between. Assistant rows
    // before the first user row or after the last one are dropped, system rows are skipped, and
    // neighbours of one role are joined by a blank line. Rows of assistant messages alone
    // therefore give no turns.
    const std::vector<Case> cases = {
        {{row("user", "hi")}, {{U, "hi"}}},
        {{row("user", "1"), row("assistant", "4"), row("user", "5"), row("assistant", "6", "tool_call"),
          row("user", "7", "tool_result")},
         {{U, "1"}, {A, "4"}, {U, "5"}, {A, "6"}, {U, "7"}}},
        {{row("assistant", "call", "tool_call"), row("user", "result", "tool_result")}, {{U, "result"}}},
        {{row("user", "first"), row("user", "second")}, {{U, "first\n\nsecond"}}},
        {{row("user", "q"), row("assistant", "answer"), row("assistant", "Done."), row("user", "next")},
         {{U, "q"}, {A, "answer\n\nDone."}, {U, "next"}}},
        {{row("assistant", "hello"), row("user", "q"), row("assistant", "a")}, {{U, "q"}}},
        {{row("assistant", "a"), row("assistant", "b")}, {}},
        {{row("system", "x"), row("user", "q")}, {{U, "q"}}},
        {{}, {}},
    };
    for (const auto& c : cases) EXPECT_EQ(chat::history_turns(c.rows), c.turns);
}

// A stored answer stops at 256 KiB, on a whole character, with a note that it was cut.
TEST(ChatReply, AStoredAnswerIsCutAt256KiBWithANote) {
    EXPECT_EQ(chat::bounded_answer("short"), "short");
    // Exactly at the bound nothing is cut and no note is added.
    const std::string exact(chat::kMaxStoredAnswerBytes, 'a');
    EXPECT_EQ(chat::bounded_answer(exact), exact);
    const std::string cut = chat::bounded_answer(std::string(50 * 1024 * 1024, 'a'));
    // The note comes on top of the bound, so a cut answer is longer than kMaxStoredAnswerBytes by
    // the length of the note.
    EXPECT_EQ(cut, std::string(chat::kMaxStoredAnswerBytes, 'a') + "\n\n[This answer was cut at 256 KiB.]");
    // A two-byte letter across the bound is left out whole.
    std::string accented(chat::kMaxStoredAnswerBytes - 1, 'a');
    // The letter's first byte is the last one within the bound and its second byte falls outside,
    // so the cut moves back by one byte.
    accented += "\xc3\xa9tail";
    EXPECT_EQ(chat::bounded_answer(accented),
              std::string(chat::kMaxStoredAnswerBytes - 1, 'a') + "\n\n[This answer was cut at 256 KiB.]");
}

}  // namespace
}  // namespace tavio
