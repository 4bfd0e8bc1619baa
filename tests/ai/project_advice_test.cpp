// The project advice without the database: the gate, the user prompt on a fixture (every line,
// the "none" forms, the filters), the system prompt's language, and the response.
#include <gtest/gtest.h>

#include "ai/project_advice.hpp"

namespace tavio::ai::project_advice {
namespace {

// Builds a request that passes the gate: 1000000 cents still needed, 120000 required per month,
// 40000 actually paid per month, 8 months left, in English. The values are given by position, and
// swapping two neighbouring amounts would still compile, so a change to the struct's field order
// must be repeated here and in the tables below.
ProjectAdviceRequest request(std::string name = "Trip to Lisbon") {
    return {std::move(name), 1000000, 120000, 40000, 8, "en"};
}

TEST(AdvicePrompt, GateOrderAndFields) {
    // An empty refusal means the request passes. The gate checks the name first, then the
    // remaining amount, then the monthly rate, and reports only the first failure: the row with a
    // blank name and two zeros names project_name alone. The ideographic space U+3000 counts as
    // blank. One cent is enough for both amounts, and an empty locale is not refused.
    struct Case {
        ProjectAdviceRequest request;
        std::optional<AppError> refusal;
    } cases[] = {
        {request(), std::nullopt},
        {{"   ", 0, 0, {}, {}, "en"}, AppError::validation("Project name is required for advice", "project_name")},
        {{"\u3000\t", 100, 100, {}, {}, "en"}, AppError::validation("Project name is required for advice", "project_name")},
        {{"", 100, 100, {}, {}, "en"}, AppError::validation("Project name is required for advice", "project_name")},
        {{"Trip", 0, 0, {}, {}, "en"}, AppError::validation("A reached goal has no pace to advise on", "remaining_cents")},
        {{"Trip", -5, 100, {}, {}, "en"}, AppError::validation("A reached goal has no pace to advise on", "remaining_cents")},
        {{"Trip", 100, 0, {}, {}, "en"},
         AppError::validation("No required monthly rate available for advice", "required_monthly_cents")},
        {{"Trip", 1, -1, {}, {}, "en"},
         AppError::validation("No required monthly rate available for advice", "required_monthly_cents")},
        {{" Trip ", 1, 1, {}, {}, ""}, std::nullopt},
    };
    for (const auto& c : cases) {
        const auto r = check_gate(c.request);
        if (!c.refusal) {
            EXPECT_TRUE(r) << c.request.project_name;
        } else {
            // Stops the test if the request passed, since there would be no error to read on the
            // next line.
            ASSERT_FALSE(r) << c.request.project_name;
            EXPECT_EQ(r.error(), *c.refusal);
        }
    }
}

TEST(AdvicePrompt, UserPromptWithEveryList) {
    AdviceInputs in;
    // The overage in the prompt is spent minus target: 62100 - 40000 = 22100 and 12550 - 10000 =
    // 2550.
    in.over_target = {{1, 1, "Groceries", 40000, 62100, false}, {2, 1, "Dining", 10000, 12550, false}};
    // Only Transit gets a line, with room of 20000 - 1000 = 19000 cents. The row without a target
    // and the row exactly at its target are left out.
    in.slack = {{3, "Transit", 1000, 20000, -95, "under"},
                {4, "No target", 10, std::nullopt, std::nullopt, "no_target"},
                {5, "At target", 5000, 5000, 0, "on_track"}};
    // Only chequing and savings accounts with a positive balance are listed, so a single cent is
    // enough for Rainy day. The credit card, the zero balance and the overdrawn account must not
    // appear.
    in.idle_cash = {{1, "Everyday", "chequing", 200000},
                    {2, "Rainy day", "savings", 1},
                    {3, "Visa", "credit_card", 5000},
                    {4, "Zero", "savings", 0},
                    {5, "Overdrawn", "chequing", -3}};
    // Agrees with the fixture: the listed idle cash is 200001 cents, and the remaining 799999 over
    // 8 months is 99999.875, rounded to 100000.
    in.adjusted_required_monthly_cents = 100000;
    // The blanks around the name must reach the prompt unchanged, which is why the expected first
    // line has three spaces after the colon and one before the line feed.
    auto r = request("  Trip to Lisbon ");
    EXPECT_EQ(build_user_prompt(r, in),
              "Savings goal:   Trip to Lisbon \n"
              "Still needed: 1000000 cents\n"
              "Required contribution rate: 120000 cents per month\n"
              "Recent actual contribution rate: 40000 cents per month\n"
              "Whole months left until the target date: 8\n"
              "Over-budget categories this month:\n"
              "- Groceries: target 40000 cents, spent 62100 cents, over by 22100 cents\n"
              "- Dining: target 10000 cents, spent 12550 cents, over by 2550 cents\n"
              "Accounts with idle cash the user could log toward this goal today:\n"
              "- Everyday (chequing): 200000 cents not assigned to any goal\n"
              "- Rainy day (savings): 1 cents not assigned to any goal\n"
              "If all the idle cash listed above were applied today, the required monthly rate would become: 100000 cents\n"
              "Budget categories with room to spare that could be redirected toward this goal:\n"
              "- Transit: target 20000 cents, recent average spend 1000 cents, room to spare 19000 cents");
}

TEST(AdvicePrompt, UserPromptWithNothingGathered) {
    // The two empty optionals are the recent rate and the months left. Both must be printed as
    // "not available" and not as zero.
    ProjectAdviceRequest r{"Car", 5000, 700, std::nullopt, std::nullopt, "fr"};
    AdviceInputs in;
    // Rows were gathered, but none qualifies for a line.
    in.slack = {{4, "No target", 10, std::nullopt, std::nullopt, "no_target"}};
    // Each row fails a different filter: the card by its account type, the chequing account by its
    // zero balance. The prompt must then use its "none" wording instead of a heading with nothing
    // below it.
    in.idle_cash = {{3, "Visa", "credit_card", 5000}, {1, "Everyday", "chequing", 0}};
    EXPECT_EQ(build_user_prompt(r, in),
              "Savings goal: Car\n"
              "Still needed: 5000 cents\n"
              "Required contribution rate: 700 cents per month\n"
              "Recent actual contribution rate: not available\n"
              "Whole months left until the target date: not available\n"
              "Over-budget categories this month: none — every category is at or under its target.\n"
              "Accounts with idle cash: none — every chequing and savings balance is already assigned to a goal.\n"
              "If all the idle cash listed above were applied today, the required monthly rate would become: not "
              "applicable — no target date or no idle cash listed\n"
              "Budget categories with room to spare: none — no category is meaningfully under its target.");
    // Zero months is a known value and must be printed as 0, unlike an empty optional. The
    // negative rate below likewise keeps its sign.
    r.months_to_target = 0;
    r.actual_monthly_cents = -250;
    const auto text = build_user_prompt(r, in);
    // The line feeds on both sides make the search match the whole line, so extra text before or
    // after it would fail.
    EXPECT_NE(text.find("\nWhole months left until the target date: 0\n"), std::string::npos);
    EXPECT_NE(text.find("\nRecent actual contribution rate: -250 cents per month\n"), std::string::npos);
}

TEST(AdvicePrompt, OverageSaturatesAtTheLimits) {
    AdviceInputs in;
    // The target is the negative of the int64 maximum, so the true overage is twice that maximum
    // and does not fit. A plain signed subtraction would overflow, which is undefined behaviour in
    // C++; the expected text shows the result held at 9223372036854775807.
    in.over_target = {{1, 1, "Huge", std::numeric_limits<std::int64_t>::min() + 1, std::numeric_limits<std::int64_t>::max(), false}};
    EXPECT_NE(build_user_prompt(request(), in).find("over by 9223372036854775807 cents"), std::string::npos);
}

TEST(AdvicePrompt, SystemPromptAsksForTheLanguage) {
    const auto fr = system_prompt("fr");
    EXPECT_TRUE(fr.starts_with("You are a calm personal finance educator advising on ONE savings goal"));
    EXPECT_NE(fr.find("\n\nLanguage and shape:\n- Write headline and body in French.\n"), std::string::npos);
    // Each heading is searched with the blank line before it and the start of its content, so a
    // heading that is present but run into the previous section, or left empty, fails.
    for (const auto heading : {"\n\nWhat to recommend:\n- ", "\n\nUse your own financial judgment:\n- ",
                               "\n\nFinancial health first:\n- ", "\n\nHard limits, which override everything above:\n- ",
                               "\n\nStyle example, for sentence shape only:\n\""})
        EXPECT_NE(fr.find(heading), std::string::npos) << heading;
    // The JSON pattern must be the very last text of the prompt, so anything appended after it
    // breaks this check.
    EXPECT_TRUE(fr.ends_with("Respond with ONLY valid JSON in this exact format:\n{\n  \"headline\": \"...\",\n  "
                             "\"body\": \"...\",\n  \"tone\": \"caution\"\n}"));
    // Only the exact value "fr" selects French. A regional form, upper case and an empty locale
    // all fall back to English.
    for (const std::string_view locale : {"en", "fr-CA", "FR", ""})
        EXPECT_NE(system_prompt(locale).find("- Write headline and body in English.\n"), std::string::npos) << locale;
    // Searches again from just after the first match, so the language is named exactly once and no
    // fixed part of the prompt mentions French.
    EXPECT_EQ(fr.find("French", fr.find("French") + 1), std::string::npos);
}

TEST(AdvicePrompt, ResponseEchoesTheRequestedName) {
    // The JSON carries no project name; it comes from the second argument and is returned with its
    // blanks intact. The other goal mentioned in the body has no influence on it.
    auto r = parse_advice_response(R"({"headline":"Move money","body":"From Everyday into Other Goal.","tone":"caution"})",
                                   " Trip ");
    // Prints the parser's message on failure and stops before the result is dereferenced.
    ASSERT_TRUE(r) << r.error().message;
    EXPECT_EQ(*r, (records::ProjectAdviceResponse{"Move money", "From Everyday into Other Goal.", "caution", " Trip "}));
    // A null tone makes the whole response fail, although the headline and body are usable.
    EXPECT_FALSE(parse_advice_response(R"({"headline":"H","body":"B","tone":null})", "Trip"));
}

}  // namespace
}  // namespace tavio::ai::project_advice
