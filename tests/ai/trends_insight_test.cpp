// The trends insight without a provider: the gate, the cap on the rows the interface sends, the
// user prompt on a fixture, the system prompt's language and the response.
#include <gtest/gtest.h>

#include "ai/trends_insight.hpp"
#include "base/text.hpp"

namespace tavio::ai::trends_insight {
namespace {

using records::CategoryCompareRow;

// An empty list and a list without a usable target are refused with different messages, both tied
// to the categories field, so the order of the two checks shows in the result.
TEST(TrendsInsight, Gate) {
    const auto no_rows = AppError::validation("No category compare data provided", "categories");
    const auto no_targets = AppError::validation("No budget targets available for insight", "categories");
    // An empty refusal means that the gate lets the rows through. A target that is absent, 0 or
    // negative does not help a list pass, while a single target of 1 cent beside a row without one
    // is enough. The delta in that row fits its numbers: (100 - 1) / 1 is 9900 %.
    struct Case {
        std::vector<CategoryCompareRow> rows;
        std::optional<AppError> refusal;
    } cases[] = {
        {{}, no_rows},
        {{{1, "A", 100, std::nullopt, std::nullopt, "no_target"}, {2, "B", 100, 0, std::nullopt, "no_target"},
          {3, "C", 100, -5, std::nullopt, "no_target"}},
         no_targets},
        {{{1, "A", 100, std::nullopt, std::nullopt, "no_target"}, {2, "B", 100, 1, 9900, "over"}}, std::nullopt},
    };
    for (const auto& c : cases) {
        const auto r = check_gate(c.rows);
        if (!c.refusal) {
            EXPECT_TRUE(r);
        } else {
            ASSERT_FALSE(r);
            EXPECT_EQ(r.error(), *c.refusal);
        }
    }
}

TEST(TrendsInsight, UserPromptListsEveryRowInOrder) {
    // The deltas fit the amounts: Groceries is (45678 - 40000) / 40000, about 14.2 %, given as 14,
    // and Transit is (9200 - 10000) / 10000, or -8 %.
    const TrendsInsightRequest r{6, "6M", "en",
                                 {{1, "Groceries", 45678, 40000, 14, "over"},
                                  {2, "Fun", 1200, std::nullopt, std::nullopt, "no_target"},
                                  {3, "Transit", 9200, 10000, -8, "on_track"},
                                  {4, "Gifts", -50, 0, std::nullopt, "no_target"}}};
    // An absent target is written as none but a target of 0 as 0, so the model can tell them apart
    // even though both rows have the status no_target. The text ends with the last row, without a
    // line break.
    EXPECT_EQ(build_user_prompt(r),
              "Window: 6M\n"
              "Months in window: 6\n"
              "Category comparisons (avg monthly spend vs current monthly target):\n"
              "- Groceries: avg_cents=45678, target_cents=40000, delta_pct=14%, status=over\n"
              "- Fun: avg_cents=1200, target_cents=none, delta_pct=n/a, status=no_target\n"
              "- Transit: avg_cents=9200, target_cents=10000, delta_pct=-8%, status=on_track\n"
              "- Gifts: avg_cents=-50, target_cents=0, delta_pct=n/a, status=no_target");
    // The builder does not judge its input: an empty label and a negative month count are written
    // as they are. Without rows the text stops right after the heading's colon.
    const TrendsInsightRequest odd{-2, "", "en", {}};
    EXPECT_EQ(build_user_prompt(odd),
              "Window: \nMonths in window: -2\nCategory comparisons (avg monthly spend vs current monthly target):");
}

TEST(TrendsInsight, RowsAreCappedInCountAndNameLength) {
    std::vector<CategoryCompareRow> rows;
    // Five rows more than the cap, numbered in order, so that the checks below can tell which ones
    // were kept.
    for (std::size_t i = 0; i < kMaxRows + 5; ++i)
        rows.push_back({static_cast<std::int64_t>(i), "Row " + std::to_string(i), 100, 200, -50, "under"});
    // A long name of two-byte characters is cut on a character boundary.
    rows[0].category_name = std::string(kMaxNameChars + 40, 'x');
    // The name is emptied first so that it holds nothing but two-byte characters. Its byte length
    // is then twice its character count, and a cut that counted bytes would keep too few
    // characters.
    rows[1].category_name.clear();
    for (std::size_t i = 0; i < kMaxNameChars + 3; ++i) rows[1].category_name += "é";
    const auto capped = capped_rows(rows);
    ASSERT_EQ(capped.size(), kMaxRows);
    EXPECT_EQ(capped[0].category_name, std::string(kMaxNameChars, 'x'));
    // The limit counts characters, not bytes, so exactly kMaxNameChars of them remain although
    // they take up twice as many bytes.
    EXPECT_EQ(text::count_scalars(capped[1].category_name), kMaxNameChars);
    EXPECT_TRUE(text::is_valid_utf8(capped[1].category_name));
    // A row with a short name passes through unchanged in all its fields.
    EXPECT_EQ(capped[2], rows[2]);
    // The rows at the front are kept and the surplus is dropped from the end.
    EXPECT_EQ(capped.back(), rows[kMaxRows - 1]);
}

TEST(TrendsInsight, SystemPromptAsksForTheLanguage) {
    const auto fr = system_prompt("fr");
    EXPECT_TRUE(fr.starts_with("You are a calm personal finance educator. Compare the user's average monthly spending "
                               "trends against their current monthly budget targets.\n\nRules:\n"));
    // The line breaks on both sides make this match a whole line of the rules, not a part of a
    // longer one.
    EXPECT_NE(fr.find("\n- Write headline and body in French.\n"), std::string::npos);
    EXPECT_TRUE(fr.ends_with("Respond with ONLY valid JSON in this exact format:\n{\n  \"headline\": \"...\",\n  "
                             "\"body\": \"...\",\n  \"tone\": \"calm\"\n}"));
    // Only the exact text fr selects French. A regional form, upper case or an empty locale falls
    // back to English.
    for (const std::string_view locale : {"en", "fr-CA", "FR", ""})
        EXPECT_NE(system_prompt(locale).find("\n- Write headline and body in English.\n"), std::string::npos) << locale;
}

TEST(TrendsInsight, ResponseEchoesTheRequestedLabel) {
    // The reply is fenced and has no tone, and its body speaks of 12 months while the request was
    // for 3M. The label must come from the argument and the tone from the default, whatever the
    // text says.
    auto r = parse_insight_response("```json\n{\"headline\":\"Steady\",\"body\":\"Over 12 months...\"}\n```", "3M");
    ASSERT_TRUE(r) << r.error().message;
    EXPECT_EQ(*r, (records::TrendsInsightResponse{"Steady", "Over 12 months...", "calm", "3M"}));
    EXPECT_EQ(default_tone(), "calm");
    // A headline is required: it has no default, unlike the tone.
    EXPECT_FALSE(parse_insight_response(R"({"body":"B"})", "3M"));
}

}  // namespace
}  // namespace tavio::ai::trends_insight
