// The project advice and the trends insight end to end through the dispatcher, with a fake
// OpenAI service as the dataset's own provider and the fake hosted service: the prompts sent for
// a fixture dataset, the answers read back, and every way a call fails.
#include <gtest/gtest.h>

#include <mutex>

#include <nlohmann/json.hpp>

#include "ai/project_advice.hpp"
#include "ai/provider.hpp"
#include "ai/state.hpp"
#include "ai/trends_insight.hpp"
#include "secrets/credentials.hpp"
#include "fakes/hosted.hpp"
#include "fakes/openai.hpp"
#include "support/dataset.hpp"
#include "support/log_capture.hpp"

namespace tavio {
namespace {

using nlohmann::json;
using namespace std::chrono;
namespace openai = test::openai;

// Compares whole lines, so level, module and text must match exactly; a partial match does not
// count.
bool logged(const test::LogCapture& logs, const std::string& line) {
    const auto all = logs.lines();
    return std::find(all.begin(), all.end(), line) != all.end();
}

const std::string kReply = R"({"headline":"Move some idle cash","body":"I'd recommend moving $1,000.00.","tone":"caution"})";

// Runs the dispatcher against a fake OpenAI server. A test sets `reply_`, installs a provider with
// `use_openai`, calls a command, and can read back what was sent with `sent`. Without `use_openai`
// no provider is present, and some tests rely on that.
class AiWriting : public test::Dataset {
protected:
    void SetUp() override {
        Dataset::SetUp();
        app_.set_credentials(store_);
        app_.manage(ai_);
        // Makes March 2026 the current month, which the dates in `household` depend on: two
        // expenses fall in March and one in January.
        pin_utc(sys_days{year{2026} / 3 / 14});
        // The handler is registered once but looks at `reply_` when a request arrives, so a later
        // `reply_with` changes the next answer. A key other than `sk-test` is refused before the
        // reply is looked at.
        peer_.on("POST", openai::kChatPath, [this](const test::Recorded& r) {
            if (r.header("Authorization") != "Bearer sk-test") return openai::refused();
            std::lock_guard lock(mu_);
            return test::Scripted{.body = openai::chat_body(reply_)};
        });
    }
    void TearDown() override {
        // Workers are joined before the base class tears the dataset down, so none of them is
        // still running while that happens.
        app_.join_workers();
        Dataset::TearDown();
    }

    void use_openai(const std::string& key = "sk-test") {
        // Replaces the provider in the shared state, so a second call with another key takes
        // effect for the next command. A failed ASSERT leaves this helper but not the calling
        // test.
        ASSERT_TRUE(ai::replace_provider(
            *ai_, std::make_shared<const ai::AiProvider>(ai::AiProvider{ai::OpenAiProvider{openai::client_for(peer_, key)}})));
    }
    // Takes JSON and not just a string, so that a test can pass `nullptr` and have the model's
    // message content be null.
    void reply_with(json content) {
        std::lock_guard lock(mu_);
        reply_ = std::move(content);
    }
    // The system and user texts of the n-th request the fake received.
    std::pair<std::string, std::string> sent(std::size_t n = 0) {
        // `at` throws when fewer than n + 1 requests arrived, which fails the test instead of
        // reading past the end.
        const auto body = json::parse(peer_.requests().at(n).body);
        // EXPECT is used because the ASSERT macros return without a value and do not compile in a
        // function that returns one.
        EXPECT_EQ(body["messages"].size(), 2u);
        EXPECT_EQ(body["messages"][0]["role"], "system");
        EXPECT_EQ(body["messages"][1]["role"], "user");
        return {body["messages"][0]["content"], body["messages"][1]["content"]};
    }

    // Goes through the real command, so these expenses pass its checks, unlike the rows that one
    // test inserts by SQL.
    void spend(std::int64_t category_id, std::int64_t cents, const std::string& date) {
        ok("create_expense", {{"merchant", "Shop"}, {"amount_cents", cents}, {"budget_category_id", category_id}, {"date", date}});
    }
    // Groceries and Dining over their targets this month; Transit well under over three months;
    // two accounts with money no goal has claimed, one card.
    void household() {
        // Against their targets, March spending is 62100 of 40000 for Groceries and 12600 of 10000
        // for Dining, so both are over. Transit has no March expense and cannot be.
        const auto needs = budget_group("Needs");
        const auto groceries = budget_category(needs, "Groceries", 40000);
        const auto dining = budget_category(needs, "Dining", 10000);
        const auto transit = budget_category(needs, "Transit", 20000);
        spend(groceries, 62100, "2026-03-02");
        spend(dining, 12600, "2026-03-05");
        spend(transit, 3000, "2026-01-20");
        const auto everyday = account("Everyday", "chequing", 500000);
        // The odd amount is deliberate: half of 200001 is 100000.5, and the prompt must show
        // 100000, so the half cent is dropped.
        account("Rainy day", "savings", 200001);
        // The card has a negative balance and must not turn up in the list of idle cash.
        account("Visa", "credit_card", -90000);
        const auto trip = ok_json("create_project", {{"name", "Trip"}, {"target_cents", 2000000}})["id"].get<std::int64_t>();
        // Earmarks 100000 of the Everyday balance for the goal, which has to be taken off before
        // the idle share is worked out.
        ok("create_project_contribution",
           {{"project_id", trip}, {"account_id", everyday}, {"amount_cents", 100000}, {"date", "2026-03-01"}});
    }
    // `update` overwrites by key, so a test names just the fields it wants to change. The default
    // name has spaces around it, because both the prompt and the answer are expected to carry it
    // unaltered.
    static json advice_args(json extra = json::object()) {
        json args = {{"project_name", " Trip "},      {"remaining_cents", 1000000}, {"required_monthly_cents", 120000},
                     {"actual_monthly_cents", 40000}, {"months_to_target", 4},      {"locale", "fr"}};
        args.update(extra);
        return args;
    }
    // `target` and `delta` are JSON values so that a row can hold null for a category with no
    // target. The id is 1 in every row built here, so tests tell rows apart by name.
    static json row(const std::string& name, std::int64_t avg, json target, json delta, const std::string& status) {
        return {{"category_id", 1}, {"category_name", name}, {"avg_cents", avg},
                {"target_cents", target}, {"delta_pct", delta}, {"status", status}};
    }
    static json insight_args(json categories, json extra = json::object()) {
        json args = {{"months", 6}, {"window_label", "6M"}, {"locale", "en"}, {"categories", std::move(categories)}};
        args.update(extra);
        return args;
    }

    // Both the store and the AI state are shared with the application, so a change made in a test,
    // such as setting `poisoned`, is seen by the next command.
    std::shared_ptr<credentials::MemoryStore> store_ = std::make_shared<credentials::MemoryStore>();
    std::shared_ptr<ai::SharedAiState> ai_ = std::make_shared<ai::SharedAiState>();
    test::FakeServer peer_;
    // Guards `reply_`, which the test body writes and the server's handler reads.
    std::mutex mu_;
    // Holds a JSON string whose content is itself JSON text, as a chat reply carries it. The
    // command has to parse that inner text.
    json reply_ = kReply;
};

// Expense rows an older build stored with dates that are no day stay out of the figures: the
// trends and the advice still answer.
TEST_F(AiWriting, OddDatesWrittenByAnOlderBuildBreakNeitherTrendsNorAdvice) {
    household();
    use_openai();
    // One text is too short, one has the shape of a date but month 13 and day 45, and one is no
    // number at all. They are written straight to the table and attached to an existing category,
    // so they would count if their dates were not sorted out.
    for (const char* odd : {"12", "2026-13-45", "x"})
        exec(std::string("INSERT INTO expenses (merchant, amount_cents, budget_category_id, date, source) "
                         "SELECT 'Odd', 5002, id, '") +
             odd + "', 'manual' FROM budget_categories LIMIT 1");
    const auto trends = call("get_spending_trends", {{"months", 3}});
    EXPECT_TRUE(trends.ok) << trends.text;
    EXPECT_EQ(ok("generate_project_advice", advice_args()),
              R"({"headline":"Move some idle cash","body":"I'd recommend moving $1,000.00.","tone":"caution","project_name":" Trip "})");
}

// Averages divide by three months even where some had no spending. Groceries gives 62100 / 3 =
// 20700 and room of 19300, Transit 3000 / 3 = 1000 and room of 19000, Dining 12600 / 3 = 4200 and
// room of 5800. Dining drops out as the third, while Groceries appears both as over target this
// month and as having room on average.
TEST_F(AiWriting, AdviceOnAFixtureDataset) {
    household();
    use_openai();
    test::LogCapture logs;
    EXPECT_EQ(ok("generate_project_advice", advice_args()),
              R"({"headline":"Move some idle cash","body":"I'd recommend moving $1,000.00.","tone":"caution","project_name":" Trip "})");
    // An ASSERT, because `sent` reads the first request and there must be one. Exactly one also
    // shows that a good answer causes no second call.
    ASSERT_EQ(peer_.request_count(), 1u);
    const auto [system, user] = sent();
    // The locale shapes the system text; the user text stays in English although the request asks
    // for `fr`.
    EXPECT_EQ(system, ai::project_advice::system_prompt("fr"));
    // Everyday: 500000 less the 100000 earmarked, halved; Rainy day: 200001 halved. The adjusted
    // rate: (1000000 − 300000) / 4. Slack: the two with most room of three "under" categories.
    EXPECT_EQ(user,
              "Savings goal:  Trip \n"
              "Still needed: 1000000 cents\n"
              "Required contribution rate: 120000 cents per month\n"
              "Recent actual contribution rate: 40000 cents per month\n"
              "Whole months left until the target date: 4\n"
              "Over-budget categories this month:\n"
              "- Groceries: target 40000 cents, spent 62100 cents, over by 22100 cents\n"
              "- Dining: target 10000 cents, spent 12600 cents, over by 2600 cents\n"
              "Accounts with idle cash the user could log toward this goal today:\n"
              "- Everyday (chequing): 200000 cents not assigned to any goal\n"
              "- Rainy day (savings): 100000 cents not assigned to any goal\n"
              "If all the idle cash listed above were applied today, the required monthly rate would become: 175000 cents\n"
              "Budget categories with room to spare that could be redirected toward this goal:\n"
              "- Groceries: target 40000 cents, recent average spend 20700 cents, room to spare 19300 cents\n"
              "- Transit: target 20000 cents, recent average spend 1000 cents, room to spare 19000 cents");
    // The log line gives counts, with neither the goal's name nor any amounts.
    EXPECT_TRUE(logged(logs, "INFO tavio_lib::ai::project_advice: Generating project advice for one goal with 2 "
                              "over-target categories, 2 slack categories and 2 liquid accounts with idle cash"));
    EXPECT_TRUE(logged(logs, "INFO tavio_lib::ai::backend: AI invocation routed (operation=project_advice, provider=byo_openai)"));
}

TEST_F(AiWriting, AdviceFailures) {
    // Nothing configured: the request path has no provider.
    EXPECT_EQ(err("generate_project_advice", advice_args()), test::kNotConfigured);
    // With a provider in place, the refusals that follow can come only from the checks on the
    // request, not from missing configuration.
    use_openai();
    // The gate runs after the reads, before any request.
    EXPECT_EQ(err("generate_project_advice", advice_args({{"project_name", "   "}, {"remaining_cents", 0}})),
              R"({"field":"project_name","message":"Project name is required for advice","type":"validation"})");
    // Two fields are wrong on purpose, here and in the call before, to fix the order: name, then
    // remaining amount, then required rate. With both amounts at zero, the reached goal is what
    // gets reported.
    EXPECT_EQ(err("generate_project_advice", advice_args({{"remaining_cents", 0}, {"required_monthly_cents", 0}})),
              R"({"field":"remaining_cents","message":"A reached goal has no pace to advise on","type":"validation"})");
    EXPECT_EQ(err("generate_project_advice", advice_args({{"required_monthly_cents", 0}})),
              R"({"field":"required_monthly_cents","message":"No required monthly rate available for advice","type":"validation"})");
    EXPECT_EQ(peer_.request_count(), 0u);
    // Arguments are read before anything runs.
    EXPECT_EQ(err("generate_project_advice", advice_args({{"months_to_target", "4"}})),
              "\"invalid args `months_to_target` for command `generate_project_advice`: invalid type: string \\\"4\\\", "
              "expected i64\"");
    auto missing = advice_args();
    // Removing the key differs from giving it a wrong type: the answer names the missing key
    // instead of the type that was found.
    missing.erase("locale");
    EXPECT_EQ(err("generate_project_advice", missing),
              "\"invalid args `locale` for command `generate_project_advice`: command generate_project_advice missing required key locale\"");
    EXPECT_EQ(peer_.request_count(), 0u);

    // An unreadable answer, an answer without text, a refused key.
    reply_with("I think you should save more.");
    EXPECT_EQ(err("generate_project_advice", advice_args()),
              R"({"message":"Failed to parse the AI response: unexpected character `I`, expected a value at line 1 column 1","recoverable":true,"type":"ai_service"})");
    // A tone that is present but null is an error, not a reason to use a default. Column 39 is the
    // closing brace, directly after the null.
    reply_with(R"({"headline":"H","body":"B","tone":null})");
    EXPECT_EQ(err("generate_project_advice", advice_args()),
              R"({"message":"Failed to parse the AI response: invalid type: null, expected a string at line 1 column 39","recoverable":true,"type":"ai_service"})");
    // Null content is valid JSON from the provider but holds no text, so it gets its own message
    // and not a parse error.
    reply_with(nullptr);
    EXPECT_EQ(err("generate_project_advice", advice_args()),
              R"({"message":"No text response from the AI provider.","recoverable":true,"type":"ai_service"})");
    // The fake refuses this key. The caller sees the general "could not be reached" message, with
    // nothing to show that the key was the cause.
    use_openai("sk-revoked");
    EXPECT_EQ(err("generate_project_advice", advice_args()),
              R"({"message":"The AI provider could not be reached.","recoverable":true,"type":"ai_service"})");

    // The database errors come first: no dataset, a poisoned lock; then a poisoned AI state.
    close_dataset();
    // The empty name would fail the request check, yet the dataset error wins, so the data is read
    // before the request is judged.
    EXPECT_EQ(err("generate_project_advice", advice_args({{"project_name", ""}})), test::kNotConfigured);
    open("default");
    // The dataset was reopened first, since a closed one would answer before the AI state is
    // looked at.
    ai_->poisoned = true;
    EXPECT_EQ(err("generate_project_advice", advice_args()),
              R"({"message":"AI state lock poisoned","type":"database"})");
    // Cleared again so that the last answer can come only from the poisoned database lock.
    ai_->poisoned = false;
    poison();
    EXPECT_EQ(err("generate_project_advice", advice_args()), test::kPoisoned);
}

TEST_F(AiWriting, InsightSendsTheRowsAndEchoesTheLabel) {
    use_openai();
    // The reply sits in a Markdown code fence, which must be removed before parsing. Its tone
    // `Positive` is not taken as it stands: the expected answer has `calm`.
    reply_with("```json\n{\"headline\":\"Mostly on track\",\"body\":\"Groceries ran 14% over.\",\"tone\":\"Positive\"}\n```");
    test::LogCapture logs;
    // The middle row has no target: its nulls must be printed as `none` and `n/a`, not as zero.
    // The last one shows that a negative percentage keeps its sign.
    const json rows = {row("Groceries", 45678, 40000, 14, "over"), row("Fun", 1200, nullptr, nullptr, "no_target"),
                       row("Transit", 9200, 10000, -8, "on_track")};
    EXPECT_EQ(ok("generate_trends_insight", insight_args(rows, {{"locale", "fr"}})),
              R"({"headline":"Mostly on track","body":"Groceries ran 14% over.","tone":"calm","window_label":"6M"})");
    const auto [system, user] = sent();
    EXPECT_EQ(system, ai::trends_insight::system_prompt("fr"));
    EXPECT_EQ(user,
              "Window: 6M\nMonths in window: 6\n"
              "Category comparisons (avg monthly spend vs current monthly target):\n"
              "- Groceries: avg_cents=45678, target_cents=40000, delta_pct=14%, status=over\n"
              "- Fun: avg_cents=1200, target_cents=none, delta_pct=n/a, status=no_target\n"
              "- Transit: avg_cents=9200, target_cents=10000, delta_pct=-8%, status=on_track");
    EXPECT_TRUE(logged(logs, "INFO tavio_lib::ai::trends_insight: Generating trends insight for 3 categories (6M window)"));

    // It reads no data: with no dataset open it still answers.
    close_dataset();
    // A bare array is read by position, headline then body. The third element, the tone, is left
    // out and becomes `calm`.
    reply_with(R"(["Steady","Nothing stands out."])");
    EXPECT_EQ(ok("generate_trends_insight", insight_args(json::array({row("A", 1, 1, 0, "on_track")}))),
              R"({"headline":"Steady","body":"Nothing stands out.","tone":"calm","window_label":"6M"})");
}

TEST_F(AiWriting, InsightCapsWhatTheInterfaceSends) {
    use_openai();
    json rows = json::array();
    // Goes 50 rows past the limit, with names of 300 characters. The test needs `kMaxNameChars` to
    // stay below 300, or no name would be cut.
    for (std::size_t i = 0; i < ai::trends_insight::kMaxRows + 50; ++i)
        rows.push_back(row(std::string(300, 'n'), 100, 200, -50, "under"));
    ASSERT_TRUE(ok("generate_trends_insight", insight_args(rows)).starts_with("{\"headline\""));
    const auto user = sent().second;
    const auto lines = std::count(user.begin(), user.end(), '\n');
    // The prompt has three heading lines and then one line per row, with no line break at the end.
    // That gives 3 + kMaxRows lines and 2 + kMaxRows breaks.
    EXPECT_EQ(lines, static_cast<std::ptrdiff_t>(2 + ai::trends_insight::kMaxRows));
    // The colon directly after the name shows that it was cut to exactly the limit; the next check
    // makes sure that not one character more got through.
    EXPECT_NE(user.find("- " + std::string(ai::trends_insight::kMaxNameChars, 'n') + ": avg_cents=100"), std::string::npos);
    EXPECT_EQ(user.find(std::string(ai::trends_insight::kMaxNameChars + 1, 'n')), std::string::npos);
}

TEST_F(AiWriting, InsightFailures) {
    EXPECT_EQ(err("generate_trends_insight", insight_args(json::array({row("A", 1, 100, 0, "on_track")}))),
              test::kNotConfigured);
    use_openai();
    // An empty list and a list without usable targets are refused with different messages. In the
    // second, a target of 0 counts as no target, just like null.
    EXPECT_EQ(err("generate_trends_insight", insight_args(json::array())),
              R"({"field":"categories","message":"No category compare data provided","type":"validation"})");
    EXPECT_EQ(err("generate_trends_insight",
                  insight_args(json::array({row("A", 1, nullptr, nullptr, "no_target"), row("B", 1, 0, nullptr, "no_target")}))),
              R"({"field":"categories","message":"No budget targets available for insight","type":"validation"})");
    // A row that is not a comparison row is refused before anything runs.
    auto bad = row("A", 1, 100, 0, "on_track");
    // Cents must be whole numbers, so a fraction is refused while the arguments are read and not
    // rounded.
    bad["avg_cents"] = 1.5;
    EXPECT_EQ(err("generate_trends_insight", insight_args(json::array({bad}))),
              "\"invalid args `categories` for command `generate_trends_insight`: invalid type: floating point `1.5`, "
              "expected i64\"");
    bad = row("A", 1, 100, 0, "on_track");
    bad.erase("status");
    EXPECT_EQ(err("generate_trends_insight", insight_args(json::array({bad}))),
              "\"invalid args `categories` for command `generate_trends_insight`: missing field `status`\"");
    // None of the refusals so far may have reached the provider, although one was configured for
    // all but the first.
    EXPECT_EQ(peer_.request_count(), 0u);
    // The array form of a row reads too.
    ASSERT_TRUE(call("generate_trends_insight", insight_args(json::array({json::array({7, "A", 1, 100, 0, "on_track"})}))).ok);

    // A repeated key is an error; the later value does not silently win. Column 28 is where the
    // second `headline` begins.
    reply_with(R"({"headline":"H","body":"B","headline":"again"})");
    EXPECT_EQ(err("generate_trends_insight", insight_args(json::array({row("A", 1, 100, 0, "on_track")}))),
              R"({"message":"Failed to parse the AI response: duplicate field `headline` at line 1 column 28","recoverable":true,"type":"ai_service"})");
    // A missing field can be known only at the end of the object, so the error points to column
    // 12, the closing brace.
    reply_with(R"({"body":"B"})");
    EXPECT_EQ(err("generate_trends_insight", insight_args(json::array({row("A", 1, 100, 0, "on_track")}))),
              R"({"message":"Failed to parse the AI response: missing field `headline` at line 1 column 12","recoverable":true,"type":"ai_service"})");
    ai_->poisoned = true;
    EXPECT_EQ(err("generate_trends_insight", insight_args(json::array({row("A", 1, 100, 0, "on_track")}))),
              R"({"message":"AI state lock poisoned","type":"database"})");
}

// The hosted service answers first for a signed-in account; its errors reach the caller as they are.
class HostedWriting : public ::testing::Test {
protected:
    // `access_` holds a plain pointer to `marker_`, so the two must live equally long, which being
    // members of one fixture ensures. The address of the fake server stands in for the service's
    // own.
    HostedWriting() {
        access_.base_url = peer_.url();
        access_.tokens = test::hosted::signed_in();
        access_.marker = &marker_;
        access_.total_timeout = seconds(20);
    }
    test::FakeServer peer_;
    ai::hosted_bedrock::HostedAccess access_;
    ai::hosted_state::Marker marker_;
};

TEST_F(HostedWriting, BothFeaturesThroughTheHostedService) {
    namespace hosted = test::hosted;
    // The reply is cut in the middle of the key `body`, so the pieces must be joined before
    // parsing. The second piece also carries the end event, so one chunk can hold more than one
    // event. `once` serves a single request, which leaves room for the different answer below.
    peer_.once("POST", hosted::kPath,
               hosted::stream({hosted::meta(), hosted::delta("{\"headline\":\"H\",\"bo"),
                               hosted::delta("dy\":\"B\",\"tone\":\"positive\"}") + hosted::end()}));
    const ai::project_advice::ProjectAdviceRequest request{"Trip", 1000, 100, std::nullopt, 3, "en"};
    // Calls the generator directly and not through the dispatcher, so no dataset is needed. The
    // empty braces pass no context from the household's data.
    auto advice = ai::project_advice::generate_project_advice(access_, request, {}, nullptr);
    ASSERT_TRUE(advice) << advice.error().message;
    EXPECT_EQ(*advice, (records::ProjectAdviceResponse{"H", "B", "positive", "Trip"}));
    // The request names its feature in `operation`, which is how the two features are told apart
    // here, and the system text is the same one the user's own provider receives.
    const auto sent = json::parse(peer_.requests().at(0).body);
    EXPECT_EQ(sent["operation"], "project_advice");
    EXPECT_EQ(sent["system"], ai::project_advice::system_prompt("en"));

    peer_.once("POST", hosted::kPath, hosted::refused(429, "quota_exhausted", "Monthly AI quota used up"));
    auto insight = ai::trends_insight::generate_trends_insight(
        access_, {3, "3M", "en", {{1, "A", 1, 100, 0, "on_track"}}}, nullptr);
    ASSERT_FALSE(insight);
    // The service's kind and code must survive unchanged, so that a caller can recognise a used-up
    // quota instead of a general AI failure.
    EXPECT_EQ(insight.error().kind, AppError::Kind::HostedAi);
    EXPECT_EQ(insight.error().code, "quota_exhausted");
    EXPECT_EQ(json::parse(peer_.requests().at(1).body)["operation"], "trends_insight");
    // A gate refusal sends nothing.
    EXPECT_FALSE(ai::trends_insight::generate_trends_insight(access_, {3, "3M", "en", {}}, nullptr));
    // The count stays at the two earlier requests, the refused one included, because the empty
    // category list is turned down before anything is sent.
    EXPECT_EQ(peer_.request_count(), 2u);
}

}  // namespace
}  // namespace tavio
