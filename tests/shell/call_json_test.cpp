// How both shells read a call's JSON text: the browser shell's request body and the window's page
// message, at depths far past the bound as well as at the bound itself.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "shell/call_json.hpp"

using nlohmann::json;
using tavio::shell::kMaxArgumentDepth;

namespace {

// `levels` arrays, one inside the other.
std::string nest(std::size_t levels) { return std::string(levels, '[') + std::string(levels, ']'); }

// Arguments nesting `levels` deep in all, the argument object counting as one.
std::string args_of_depth(std::size_t levels) { return R"({"conversation_id":1,"params":)" + nest(levels - 1) + "}"; }

}  // namespace

TEST(CallJson, ARequestBodyIsAnObjectWithinTheNestingBound) {
    struct Case {
        std::string body;
        std::optional<std::string> args;  // the arguments written out, else the refusal
        std::string refusal;
    } cases[] = {
        {"", "{}", ""},
        {R"({"a":1,"a":2})", R"({"a":2})", ""},
        {args_of_depth(kMaxArgumentDepth), json::parse(args_of_depth(kMaxArgumentDepth)).dump(), ""},
        {"[]", std::nullopt, "the arguments must be a JSON object"},
        {"{not json", std::nullopt, "malformed JSON body"},
        {std::string("{}\0x", 4), std::nullopt, "malformed JSON body"},
        {args_of_depth(kMaxArgumentDepth + 1), std::nullopt, "malformed JSON body"},
        {args_of_depth(100000), std::nullopt, "malformed JSON body"},
        {args_of_depth(1000000), std::nullopt, "malformed JSON body"},
        {R"({"options":)" + std::string(1000000, '{'), std::nullopt, "malformed JSON body"},
    };
    for (const auto& c : cases) {
        const auto read = tavio::shell::read_request_body(c.body);
        const std::string shown = c.body.substr(0, 40);
        if (c.args) {
            ASSERT_TRUE(read) << shown << ": " << read.error();
            EXPECT_EQ(read->dump(), *c.args) << shown;
        } else {
            ASSERT_FALSE(read) << shown;
            EXPECT_EQ(read.error(), c.refusal) << shown;
        }
    }
}

// Too deep arguments are never built, but the message keeps what the refusal needs to reach the call.
TEST(CallJson, APageMessageWithTooDeepArgumentsKeepsOnlyWhatAnswersIt) {
    const auto message = [](const std::string& args) {
        return R"({"kind":"invoke","id":7,"cmd":"execute_chat_action","args":)" + args + "}";
    };
    const json envelope = {{"kind", "invoke"}, {"id", 7}, {"cmd", "execute_chat_action"}};
    for (std::size_t depth : {kMaxArgumentDepth + 1, std::size_t{100000}, std::size_t{1000000}}) {
        const auto read = tavio::shell::read_page_message(message(args_of_depth(depth)));
        EXPECT_TRUE(read.too_deep) << depth;
        EXPECT_EQ(read.fields, envelope) << depth;
    }
    EXPECT_EQ(tavio::shell::too_deep_text(), "the arguments nest deeper than 64 levels");

    // At the bound the arguments arrive whole.
    const auto at_bound = tavio::shell::read_page_message(message(args_of_depth(kMaxArgumentDepth)));
    EXPECT_FALSE(at_bound.too_deep);
    EXPECT_EQ(at_bound.fields["args"], json::parse(args_of_depth(kMaxArgumentDepth)));

    // Nothing to answer: not JSON, not an object, a NUL byte.
    for (const std::string& text : {std::string("{\"kind\":\"invoke\",\"id\":7"), std::string("[1]"),
                                   std::string("{\"kind\":\"ready\"}\0", 17), message(std::string(1000000, '['))}) {
        const auto read = tavio::shell::read_page_message(text);
        EXPECT_TRUE(read.fields.is_null()) << text.substr(0, 40);
        EXPECT_FALSE(read.too_deep) << text.substr(0, 40);
    }
}
