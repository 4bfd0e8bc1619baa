// The sign-in commands through the dispatcher, against the fake identity service.
#include <gtest/gtest.h>

#include <cstdlib>

#include <nlohmann/json.hpp>

#include "credentials.hpp"
#include "fakes/fake_identity.hpp"
#include "services/identity.hpp"
#include "session_store.hpp"
#include "support/dataset.hpp"
#include "support/log_capture.hpp"

using namespace tavio;

namespace {

class AuthSession : public test::Dataset {
protected:
    void SetUp() override {
        test::Dataset::SetUp();
        ::setenv("TAVIO_TEST_IDENTITY_URL", identity.url().c_str(), 1);
        app_.set_credentials(store);
    }
    void TearDown() override {
        ::unsetenv("TAVIO_TEST_IDENTITY_URL");
        test::Dataset::TearDown();
    }
    void store_session(const std::string& id_token, std::int64_t expires_in) {
        auto t = identity.issue();
        const auto now = std::chrono::duration_cast<std::chrono::seconds>(
                             std::chrono::system_clock::now().time_since_epoch()).count();
        store->put("tavio-auth", "cognito-session",
                   credentials::session_json({t.access_token, id_token.empty() ? t.id_token : id_token,
                                              t.refresh_token, now + expires_in}));
        app_.session_cache().forget();
    }
    test::FakeIdentity identity{services::identity::settings().client_id};
    std::shared_ptr<credentials::MemoryStore> store = std::make_shared<credentials::MemoryStore>();
    // The INFO lines of the session commands.
    std::vector<std::string> auth_lines() const {
        std::vector<std::string> out;
        for (auto& m : log.messages("INFO"))
            if (m.starts_with("Auth session")) out.push_back(m);
        return out;
    }
    test::LogCapture log;
};

}  // namespace

TEST_F(AuthSession, AnswersTheStateAndLogsTheOutcome) {
    EXPECT_EQ(ok("get_auth_session"), R"({"status":"LoggedOut"})");

    store_session("", 3600);
    EXPECT_EQ(ok("get_auth_session"), R"({"status":"LoggedIn","email":"ada@example.com","name":"Ada Lovelace"})");

    // Near its end the session is refreshed; the new identity token names the account now.
    identity.set_account({.sub = "0f8fad5b", .email = "ada@new.example.com", .name = std::nullopt});
    store_session("", 60);
    EXPECT_EQ(ok("get_auth_session"), R"({"status":"LoggedIn","email":"ada@new.example.com","name":null})");

    // A refused refresh: the session stays stored and reads as expired.
    store_session("", 60);
    identity.server().once("POST", "/oauth2/token", {.status = 400, .body = R"({"error":"invalid_grant"})"});
    EXPECT_EQ(ok("get_auth_session"), R"({"status":"SessionExpired"})");
    EXPECT_TRUE(store->peek("tavio-auth", "cognito-session"));

    EXPECT_EQ(auth_lines(),
              (std::vector<std::string>{"Auth session resolved: LoggedOut", "Auth session resolved: LoggedIn",
                                        "Auth session resolved: LoggedIn (session refreshed)",
                                        "Auth session resolved: SessionExpired"}));
}

TEST_F(AuthSession, AnIdentityTokenWithoutEmailIsUnreadableAndNotLogged) {
    for (const std::string token : {test::FakeIdentity::token(R"({"sub":"s"})"), std::string("not-a-token")}) {
        store_session(token, 3600);
        EXPECT_EQ(err("get_auth_session"),
                  R"({"message":"Your saved session could not be read. Please sign in again.","recoverable":true,"type":"auth"})");
    }
    EXPECT_TRUE(auth_lines().empty());
}
