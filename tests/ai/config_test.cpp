// A dataset's AI settings and the outcome lines of building its AI state.
#include <gtest/gtest.h>

#include <cstdlib>

#include "ai/config.hpp"
#include "ai/state.hpp"
#include "credentials.hpp"
#include "db/config.hpp"
#include "db/mod.hpp"
#include "support/log_capture.hpp"
#include "support/temp_dir.hpp"

using namespace tavio;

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
        if (c.provider) ASSERT_TRUE(db::config::set(conn, "ai_provider", c.provider));
        else ASSERT_TRUE(db::config::remove(conn, "ai_provider"));
        EXPECT_EQ(ai::read_ai_config(conn), c.expected) << c.configured << " " << (c.provider ? c.provider : "-");
    }
    // A settings read that fails counts as missing.
    ASSERT_TRUE(conn.execute_batch("DROP TABLE config"));
    EXPECT_EQ(ai::read_ai_config(conn), (ai::AiConfig{"bedrock", false}));
}

TEST(AiState, EachOutcomeIsLoggedAndTheStateStaysEmpty) {
    auto store = std::make_shared<credentials::MemoryStore>();
    credentials::select_store(store);
    ::unsetenv("OPENAI_API_KEY");
    struct Case {
        const char* dataset;
        ai::AiConfig config;
        const char* line;
    } cases[] = {
        {"default", {"openai", false}, "AI not configured, skipping client initialization"},
        {"default", {"openai", true}, "No OpenAI API key found"},
        {"p", {"openai", true}, "No OpenAI API key for this profile, leaving AI unconfigured"},
        {"p", {"bedrock", true}, "No Bedrock credentials for this profile, leaving AI unconfigured"},
        {"p", {"OpenAI", true}, "Unknown AI provider: OpenAI"},
        {"default", {"bedrock", true}, "AI provider clients are not available in this build; leaving AI unconfigured"},
    };
    for (const auto& c : cases) {
        test::LogCapture logs;
        EXPECT_FALSE(ai::init_ai_client(c.dataset, c.config).has_provider());
        EXPECT_EQ(logs.lines(), std::vector<std::string>{std::string("INFO tavio_lib::ai: ") + c.line}) << c.line;
    }
    // The environment key serves only the default dataset.
    ::setenv("OPENAI_API_KEY", "", 1);
    {
        test::LogCapture logs;
        ai::init_ai_client("p", {"openai", true});
        EXPECT_EQ(logs.messages("INFO"),
                  std::vector<std::string>{"No OpenAI API key for this profile, leaving AI unconfigured"});
    }
    ::unsetenv("OPENAI_API_KEY");
    credentials::select_store(nullptr);
}
