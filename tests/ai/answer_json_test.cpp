// The JSON text cut out of a model's answer: fences of each kind, their fall-backs and the trim.
#include <gtest/gtest.h>

#include <string>

#include "ai/answer_json.hpp"

namespace tavio::ai {
namespace {

const std::string F = "```";

TEST(AnswerJson, ExtractJsonFromFencesOrTheWholeAnswer) {
    struct Case {
        std::string answer;
        std::string json;
    } cases[] = {
        {F + "json\n{\"a\":1}\n" + F, "{\"a\":1}"},
        {"Sure! Here it is:\n" + F + "json {\"a\":1}" + F + " thanks", "{\"a\":1}"},
        // A plain fence: the text starts after the first line feed that follows it.
        {F + "\n{\"a\":1}\n" + F, "{\"a\":1}"},
        {F + "javascript\n{\"a\":1}" + F, "{\"a\":1}"},
        {"Here you go:\n" + F + "javascript\n {\"a\":1} \n" + F + "\nDone.", "{\"a\":1}"},
        {F + "{\"a\":1}" + F, "{\"a\":1}"},
        // "JSON" in capitals is a plain fence: its first line is skipped.
        {F + "JSON\n{\"a\":1}\n" + F, "{\"a\":1}"},
        // A JSON fence without its closing fence falls back to the plain-fence rule, whose
        // closing fence is missing too: the whole answer, trimmed.
        {F + "json\n{\"a\":1}", F + "json\n{\"a\":1}"},
        {" " + F + "json {\"a\":1}", F + "json {\"a\":1}"},
        {"no fence {\"a\":1}", "no fence {\"a\":1}"},
        {"  {\"a\":1}\n\n", "{\"a\":1}"},
        // Unicode white space is trimmed too.
        {"\u00a0{}\u2003", "{}"},
        // The first JSON fence wins over an earlier plain one.
        {F + "\nx\n" + F + " and " + F + "json{\"b\":2}" + F, "{\"b\":2}"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(extract_json(c.answer), c.json) << c.answer;
}

}  // namespace
}  // namespace tavio::ai
