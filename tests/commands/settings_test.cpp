// The AI provider settings commands through the dispatcher, with the OpenAI and Bedrock fakes:
// what each command stores (credential entries, settings rows, the AI state), the refusals and
// where each stops, the profile-changed guard, and that no secret reaches the log.
#include <gtest/gtest.h>

#include <cstdlib>

#include "ai/provider.hpp"
#include "ai/state.hpp"
#include "secrets/credentials.hpp"
#include "db/config.hpp"
#include "fakes/bedrock.hpp"
#include "fakes/openai.hpp"
#include "support/dataset.hpp"
#include "support/log_capture.hpp"

using namespace tavio;
using test::FakeServer;
using test::Scripted;

namespace {

// These texts are compared with whole answers, so the key order and the absence of further fields
// are part of what the tests check.
const std::string kInvalid = R"({"message":"AI credentials are invalid","setup_url":"/settings","type":"invalid_credentials"})";
const std::string kUnavailable = R"({"message":"AI service unreachable","type":"unavailable"})";

// Runs the commands against two local fake services, an in-memory credential store and an AI
// state. The fixture shares the store and the state with the app through shared pointers, so a
// test can look at what a command left behind, or break either of them, without going through
// another command.
class AiSettings : public test::Dataset {
protected:
    void SetUp() override {
        test::Dataset::SetUp();
        app_.set_credentials(store_);
        app_.manage(ai_);
        ::setenv("TAVIO_TEST_OPENAI_URL", (openai_.url() + "/v1").c_str(), 1);
        ::setenv("TAVIO_TEST_BEDROCK_URL", bedrock_.url().c_str(), 1);
        // This is the one OpenAI key that the tests here save with success. Other values, such as
        // "sk-wrong", come back as invalid credentials.
        test::openai::serve(openai_, "sk-right-key");
        test::bedrock::serve(bedrock_);
    }
    void TearDown() override {
        // The workers are joined first because changing the environment while another thread reads
        // it is a data race. The variables belong to the process, so they are removed to keep
        // later tests from seeing the addresses of these fakes.
        app_.join_workers();
        ::unsetenv("TAVIO_TEST_OPENAI_URL");
        ::unsetenv("TAVIO_TEST_BEDROCK_URL");
        test::Dataset::TearDown();
    }

    // The defaults make a save that succeeds. A test replaces only the secret or only the region,
    // so a refusal can have just that one cause.
    nlohmann::json aws(const std::string& secret = test::bedrock::kSecret, const std::string& region = "ca-central-1") {
        return {{"access_key", test::bedrock::kKeyId}, {"secret_key", secret}, {"region", region}};
    }
    // Reads the settings row itself, past the commands. An empty optional means that there is no
    // row, which differs from a row that says "not configured".
    std::optional<std::string> setting(const char* key) { return db::config::get(c(), key); }
    // Reports the provider held in the shared state, or "none" when there is none. The value()
    // call needs the copy to succeed, so this is not for a test that has poisoned the state.
    std::string provider_name() {
        auto p = ai::copy_provider(*ai_).value();
        return p ? std::string(p->name()) : "none";
    }

    std::shared_ptr<credentials::MemoryStore> store_ = std::make_shared<credentials::MemoryStore>();
    std::shared_ptr<ai::SharedAiState> ai_ = std::make_shared<ai::SharedAiState>();
    FakeServer openai_, bedrock_;
};

}  // namespace

TEST_F(AiSettings, FreshDatasetAndAnOpenAiSave) {
    // The region has a default even before a provider is chosen, and it stays the same after an
    // OpenAI save, which sends no region.
    EXPECT_EQ(ok("get_ai_config"), R"({"provider":null,"configured":false,"region":"us-east-1"})");
    EXPECT_EQ(err("test_ai_connection"), test::kNotConfigured);

    EXPECT_EQ(ok("save_openai_credentials", {{"api_key", "sk-right-key"}}), "null");
    EXPECT_EQ(store_->peek("tavio", "openai_api_key"), "sk-right-key");
    EXPECT_EQ(ok("get_ai_config"), R"({"provider":"openai","configured":true,"region":"us-east-1"})");
    EXPECT_EQ(provider_name(), "openai");
    EXPECT_EQ(ok("test_ai_connection"), R"({"status":"ok","provider":"openai"})");

    // The key is revoked later: the test reports the service unreachable, not the key invalid.
    openai_.on("GET", test::openai::kModelsPath, [](const test::Recorded&) { return test::openai::refused(); });
    // The saved key was accepted before, so a refusal at this point is reported differently from
    // one during a save, which would answer kInvalid.
    EXPECT_EQ(err("test_ai_connection"), kUnavailable);

    // Clearing keeps the provider row, and the state is empty.
    EXPECT_EQ(ok("clear_ai_credentials"), "null");
    // "configured" turns false although the provider is still named, so the provider field alone
    // does not tell whether the AI can be used.
    EXPECT_EQ(ok("get_ai_config"), R"({"provider":"openai","configured":false,"region":"us-east-1"})");
    EXPECT_EQ(store_->size(), 0u);
    EXPECT_EQ(err("test_ai_connection"), test::kNotConfigured);
    // Clearing again, with nothing stored, succeeds.
    EXPECT_EQ(ok("clear_ai_credentials"), "null");
}

TEST_F(AiSettings, RefusedCredentialsChangeNothing) {
    // The last key begins with the right one, so cutting it at the line break would make it pass.
    // The request count is taken only after this loop, which therefore says nothing about which of
    // these keys are sent.
    for (const char* key : {"", "sk-wrong", "sk-right-key\r\nX: y"}) {
        EXPECT_EQ(err("save_openai_credentials", {{"api_key", key}}), kInvalid) << key;
    }
    // A key holding any control character is refused before it is sent anywhere.
    const auto requests = openai_.request_count();
    // These are std::string values because one of them holds a zero byte: the length 13 is the 12
    // characters of the key plus that byte. The pair c2 85 is the UTF-8 form of the control
    // character U+0085, so looking for bytes below 0x20 would not be enough. The tabs show that a
    // key is not trimmed into a valid one.
    for (const std::string& key : {std::string("sk-right-key\x01"), std::string("sk-right-key\t"), std::string("\tsk-right-key"),
                                  std::string("sk-right-key\x7f"), std::string("sk-right-key\xc2\x85"),
                                  std::string("sk-right-key\0", 13), std::string("sk-right-key\x1b[0m")}) {
        EXPECT_EQ(err("save_openai_credentials", {{"api_key", key}}), kInvalid) << key;
    }
    EXPECT_EQ(openai_.request_count(), requests);
    EXPECT_EQ(err("save_aws_credentials", aws("wrong-secret")), kInvalid);
    // A region that cannot name a host is refused without any request.
    const auto sent = bedrock_.request_count();
    // The secret is the right one here, so the region alone causes the refusal. Its slash would
    // end the host part of an address early.
    EXPECT_EQ(err("save_aws_credentials", aws(test::bedrock::kSecret, "evil.example.com/")), kInvalid);
    EXPECT_EQ(bedrock_.request_count(), sent);
    EXPECT_EQ(store_->size(), 0u);
    // No row exists at all, not even one that says "false", so a refused first save leaves the
    // dataset as it was when fresh.
    EXPECT_EQ(setting("ai_provider"), std::nullopt);
    EXPECT_EQ(setting("ai_configured"), std::nullopt);
    EXPECT_EQ(provider_name(), "none");
}

TEST_F(AiSettings, AwsSaveKeepsTheOtherProvidersKey) {
    ASSERT_EQ(ok("save_openai_credentials", {{"api_key", "sk-right-key"}}), "null");
    EXPECT_EQ(ok("save_aws_credentials", aws()), "null");
    EXPECT_EQ(ok("get_ai_config"), R"({"provider":"bedrock","configured":true,"region":"ca-central-1"})");
    // One AWS save writes three entries. The region is kept beside the keys in the credential
    // store, and get_ai_config reports that region in place of the default.
    EXPECT_EQ(store_->peek("tavio", "aws_access_key_id"), test::bedrock::kKeyId);
    EXPECT_EQ(store_->peek("tavio", "aws_secret_access_key"), test::bedrock::kSecret);
    EXPECT_EQ(store_->peek("tavio", "aws_region"), "ca-central-1");
    EXPECT_EQ(store_->peek("tavio", "openai_api_key"), "sk-right-key");
    EXPECT_EQ(ok("test_ai_connection"), R"({"status":"ok","provider":"bedrock"})");
    // Every request the fake received carried a signature that holds.
    for (const auto& r : bedrock_.requests()) EXPECT_EQ(test::bedrock::signature_problem(r), "");
}

TEST_F(AiSettings, NoDatasetOrAPoisonedLock) {
    close_dataset();
    for (const char* name : {"get_ai_config", "clear_ai_credentials"}) EXPECT_EQ(err(name), test::kNotConfigured);
    EXPECT_EQ(err("save_openai_credentials", {{"api_key", "sk-right-key"}}), test::kNotConfigured);
    EXPECT_EQ(err("save_aws_credentials", aws()), test::kNotConfigured);
    // The dataset is checked before the credentials are: all of these have the right values, yet
    // neither fake received a request.
    EXPECT_EQ(openai_.request_count() + bedrock_.request_count(), 0u);
    open("default");
    poison();
    for (const char* name : {"get_ai_config", "clear_ai_credentials"}) EXPECT_EQ(err(name), test::kPoisoned);
    EXPECT_EQ(err("save_openai_credentials", {{"api_key", "sk-right-key"}}), test::kPoisoned);
}

TEST_F(AiSettings, WhereAFailedSaveStops) {
    // The credential store refuses the write: an AI service error with its text; nothing else.
    store_->set_fault([](credentials::MemoryStore::Op op, std::string_view, std::string_view) {
        return op == credentials::MemoryStore::Op::Set
                   ? std::optional(credentials::StoreError{credentials::StoreError::Kind::Failed, "The keyring is locked"})
                   : std::nullopt;
    });
    EXPECT_EQ(err("save_openai_credentials", {{"api_key", "sk-right-key"}}),
              R"({"message":"The keyring is locked","recoverable":false,"type":"ai_service"})");
    EXPECT_EQ(setting("ai_configured"), std::nullopt);
    // An empty function takes the fault away, so the next save gets past the credential store and
    // fails one step later.
    store_->set_fault({});

    // A settings row that cannot be written: the entry stays written, the state unchanged.
    exec("DROP TABLE config");
    const std::string e = err("save_openai_credentials", {{"api_key", "sk-right-key"}});
    EXPECT_TRUE(e.find(R"("type":"database")") != std::string::npos) << e;
    // The order of a save shows here: first the credential entry, then the settings rows, then the
    // AI state. A failure at the second step does not take back the first.
    EXPECT_EQ(store_->peek("tavio", "openai_api_key"), "sk-right-key");
    EXPECT_EQ(provider_name(), "none");
}

TEST_F(AiSettings, APoisonedAiStateIsReported) {
    ai_->poisoned = true;
    const std::string poisoned = R"({"message":"AI state lock poisoned","type":"database"})";
    EXPECT_EQ(err("test_ai_connection"), poisoned);
    EXPECT_EQ(err("clear_ai_credentials"), poisoned);
    EXPECT_EQ(err("save_openai_credentials", {{"api_key", "sk-right-key"}}), poisoned);
}

TEST_F(AiSettings, ASaveDuringAProfileSwitchWritesNothing) {
    // The profile changes while the key is being checked.
    openai_.on("GET", test::openai::kModelsPath, [this](const test::Recorded&) {
        open("other");
        return Scripted{.body = test::openai::models_body()};
    });
    EXPECT_EQ(err("save_openai_credentials", {{"api_key", "sk-right-key"}}),
              R"({"message":"The active profile changed; please try again.","recoverable":true,"type":"ai_service"})");
    // The profile is compared again before the first write, so neither the old nor the new profile
    // leaves a credential entry behind.
    EXPECT_EQ(store_->size(), 0u);
    EXPECT_EQ(setting("ai_provider"), std::nullopt);
    EXPECT_EQ(provider_name(), "none");
}

TEST_F(AiSettings, NoSecretReachesTheLog) {
    // The capture starts before the first command, so the lines of both successful and refused
    // saves are searched.
    test::LogCapture logs;
    ASSERT_EQ(ok("save_openai_credentials", {{"api_key", "sk-right-key"}}), "null");
    (void)err("save_openai_credentials", {{"api_key", "sk-wrong-key"}});
    ASSERT_EQ(ok("save_aws_credentials", aws()), "null");
    (void)err("save_aws_credentials", aws("wrong-secret-value"));
    ASSERT_EQ(ok("test_ai_connection"), R"({"status":"ok","provider":"bedrock"})");
    ASSERT_EQ(ok("clear_ai_credentials"), "null");
    const auto lines = logs.lines();
    // Besides the secrets themselves, the names of the two authorization schemes are searched for,
    // since either would show that a request header had been logged.
    for (const auto& line : lines)
        for (const char* secret : {"sk-right-key", "sk-wrong-key", test::bedrock::kSecret, "wrong-secret-value",
                                   "AWS4-HMAC-SHA256", "Bearer"})
            EXPECT_EQ(line.find(secret), std::string::npos) << line;
}
