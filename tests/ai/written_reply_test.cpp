// The reply of the project advice and the trends insight: the strict reading of the payload with
// every refusal and its place, and the tone kept (the cut itself: answer_json_test).
#include <gtest/gtest.h>

#include "ai/written_reply.hpp"

namespace tavio::ai::written_reply {
namespace {

const std::string F = "```";

TEST(WrittenReply, ReadsObjectsAndArrays) {
    // The array form is read by position: headline, body, then an optional tone. An absent tone
    // stays empty at this stage, as the fallback to calm belongs to parse_reply.
    struct Case {
        std::string text;
        Payload payload;
    } cases[] = {
        {R"({"headline":"H","body":"B","tone":"caution"})", {"H", "B", "caution"}},
        {R"({"body":"B","headline":"H"})", {"H", "B", std::nullopt}},
        // Unknown keys are skipped whatever they hold.
        {R"({"headline":"H","confidence":0.9,"extra":{"x":[1,null]},"body":"B"})", {"H", "B", std::nullopt}},
        {R"(["H","B"])", {"H", "B", std::nullopt}},
        {R"(["H","B","positive"])", {"H", "B", "positive"}},
        {"{\"headline\":\"<b>H</b>\",\n\"body\":\"é \\u00e9\"}  \n", {"<b>H</b>", "é é", std::nullopt}},
    };
    for (const auto& c : cases) {
        auto r = read_payload(c.text);
        ASSERT_TRUE(r) << c.text << ": " << r.error();
        EXPECT_EQ(*r, c.payload) << c.text;
    }
}

TEST(WrittenReply, RefusalsNameTheFaultAndItsPlace) {
    // Columns count from 1. An absent field, a wrong type or a wrong length is placed at the
    // character that closes the payload: {"headline":"H"} has 16 characters, hence column 16, and
    // the 7 at column 13 is reported at the brace in column 25. A repeated key is placed at its
    // own opening quote, column 28, and trailing text at its first character that is not blank,
    // column 29.
    struct Case {
        std::string text;
        std::string refusal;
    } cases[] = {
        {R"({"headline":"H"})", "missing field `body` at line 1 column 16"},
        {"{\n  \"body\": \"B\"\n}", "missing field `headline` at line 3 column 1"},
        {R"({"headline":"H","body":"B","headline":"I"})", "duplicate field `headline` at line 1 column 28"},
        {R"({"headline":"H","body":"B","tone":null})", "invalid type: null, expected a string at line 1 column 39"},
        {R"({"headline":7,"body":"B"})", "invalid type: integer `7`, expected a string at line 1 column 25"},
        {R"({"headline":"H","body":["B"]})", "invalid type: sequence, expected a string at line 1 column 29"},
        {R"(["H"])", "invalid length 1, expected an array of 2 or 3 texts at line 1 column 5"},
        {R"(["H","B","calm","x"])", "invalid length 4, expected an array of 2 or 3 texts at line 1 column 20"},
        {R"(["H",2])", "invalid type: integer `2`, expected a string at line 1 column 7"},
        {R"("just text")",
         "invalid type: string \"just text\", expected an object with headline, body and tone at line 1 column 11"},
        {R"({"headline":"H","body":"B"} and more)", "trailing characters at line 1 column 29"},
    };
    for (const auto& c : cases) {
        auto r = read_payload(c.text);
        ASSERT_FALSE(r) << c.text;
        EXPECT_EQ(r.error(), c.refusal) << c.text;
    }
    // Syntax faults keep the reader's words and place.
    auto broken = read_payload("{\"headline\": \"H\",\n\"body\" \"B\"}");
    ASSERT_FALSE(broken);
    // In the second line the key takes columns 1 to 6 and the blank column 7, so the quote found
    // where a colon is due stands at column 8. Only the place is compared, since the wording
    // belongs to the JSON reader.
    EXPECT_TRUE(broken.error().ends_with(" at line 2 column 8")) << broken.error();
    EXPECT_FALSE(read_payload(""));
}

TEST(WrittenReply, ParseReplyCutsTrimsReadsAndKeepsTheTone) {
    // Only the exact lower-case tones caution and positive are kept here. Another spelling, an
    // unknown word or no tone at all becomes calm and does not refuse the reply. The ideographic
    // space U+3000 in the second case is not JSON whitespace, so it has to be trimmed before the
    // object is read.
    struct Case {
        std::string reply;
        std::string tone;
    } cases[] = {
        {F + "json\n{\"headline\":\"H\",\"body\":\"B\",\"tone\":\"positive\"}\n" + F, "positive"},
        {"\n\t {\"headline\":\"H\",\"body\":\"B\",\"tone\":\"caution\"}\u3000\n", "caution"},
        {"Here you go.\n" + F + "json\n{\"headline\":\"H\",\"body\":\"B\",\"tone\":\"Caution\"}\n" + F, "calm"},
        {"{\"headline\":\"H\",\"body\":\"B\",\"tone\":\"neutral\"}", "calm"},
        {"{\"headline\":\"H\",\"body\":\"B\"}", "calm"},
        {"[\"H\",\"B\",\"POSITIVE\"]", "calm"},
    };
    for (const auto& c : cases) {
        auto r = parse_reply(c.reply);
        ASSERT_TRUE(r) << c.reply << ": " << r.error().message;
        EXPECT_EQ(r->headline, "H");
        EXPECT_EQ(r->body, "B");
        EXPECT_EQ(r->tone, c.tone) << c.reply;
    }
    // Prose around an unfenced object refuses the answer.
    for (const std::string& reply : {std::string("Sure: {\"headline\":\"H\",\"body\":\"B\"}"),
                                    std::string("{\"headline\":\"H\",\"body\":\"B\"} Hope this helps!")}) {
        // Prose before a fenced block was accepted above because the fence marks where the object
        // lies. Without a fence the whole text is read as JSON, so words on either side make it
        // fail.
        auto r = parse_reply(reply);
        ASSERT_FALSE(r) << reply;
        EXPECT_EQ(r.error().kind, AppError::Kind::AiService);
        EXPECT_TRUE(r.error().message.starts_with("Failed to parse the AI response: ")) << r.error().message;
        EXPECT_TRUE(r.error().recoverable);
    }
    // The error is the fixed opening words followed by the refusal of read_payload unchanged, with
    // its place counted in the text that was read.
    EXPECT_EQ(parse_reply("{\"headline\":\"H\"}").error(),
              AppError::ai_service("Failed to parse the AI response: missing field `body` at line 1 column 16", true));
}

TEST(WrittenReply, LanguageIsFrenchOnlyForExactlyFr) {
    EXPECT_EQ(language_name("fr"), "French");
    // The comparison is exact: no trimming ("fr "), no case folding ("FR") and no match on the
    // language part alone ("fr-CA").
    for (const std::string_view other : {"en", "fr-CA", "FR", "", "fr ", "de"}) EXPECT_EQ(language_name(other), "English");
    EXPECT_EQ(default_tone(), "calm");
}

}  // namespace
}  // namespace tavio::ai::written_reply
