// Reading and writing the template document.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "records/budget_template.hpp"

using namespace tavio;
using records::read_budget_template;
using records::SystemBudgetTemplate;

namespace {

// Builds a document with one group and one category. `top` is pasted in front of the name key, so
// it must be empty or end with a comma, and `category` is the inside of the category object.
std::string doc(const std::string& top, const std::string& category = R"("name":"Rent","target_cents":5)") {
    return "{" + top + R"("name":"T","groups":[{"name":"G","categories":[{)" + category + "}]}]}";
}

}  // namespace

// An absent target_cents and an explicit null both read as nullopt. Unknown keys are skipped at
// the root and inside a group, nested values included, and white space after the closing brace is
// accepted.
TEST(TemplateDocument, ReadsTheFieldsItKnowsAndSkipsTheRest) {
    auto t = read_budget_template(
        R"({"format_version":1,"author":{"deep":[1,{"x":null}]},"id":null,"name":"Mine","description":"d",)"
        R"("groups":[{"name":"G","extra":1,"categories":[{"name":"A","target_cents":null},{"name":"B"},)"
        R"({"name":"C","target_cents":-5}]}]} )"
        "\n\t");
    ASSERT_TRUE(t) << t.error();
    EXPECT_EQ(*t, (SystemBudgetTemplate{1, std::nullopt, "Mine", "d",
                                        {{"G", {{"A", std::nullopt}, {"B", std::nullopt}, {"C", -5}}}}}));
    // Bounds are the template check's: the reader takes any 32-bit version and 64-bit target.
    EXPECT_EQ(read_budget_template(doc(R"("format_version":-2147483648,)", R"("name":"A","target_cents":9223372036854775807)"))
                  .value()
                  .groups[0]
                  .categories[0]
                  .target_cents,
              INT64_MAX);
}

// One bad value refuses the document. 1.0 counts as floating point although it is whole, and
// 2147483648 is one past the 32-bit maximum, so it is an invalid value and not an invalid type.
TEST(TemplateDocument, RefusesTheWholeDocument) {
    const std::string v1 = R"("format_version":1,)";
    // Errors are compared whole, so these rows fix their wording and position. Columns count from
    // 1: the repeated name key opens at column 44, behind 43 characters that end with a comma, and
    // the stray brace sits at 105, after a document of 103 characters and a space.
    struct Case {
        std::string text;
        std::string error;
    } cases[] = {
        {doc(R"("format_version":1.0,)"), "invalid type: floating point `1`, expected i32 at format_version"},
        {doc(R"("format_version":"1",)"), "invalid type: string \"1\", expected i32 at format_version"},
        {doc(R"("format_version":2147483648,)"), "invalid value: integer `2147483648`, expected i32 at format_version"},
        {doc(""), "missing field `format_version` at (root)"},
        {doc(v1 + R"("id":5,)"), "invalid type: integer `5`, expected a string at id"},
        {doc(v1, R"("target_cents":1)"), "missing field `name` at groups[0].categories[0]"},
        {doc(v1, R"("name":"A","target_cents":1.5)"), "invalid type: floating point `1.5`, expected i64 at groups[0].categories[0].target_cents"},
        {doc(v1, R"("name":"A","target_cents":"5")"), "invalid type: string \"5\", expected i64 at groups[0].categories[0].target_cents"},
        {doc(v1, R"("name":null)"), "invalid type: null, expected a string at groups[0].categories[0].name"},
        {R"({"format_version":1,"name":"T","groups":[{"categories":[]}]})", "missing field `name` at groups[0]"},
        {R"({"format_version":1,"name":"T","groups":{}})", "invalid type: map, expected a sequence at groups"},
        {R"({"format_version":1,"name":"T","groups":[],"name":"U"})", "duplicate key `name` at line 1 column 44"},
        {doc(v1) + " {}", "unexpected text after the JSON value at line 1 column 105"},
        {"[]", "invalid type: sequence, expected a map at (root)"},
    };
    for (const auto& c : cases) {
        auto r = read_budget_template(c.text);
        ASSERT_FALSE(r) << c.text;
        EXPECT_EQ(r.error(), c.error) << c.text;
    }
}

// Absent values are written as null and not left out. The quote marks are escaped, the two UTF-8
// bytes of the accented letter stay as they are, and no newline follows the last brace.
TEST(TemplateDocument, WritesEveryKeyInOrderPrettyPrinted) {
    SystemBudgetTemplate t{1, std::nullopt, "My Budget", std::nullopt, {{"Caf\xC3\xA9 \"A\"", {{"x", std::nullopt}}}}};
    EXPECT_EQ(records::pretty_budget_template(t),
              "{\n"
              "  \"format_version\": 1,\n"
              "  \"id\": null,\n"
              "  \"name\": \"My Budget\",\n"
              "  \"description\": null,\n"
              "  \"groups\": [\n"
              "    {\n"
              "      \"name\": \"Caf\xC3\xA9 \\\"A\\\"\",\n"
              "      \"categories\": [\n"
              "        {\n"
              "          \"name\": \"x\",\n"
              "          \"target_cents\": null\n"
              "        }\n"
              "      ]\n"
              "    }\n"
              "  ]\n"
              "}");
    // Closes the circle: the nulls written for id, description and target must come back as
    // nullopt.
    EXPECT_EQ(read_budget_template(records::pretty_budget_template(t)).value(), t);
}
