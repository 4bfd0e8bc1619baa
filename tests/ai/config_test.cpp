// A dataset's AI settings and the outcome lines of building its AI state.
#include <gtest/gtest.h>

#include <cstdlib>

#include "ai/config.hpp"
#include "ai/provider.hpp"
#include "ai/state.hpp"
#include "secrets/credentials.hpp"
#include "db/config.hpp"
#include "db/mod.hpp"
#include "support/log_capture.hpp"
#include "support/temp_dir.hpp"

using namespace tavio;

// ai_configured counts as true only for the exact text "true"; "TRUE" and " true" read as false.
// The provider name passes through unchanged, so "OpenAI" stays as written and is turned down
// later, when the client is built.
TEST(AiConfig, ReadsTheTwoSettingsWithTheirDefaults) {
    test::TempDir tmp;
    auto conn = db::open_configured(tmp.path() / "tavio.db").value();
    EXPECT_EQ(ai::read_ai_config(conn), (ai::AiConfig{"bedrock", false}));
    struct Case {
        const char* configured;
        const char* provider;
        ai::AiConfig expected;
    } cases[] = {
        {"true", nullptr, {"bedrock", true}},
        {"TRUE", "openai", {"openai", false}},
        {" true", "OpenAI", {"OpenAI", false}},
        {"true", "openai", {"openai", true}},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(db::config::set(conn, "ai_configured", c.configured));
        // The cases share one database, so a case without a provider removes the row instead of
        // relying on its absence.
        if (c.provider) ASSERT_TRUE(db::config::set(conn, "ai_provider", c.provider));
        else ASSERT_TRUE(db::config::remove(conn, "ai_provider"));
        EXPECT_EQ(ai::read_ai_config(conn), c.expected) << c.configured << " " << (c.provider ? c.provider : "-");
    }
    // A settings read that fails counts as missing.
    ASSERT_TRUE(conn.execute_batch("DROP TABLE config"));
    // The last case stored "true" and "openai", so getting the defaults back shows that nothing of
    // it is kept once the table is gone.
    EXPECT_EQ(ai::read_ai_config(conn), (ai::AiConfig{"bedrock", false}));
}

// Runs one store through init_ai_client() for several datasets. Credentials are looked up under
// "tavio-" plus the dataset name, so "withkeys" finds its four entries. The default dataset may
// fall back to the environment and the standard AWS chain; a named one without full credentials
// stays without a provider.
TEST(AiState, EachOutcomeIsLoggedWithTheProviderItBuilt) {
    auto store = std::make_shared<credentials::MemoryStore>();
    ::unsetenv("OPENAI_API_KEY");
    ::unsetenv("AWS_REGION");
    store->put("tavio-withkeys", "openai_api_key", "sk-stored");
    store->put("tavio-withkeys", "aws_access_key_id", "AKIA1");
    store->put("tavio-withkeys", "aws_secret_access_key", "secret");
    store->put("tavio-withkeys", "aws_region", "eu-west-1");
    // Two of the three AWS entries count as none.
    store->put("tavio-partial", "aws_access_key_id", "AKIA2");
    store->put("tavio-partial", "aws_secret_access_key", "secret");
    struct Case {
        const char* dataset;
        ai::AiConfig config;
        const char* line;
        const char* provider;  // nullptr: none
        const char* region;
    } cases[] = {
        {"default", {"openai", false}, "AI not configured, skipping client initialization", nullptr, ""},
        {"withkeys", {"openai", false}, "AI not configured, skipping client initialization", nullptr, ""},
        {"default", {"openai", true}, "No OpenAI API key found", nullptr, ""},
        {"p", {"openai", true}, "No OpenAI API key for this profile, leaving AI unconfigured", nullptr, ""},
        {"withkeys", {"openai", true}, "Initializing OpenAI client", "openai", ""},
        {"p", {"bedrock", true}, "No Bedrock credentials for this profile, leaving AI unconfigured", nullptr, ""},
        {"partial", {"bedrock", true}, "No Bedrock credentials for this profile, leaving AI unconfigured", nullptr, ""},
        {"withkeys", {"bedrock", true}, "Initializing Bedrock client from keyring credentials", "bedrock", "eu-west-1"},
        {"default", {"bedrock", true}, "No keyring credentials, falling back to default AWS config", "bedrock",
         "us-east-1"},
        {"withkeys", {"OpenAI", true}, "Unknown AI provider: OpenAI", nullptr, ""},
    };
    for (const auto& c : cases) {
        // A new capture per case, so comparing the full list proves that building the state logs
        // exactly one line.
        test::LogCapture logs;
        const auto state = ai::init_ai_client(store, c.dataset, c.config);
        EXPECT_EQ(logs.lines(), std::vector<std::string>{std::string("INFO tavio_lib::ai: ") + c.line}) << c.line;
        // Stops on a mismatch, since the provider pointer is followed right after.
        ASSERT_EQ(state.has_provider(), c.provider != nullptr) << c.line;
        if (!c.provider) continue;
        EXPECT_EQ(state.provider->name(), c.provider);
        if (auto* b = std::get_if<ai::BedrockProvider>(&state.provider->client)) {
            EXPECT_EQ(b->client->region, c.region);
            // The keyring's keys are fixed; the default dataset's fallback reads the standard chain.
            EXPECT_EQ(b->client->credentials.has_value(), std::string(c.dataset) == "withkeys");
        } else {
            EXPECT_EQ(std::get<ai::OpenAiProvider>(state.provider->client).client.api_key, "sk-stored");
        }
    }
    // The environment serves the default dataset only; an empty key is still a key.
    ::setenv("OPENAI_API_KEY", "", 1);
    ::setenv("AWS_REGION", "ca-central-1", 1);
    {
        test::LogCapture logs;
        EXPECT_FALSE(ai::init_ai_client(store, "p", {"openai", true}).has_provider());
        const auto openai = ai::init_ai_client(store, "default", {"openai", true});
        ASSERT_TRUE(openai.has_provider());
        // Empty but set is told apart from unset: in the table above the same dataset and settings
        // gave no provider.
        EXPECT_EQ(std::get<ai::OpenAiProvider>(openai.provider->client).client.api_key, "");
        const auto bedrock = ai::init_ai_client(store, "default", {"bedrock", true});
        // AWS_REGION replaces the us-east-1 that the same dataset got while the variable was
        // unset.
        EXPECT_EQ(std::get<ai::BedrockProvider>(bedrock.provider->client).client->region, "ca-central-1");
        // One capture spans all three builds, so the lines come in call order.
        EXPECT_EQ(logs.messages("INFO"),
                  (std::vector<std::string>{"No OpenAI API key for this profile, leaving AI unconfigured",
                                            "Initializing OpenAI client",
                                            "No keyring credentials, falling back to default AWS config"}));
    }
    ::unsetenv("OPENAI_API_KEY");
    ::unsetenv("AWS_REGION");
}

// A copy taken before the replacement keeps its provider with key sk-1 after the shared state has
// been emptied, so a caller holding one can go on using it.
TEST(AiState, CopiesAreIndependentOfLaterReplacements) {
    ai::SharedAiState shared;
    ASSERT_TRUE(ai::replace_provider(shared, ai::openai_provider("sk-1")));
    auto copy = ai::copy_provider(shared).value();
    // A null provider empties the state; copying it then succeeds and gives null, which is not an
    // error.
    ASSERT_TRUE(ai::replace_provider(shared, nullptr));
    EXPECT_EQ(std::get<ai::OpenAiProvider>(copy->client).client.api_key, "sk-1");
    EXPECT_EQ(ai::copy_provider(shared).value(), nullptr);
    // With the flag set, both reading and replacing are refused, even a replacement that only
    // clears the provider.
    shared.poisoned = true;
    EXPECT_EQ(ai::copy_provider(shared).error(), AppError::database("AI state lock poisoned"));
    EXPECT_EQ(ai::replace_provider(shared, nullptr).error(), AppError::database("AI state lock poisoned"));
}
