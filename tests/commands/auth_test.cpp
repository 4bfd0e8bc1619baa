// The sign-in commands through the dispatcher, against the fake identity service.
#include <gtest/gtest.h>

#include <cstdlib>

#include <nlohmann/json.hpp>

#include "ai/hosted_state.hpp"
#include "secrets/credentials.hpp"
#include "fakes/fake_identity.hpp"
#include "services/identity.hpp"
#include "secrets/session_store.hpp"
#include "support/cloud.hpp"
#include "support/dataset.hpp"
#include "support/log_capture.hpp"

using namespace tavio;

namespace {

// Joins a dataset's application to a fake identity service and an in-memory credential store. The
// tests place a session in the store, run commands, and read the state back from the store or the
// log.
class AuthSession : public test::Dataset {
protected:
    void SetUp() override {
        // The base sets up app_ first; the service address and the store are then in place before
        // a test's first command.
        test::Dataset::SetUp();
        ::setenv("TAVIO_TEST_IDENTITY_URL", identity.url().c_str(), 1);
        app_.set_credentials(store);
    }
    void TearDown() override {
        ::unsetenv("TAVIO_TEST_IDENTITY_URL");
        test::Dataset::TearDown();
    }
    // An empty id_token stands for the one the service issues; a test passes its own to store an
    // unreadable one. The session holds an absolute expiry in epoch seconds, so expires_in is
    // added to the current time.
    void store_session(const std::string& id_token, std::int64_t expires_in) {
        auto t = identity.issue();
        const auto now = std::chrono::duration_cast<std::chrono::seconds>(
                             std::chrono::system_clock::now().time_since_epoch()).count();
        store->put("tavio-auth", "cognito-session",
                   credentials::session_json({t.access_token, id_token.empty() ? t.id_token : id_token,
                                              t.refresh_token, now + expires_in}));
        // Without this the next command could answer from a session it has cached, and the one
        // just stored would go unread.
        app_.session_cache().forget();
    }
    test::FakeIdentity identity{services::identity::settings().client_id};
    std::shared_ptr<credentials::MemoryStore> store = std::make_shared<credentials::MemoryStore>();
    // The INFO lines of the session commands.
    std::vector<std::string> auth_lines() const {
        // Keeps the order of the log and drops the other INFO lines, so a test can compare the
        // whole list of outcomes.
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

    // An hour is far enough from the end that the session is used as it is; the 60 seconds used
    // further down lead to a refresh.
    store_session("", 3600);
    EXPECT_EQ(ok("get_auth_session"), R"({"status":"LoggedIn","email":"ada@example.com","name":"Ada Lovelace"})");

    // Near its end the session is refreshed; the new identity token names the account now.
    identity.set_account({.sub = "0f8fad5b", .email = "ada@new.example.com", .name = std::nullopt});
    store_session("", 60);
    EXPECT_EQ(ok("get_auth_session"), R"({"status":"LoggedIn","email":"ada@new.example.com","name":null})");

    // A refused refresh: the session stays stored and reads as expired.
    store_session("", 60);
    // The refusal is scripted for one request to the token endpoint. It comes after store_session,
    // and the command's refresh is what uses it up.
    identity.server().once("POST", "/oauth2/token", {.status = 400, .body = R"({"error":"invalid_grant"})"});
    EXPECT_EQ(ok("get_auth_session"), R"({"status":"SessionExpired"})");
    EXPECT_TRUE(store->peek("tavio-auth", "cognito-session"));

    // Four calls give four lines in order. The suffix "(session refreshed)" is the one trace in
    // the log that tells the second sign-in state from the first.
    EXPECT_EQ(auth_lines(),
              (std::vector<std::string>{"Auth session resolved: LoggedOut", "Auth session resolved: LoggedIn",
                                        "Auth session resolved: LoggedIn (session refreshed)",
                                        "Auth session resolved: SessionExpired"}));
}

// The first token can be decoded but its claims lack an email; the second is no token at all. Both
// get the same recoverable answer, and neither leaves an "Auth session" line.
TEST_F(AuthSession, AnIdentityTokenWithoutEmailIsUnreadableAndNotLogged) {
    for (const std::string& token : {test::FakeIdentity::token(R"({"sub":"s"})"), std::string("not-a-token")}) {
        store_session(token, 3600);
        EXPECT_EQ(err("get_auth_session"),
                  R"({"message":"Your saved session could not be read. Please sign in again.","recoverable":true,"type":"auth"})");
    }
    EXPECT_TRUE(auth_lines().empty());
}

namespace {

// The session helper for tests on the cloud application. Unlike the one above it takes just the
// remaining lifetime, since the token is the one the service issues.
class CloudCommands : public test::CloudApp {
protected:
    // A stored session of the fake service's account, `expires_in` seconds from now.
    void store_session(std::int64_t expires_in) {
        auto t = identity.issue();
        const auto now = std::chrono::duration_cast<std::chrono::seconds>(
                             std::chrono::system_clock::now().time_since_epoch()).count();
        store->put("tavio-auth", "cognito-session",
                   credentials::session_json({t.access_token, t.id_token, t.refresh_token, now + expires_in}));
        app->session_cache().forget();
    }
    test::LogCapture log;
};

}  // namespace

// Each case breaks one argument: an unknown variant, a missing key, an unknown intent kind, an
// intent without its required field, and an intent that is a string instead of an object.
TEST_F(CloudCommands, StartLoginRefusesMalformedArgumentsBeforeAnythingRuns) {
    struct Case {
        nlohmann::json args;
        std::string refusal;
    } cases[] = {
        {{{"entry", "signin"}},
         "invalid args `entry` for command `start_login`: unknown variant `signin`, expected `SignIn` or `SignUp`"},
        {nlohmann::json::object(), "invalid args `entry` for command `start_login`: command start_login missing required key entry"},
        {{{"entry", "SignIn"}, {"intent", {{"kind", "login"}}}},
         "invalid args `intent` for command `start_login`: unknown variant `login`, expected `Login` or `Migrate`"},
        {{{"entry", "SignIn"}, {"intent", {{"kind", "Migrate"}}}},
         "invalid args `intent` for command `start_login`: missing field `source_dataset_id`"},
        {{{"entry", "SignIn"}, {"intent", "Login"}},
         "invalid args `intent` for command `start_login`: invalid type: string \"Login\", expected internally tagged enum LoginIntent"},
    };
    for (const auto& c : cases) {
        auto a = call("start_login", c.args);
        EXPECT_FALSE(a.ok);
        // These refusals are bare JSON strings, not objects with a type and message. Dumping the
        // expected text adds the quotes and escapes that the answer carries, as around "Login" in
        // the last case.
        EXPECT_EQ(a.text, nlohmann::json(c.refusal).dump()) << c.args.dump();
    }
    EXPECT_TRUE(opened().empty());
    EXPECT_FALSE(pending());
}

// A callback with code and state gets as far as the pending attempt and finds none; one without
// them is refused as incomplete. In both cases the service sees no request, so the code is not
// exchanged.
TEST_F(CloudCommands, ACallbackWithNoPendingSignInIsNoLongerValid) {
    auto a = call("handle_auth_callback", {{"callback_url", "tavio://auth/callback?code=c&state=s"}});
    EXPECT_EQ(a.text, R"({"message":"This sign-in link is no longer valid. Please sign in again.","recoverable":true,"type":"auth"})");
    auto b = call("handle_auth_callback", {{"callback_url", "tavio://auth/callback"}});
    EXPECT_EQ(b.text, R"({"message":"The sign-in response was incomplete. Please sign in again.","recoverable":true,"type":"auth"})");
    const auto info = log.messages("INFO");
    EXPECT_NE(std::find(info.begin(), info.end(), "Auth callback ignored: no pending sign-in attempt"), info.end());
    EXPECT_EQ(identity.server().request_count(), 0u);
}

TEST_F(CloudCommands, ContinueOpensTheAccountsProfileAndSignOutRearmsThePicker) {
    auto none = call("continue_cloud_session");
    EXPECT_EQ(none.text,
              R"({"message":"Your Tavio Cloud session is no longer valid. Please sign in again.","recoverable":true,"type":"auth"})");

    // A session 60 s from its end is refreshed, then its account's profile is made and opened.
    store_session(60);
    auto a = call("continue_cloud_session");
    ASSERT_TRUE(a.ok) << a.text;
    // One refresh and no more: continuing replaces the stored session once and then works with the
    // new one.
    EXPECT_EQ(identity.token_requests("refresh_token"), 1);
    const auto list = registry();
    // The registry began with one profile; the account's own is appended and becomes the open one.
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(open_id(), list[1].id);
    EXPECT_TRUE(app->picker_passed().load());
    // Taking the events also empties them, so the check after the second call sees just what that
    // call announced.
    EXPECT_EQ(take_events().size(), 1u);  // dataset:switched

    // Continuing again opens the same profile and announces nothing.
    ASSERT_TRUE(call("continue_cloud_session").ok);
    EXPECT_EQ(registry().size(), 2u);
    EXPECT_TRUE(take_events().empty());

    // This mark is set and read through free functions rather than through the application, so
    // sign_out has to clear it explicitly.
    ai::hosted_state::mark_unavailable("0f8fad5b-d9cb-469f-a165-70867728950e");
    ASSERT_TRUE(call("sign_out").ok);
    EXPECT_FALSE(ai::hosted_state::is_unavailable("0f8fad5b-d9cb-469f-a165-70867728950e"));
    ASSERT_TRUE(call("sign_out").ok);  // nothing left to delete is no error
    EXPECT_FALSE(app->picker_passed().load());
    EXPECT_FALSE(stored_session());
    EXPECT_EQ(call("get_auth_session").text, R"({"status":"LoggedOut"})");
    EXPECT_EQ(open_id(), list[1].id);  // the open profile is left alone
    const auto info = log.messages("INFO");
    // Two sign-outs and two continued sessions so far; the refused first attempt adds no line to
    // either count.
    EXPECT_EQ(std::count(info.begin(), info.end(), "Sign-out completed; local session cleared and the launch picker re-armed"), 2);
    EXPECT_EQ(std::count(info.begin(), info.end(), "Continued the stored session; its cloud profile is now active"), 2);

    // A refused refresh: no longer valid, and the stored session is kept.
    store_session(10);
    identity.server().once("POST", "/oauth2/token", {.status = 400, .body = R"({"error":"invalid_grant"})"});
    EXPECT_FALSE(call("continue_cloud_session").ok);
    EXPECT_TRUE(stored_session());
}

// The session has an hour left, so no refresh could supply a better token. The failure comes from
// reading the stored one, and it neither deletes the session nor adds a profile.
TEST_F(CloudCommands, ASessionWithoutEmailCannotContinueAndIsKept) {
    const auto now = std::chrono::duration_cast<std::chrono::seconds>(
                         std::chrono::system_clock::now().time_since_epoch()).count();
    store->put("tavio-auth", "cognito-session",
               credentials::session_json({"a", test::FakeIdentity::token(R"({"sub":"s"})"), "r", now + 3600}));
    auto a = call("continue_cloud_session");
    EXPECT_EQ(a.text, R"({"message":"Your saved session could not be read. Please sign in again.","recoverable":true,"type":"auth"})");
    EXPECT_TRUE(stored_session());
    EXPECT_EQ(registry().size(), 1u);
}

TEST_F(CloudCommands, SignOutThatCannotDeleteTheSessionStillForgetsIt) {
    store_session(3600);
    // Reading the session first gives the application something to remember, which the failed
    // sign-out must then drop.
    ASSERT_EQ(call("get_auth_session").json()["status"], "LoggedIn");
    app->picker_passed().store(true);
    // The fault hits removal alone. Reads still work and the session is still stored, so the
    // LoggedOut answer at the end does not come from an empty or unreadable store.
    store->set_fault([](credentials::MemoryStore::Op op, std::string_view, std::string_view)
                         -> std::optional<credentials::StoreError> {
        if (op == credentials::MemoryStore::Op::Remove)
            return credentials::StoreError{credentials::StoreError::Kind::Failed, "locked"};
        return std::nullopt;
    });
    EXPECT_EQ(call("sign_out").text,
              R"({"message":"Failed to clear session from secure storage: locked","recoverable":false,"type":"auth"})");
    // The launch picker is re-armed after a completed sign-out; this one failed, so the flag keeps
    // its value.
    EXPECT_TRUE(app->picker_passed().load());
    EXPECT_EQ(call("get_auth_session").text, R"({"status":"LoggedOut"})");
}
