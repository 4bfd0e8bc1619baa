// The session service against the fake identity service: resolution, refresh, expiry, the
// single-flight refresh and a sign-out during a refresh.
#include "services/session.hpp"

#include <gtest/gtest.h>

#include <future>

#include <nlohmann/json.hpp>
#include <thread>

#include "base/clock.hpp"
#include "secrets/credentials.hpp"
#include "fakes/fake_identity.hpp"
#include "services/identity.hpp"
#include "secrets/session_store.hpp"
#include "support/log_capture.hpp"

using namespace tavio;
using namespace tavio::services;
using credentials::CognitoSession;
using Kind = session::ResolvedSession::Kind;

namespace {

// The one "now", in epoch seconds, from which the tests count their expiries.
constexpr std::int64_t kNow = 1'750'000'000;
constexpr const char* kClient = "testclient0000000000000000";

// Each test gets its own fake service, in-memory store, cache and log. The tests prepare a session
// with seed, run the service through env, and check the outcome in three places: the returned
// result, the store and the captured log.
class SessionService : public ::testing::Test {
protected:
    SessionService() {
        // The fake service and the service's clock are set to the same second. If they differed, a
        // token could be expired for one and valid for the other, and the boundary tests would
        // mean nothing.
        identity.set_now(kNow);
        clock = std::make_shared<FixedClock>(std::chrono::system_clock::time_point(std::chrono::seconds(kNow)),
                                             std::chrono::year_month_day{});
    }
    // Each call builds a new Env over the same cache, store and clock, so separate calls behave
    // like separate callers of one running service. The callback counts the sign-outs the service
    // starts itself.
    session::Env env() {
        return session::Env{cache, store, *clock, {identity.url(), kClient, identity.url()}, [this] { ++sign_outs; }};
    }

    // A stored session from the fake service that expires at `expires_at`.
    CognitoSession seed(std::int64_t expires_at) {
        auto t = identity.issue();
        CognitoSession s{t.access_token, t.id_token, t.refresh_token, expires_at};
        // Writes straight to the store, not through the cache. The cache must then be forgotten,
        // or the next resolution could answer from the session of an earlier round.
        store->put("tavio-auth", "cognito-session", credentials::session_json(s));
        cache.forget();
        return s;
    }
    // Reads the store directly and leaves the cache out, so a test sees what was really saved. It
    // gives nullopt when nothing is stored.
    std::optional<CognitoSession> stored() const {
        auto text = store->peek("tavio-auth", "cognito-session");
        if (!text) return std::nullopt;
        return credentials::parse_session(*text);
    }

    test::FakeIdentity identity{kClient};
    std::shared_ptr<credentials::MemoryStore> store = std::make_shared<credentials::MemoryStore>();
    credentials::SessionCache cache;
    std::shared_ptr<FixedClock> clock;
    test::LogCapture log;
    int sign_outs = 0;  // the service's own sign-outs
};

}  // namespace

TEST_F(SessionService, ResolvesWithoutANetworkRequestWhileMoreThan120SecondsRemain) {
    // Nothing has been seeded, and that is a successful result of kind LoggedOut, not an error.
    auto r = session::resolve_session(env());
    ASSERT_TRUE(r);
    EXPECT_EQ(r->kind, Kind::LoggedOut);

    // 121 seconds is the shortest whole remainder that needs no refresh; the next test takes 120.
    const auto s = seed(kNow + 121);
    r = session::resolve_session(env());
    ASSERT_TRUE(r);
    EXPECT_EQ(r->kind, Kind::LoggedIn);
    EXPECT_EQ(r->session, s);
    // The fake service counts its requests, so zero shows that the session was judged from its
    // stored expiry alone.
    EXPECT_EQ(identity.server().request_count(), 0u);
    EXPECT_EQ(session::current_subject(env()).value(), "0f8fad5b-d9cb-469f-a165-70867728950e");
}

TEST_F(SessionService, RefreshesAt120SecondsAndKeepsTheRefreshTokenWhenNoneComesBack) {
    // Exactly 120 seconds remain, so the limit itself already refreshes.
    const auto old = seed(kNow + 120);
    identity.set_expires_in(3600);
    auto r = session::resolve_session(env());
    ASSERT_TRUE(r) << r.error().message;
    ASSERT_EQ(r->kind, Kind::Refreshed);
    EXPECT_EQ(r->session->expires_at, kNow + 3600);
    // The answer carries no new refresh token, so the old one has to be carried over. Otherwise
    // the stored session could not be refreshed again.
    EXPECT_EQ(r->session->refresh_token, old.refresh_token);
    EXPECT_NE(r->session->access_token, old.access_token);
    EXPECT_EQ(stored(), r->session);
    EXPECT_EQ(identity.token_requests("refresh_token"), 1);

    // The request: a form of exactly three pairs, no authorization header.
    const auto req = identity.server().requests().back();
    EXPECT_EQ(req.body, "grant_type=refresh_token&client_id=" + std::string(kClient) + "&refresh_token=" +
                            old.refresh_token);
    EXPECT_EQ(req.header("Content-Type"), "application/x-www-form-urlencoded");
    EXPECT_FALSE(req.header("Authorization"));

    // A rotated refresh token replaces the old one.
    identity.set_rotate_refresh_tokens(true);
    // The session now has 3600 seconds left, so resolve_session would not ask the service.
    // force_refresh does so regardless of the remaining time.
    auto forced = session::force_refresh(env());
    ASSERT_TRUE(forced);
    EXPECT_EQ(forced->kind, Kind::Refreshed);
    EXPECT_NE(forced->session->refresh_token, old.refresh_token);
    EXPECT_EQ(stored()->refresh_token, forced->session->refresh_token);
}

TEST_F(SessionService, RefusedOrUnusableAnswersExpireTheSessionAndKeepItStored) {
    // Has a valid expiry, so the audience is the only thing wrong with it.
    const auto foreign_id = test::FakeIdentity::token(
        R"({"sub":"s","email":"e@x","aud":"another-client","exp":)" + std::to_string(kNow + 3600) + "}");
    // Has the right audience and an exp equal to now, which pins the boundary: a token expiring
    // this very second has expired.
    const auto stale_id =
        test::FakeIdentity::token(R"({"sub":"s","email":"e@x","aud":")" + std::string(kClient) + R"(","exp":)" +
                                  std::to_string(kNow) + "}");
    // Everything apart from the two tokens is in order, so a refusal must come from them.
    auto ok_body = [](const std::string& id, const std::string& access) {
        nlohmann::json j = nlohmann::json::object();
        j["id_token"] = id;
        j["access_token"] = access;
        j["expires_in"] = 3600;
        return j.dump();
    };
    // The error code from the service is tidied before it is logged: "invalid_grant. " loses its
    // dot and space, and 60 characters are cut to 40. The lifetime must be a whole number, so 1.5
    // fails to deserialize. The row with a stale identity token and an empty access token reports
    // the empty one, so emptiness is checked before the claims.
    struct Case {
        test::Scripted answer;
        std::string log;
    } cases[] = {
        {{.status = 400, .body = R"({"error":"invalid_grant. "})"},
         "Cognito session refresh returned status 400 (error=invalid_grant)"},
        {{.status = 400, .body = R"({"error":")" + std::string(60, 'x') + R"("})"},
         "Cognito session refresh returned status 400 (error=" + std::string(40, 'x') + ")"},
        {{.status = 500, .body = "<html>down</html>", .content_type = "text/html"},
         "Cognito session refresh returned status 500 (error=none)"},
        {{.status = 200, .body = "not json"}, "Cognito session refresh response could not be deserialized (status 200)"},
        // An answer over 1 MiB is the service's odd answer, not a network failure.
        {{.status = 200, .body = std::string((1u << 20) + 1, ' ')},
         "Cognito session refresh response could not be deserialized (status unknown)"},
        {{.status = 200, .body = R"({"id_token":"a.b.c","access_token":"x","expires_in":1.5})"},
         "Cognito session refresh response could not be deserialized (status 200)"},
        {{.status = 200, .body = R"({"access_token":"x","expires_in":60})"},
         "Cognito session refresh response could not be deserialized (status 200)"},
        {{.status = 200, .body = ok_body("", "x")}, "Cognito session refresh returned an empty token (status 200)"},
        {{.status = 200, .body = ok_body(stale_id, "")},
         "Cognito session refresh returned an empty token (status 200)"},
        {{.status = 200, .body = ok_body(foreign_id, "x")},
         "Cognito session refresh returned an unusable identity token (status 200): the identity token was issued "
         "for another client"},
        {{.status = 200, .body = ok_body(stale_id, "x")},
         "Cognito session refresh returned an unusable identity token (status 200): the identity token has expired"},
    };
    for (const auto& c : cases) {
        // Seeded anew in each round, and already expired by 10 seconds, so resolving has to use
        // the answer scripted below.
        const auto s = seed(kNow - 10);
        identity.server().once("POST", "/oauth2/token", c.answer);
        auto r = session::resolve_session(env());
        // A refused refresh is still a successful Result; the refusal shows in its kind.
        ASSERT_TRUE(r) << c.log;
        EXPECT_EQ(r->kind, Kind::SessionExpired) << c.log;
        EXPECT_EQ(stored(), s) << c.log;
        // The log gathers messages over all rounds, so the last entry belongs to this one.
        const auto errors = log.messages("ERROR");
        ASSERT_FALSE(errors.empty());
        EXPECT_EQ(errors.back(), c.log);
    }
    // The next resolution tries again, and a working service signs the user back in.
    auto r = session::resolve_session(env());
    ASSERT_TRUE(r);
    EXPECT_EQ(r->kind, Kind::Refreshed);
    EXPECT_EQ(session::current_subject(env()).value(), "0f8fad5b-d9cb-469f-a165-70867728950e");
}

// A refresh answered with tokens of another account, issuer or use signs the user out: nothing of
// the answer is stored, nor is the old session kept.
TEST_F(SessionService, ARefreshForAnotherAccountIssuerOrUseEndsTheSession) {
    const std::string sub = "0f8fad5b-d9cb-469f-a165-70867728950e";
    const std::string exp = std::to_string(kNow + 3600);
    // Audience and expiry are fixed to good values, so the account, the issuer and the use are the
    // only claims a row can get wrong.
    auto id = [&](const std::string& s, const std::string& iss, const std::string& use) {
        return test::FakeIdentity::token(R"({"sub":")" + s + R"(","email":"e@x","aud":")" + kClient + R"(","exp":)" +
                                         exp + R"(,"iss":")" + iss + R"(","token_use":")" + use + R"("})");
    };
    auto access = [&](const std::string& s, const std::string& iss, const std::string& use) {
        return test::FakeIdentity::token(R"({"sub":")" + s + R"(","iss":")" + iss + R"(","token_use":")" + use +
                                         R"(","scope":"openid"})");
    };
    auto body = [](const std::string& id_token, const std::string& access_token) {
        return nlohmann::json{{"id_token", id_token}, {"access_token", access_token}, {"expires_in", 3600}}.dump();
    };
    const std::string own = identity.url(), other = "https://elsewhere.example";
    // Each scripted row spoils one thing, in the identity token or in the access token, and the
    // expected text names it. This shows that the access token is checked in its own right and not
    // accepted on the strength of a good identity token.
    struct Case {
        std::optional<std::string> answer;  // none: the fake service answers for the account it now serves
        std::string log;
    } cases[] = {
        {std::nullopt, "the identity token names another account"},
        {body(id(sub, other, "id"), access(sub, own, "access")), "the identity token was issued by another service"},
        {body(id(sub, own, "access"), access(sub, own, "access")), "the identity token is not meant for use as one"},
        {body(id(sub, own, "id"), access(sub, other, "access")), "the access token was issued by another service"},
        {body(id(sub, own, "id"), access(sub, own, "id")), "the access token is not meant for use as one"},
        {body(id(sub, own, "id"), access("someone-else", own, "access")), "the access token names another account"},
        {body(id(sub, own, "id"), "not-a-token"), "the access token could not be read"},
    };
    for (const auto& c : cases) {
        // Puts the default account back before seeding, because an earlier round may have switched
        // it. The session must belong to the default account for the later switch to make the
        // answer foreign.
        identity.set_account({});
        const auto s = seed(kNow - 10);
        // Reset for each round, since the check below expects exactly one sign-out per foreign
        // answer.
        sign_outs = 0;
        if (c.answer) identity.server().once("POST", "/oauth2/token", {.status = 200, .body = *c.answer});
        else identity.set_account({.sub = "7c9e6679-7425-40de-944c-e07fc1f90ae7", .email = "eve@example.com"});
        auto r = session::resolve_session(env());
        ASSERT_TRUE(r) << c.log;
        EXPECT_EQ(r->kind, Kind::SessionExpired) << c.log;
        EXPECT_EQ(stored(), std::nullopt) << c.log;
        EXPECT_EQ(sign_outs, 1) << c.log;
        EXPECT_EQ(log.messages("ERROR").back(), "Cognito session refresh returned foreign tokens (status 200): " + c.log);
        // Signed out: no further request, and no one's e-mail.
        const auto requests = identity.server().request_count();
        // LoggedOut, not SessionExpired: with the stored session gone there is nothing left to
        // refresh, and the request count below stays the same.
        EXPECT_EQ(session::resolve_session(env())->kind, Kind::LoggedOut) << c.log;
        EXPECT_EQ(identity.server().request_count(), requests);
        EXPECT_EQ(session::current_subject(env()).error().message, "You need to be signed in to view your profile.");
    }

    // A sign-in that came in while the foreign answer travelled stands.
    identity.set_account({});
    seed(kNow - 10);
    sign_outs = 0;
    auto gate = std::make_shared<test::Gate>();
    identity.hold_refreshes(gate);
    identity.set_account({.sub = "7c9e6679-7425-40de-944c-e07fc1f90ae7", .email = "eve@example.com"});
    // The rounds above have already made refresh requests, so the wait below compares with this
    // count and not with zero.
    const int asked = identity.token_requests("refresh_token");
    auto pending = std::async(std::launch::async, [&] { return session::resolve_session(env()); });
    while (identity.token_requests("refresh_token") == asked) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // Issued and stored while the refresh is held at the gate. Opening the gate only afterwards
    // fixes the order: the foreign answer always arrives after the newer sign-in.
    const auto t = identity.issue();
    const CognitoSession newer{t.access_token, t.id_token, t.refresh_token, kNow + 3600};
    ASSERT_TRUE(credentials::store_cognito_session(cache, *store, newer));
    gate->open();
    // The waiting caller is told that its own session ended, but the newer session stays stored
    // and no sign-out is counted. The clean-up therefore applies only to the session the refresh
    // started from.
    EXPECT_EQ(pending.get()->kind, Kind::SessionExpired);
    EXPECT_EQ(stored(), newer);
    EXPECT_EQ(sign_outs, 0);
}

TEST_F(SessionService, TransportFailuresAndExpiryArithmetic) {
    // No time remains, so both calls below have to attempt a refresh.
    seed(kNow);
    // No answer at all: the port is closed.
    session::Env closed{cache, store, *clock, {"http://127.0.0.1:" + std::to_string(test::closed_loopback_port()), kClient}};
    auto r = session::resolve_session(closed);
    ASSERT_TRUE(r);
    // An unreachable service gives the same kind as a refusal; only the log tells them apart.
    EXPECT_EQ(r->kind, Kind::SessionExpired);
    EXPECT_EQ(log.messages("ERROR").back(), "Cognito session refresh transport failure (timeout=false)");
    // An address the client refuses to use: the one error of the refresh.
    session::Env refused{cache, store, *clock, {"https://example.com", kClient}};
    // The session outlived the transport failure above. Had it been removed, this call would
    // answer LoggedOut and never reach the address check.
    EXPECT_EQ(session::resolve_session(refused).error().message, "Could not check your session. Please try again.");

    // A negative lifetime counts as zero, so the expiry is now and not the past. A huge one stops
    // at INT64_MAX, where a plain addition would overflow a signed integer.
    EXPECT_EQ(identity::expires_at(kNow, -50), kNow);
    EXPECT_EQ(identity::expires_at(kNow, INT64_MAX), INT64_MAX);
    EXPECT_EQ(identity::expires_at(1'700'000'000, 3600), 1'700'003'600);
}

TEST_F(SessionService, ConcurrentResolutionsShareOneRefresh) {
    // 30 seconds left is inside the 120-second limit, so each of the four calls wants a refresh.
    seed(kNow + 30);
    auto gate = std::make_shared<test::Gate>();
    identity.hold_refreshes(gate);
    std::vector<std::future<Result<session::ResolvedSession>>> calls;
    for (int i = 0; i < 4; ++i)
        calls.push_back(std::async(std::launch::async, [&] { return session::resolve_session(env()); }));
    // Gives the four threads time to start and meet at the held refresh. Without the pause the
    // gate could open before some of them had begun, and they might simply find the finished
    // session.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    gate->open();
    std::optional<CognitoSession> first;
    for (auto& f : calls) {
        auto r = f.get();
        ASSERT_TRUE(r);
        EXPECT_TRUE(r->signed_in());
        // The first result sets the reference, and the others must carry the identical session,
        // tokens included.
        if (!first) first = r->session;
        EXPECT_EQ(r->session, first);
    }
    // One request for four callers: those who came while it was under way waited for its result
    // instead of sending their own.
    EXPECT_EQ(identity.token_requests("refresh_token"), 1);
}

TEST_F(SessionService, ASignOutDuringARefreshStaysSignedOut) {
    seed(kNow + 30);
    auto gate = std::make_shared<test::Gate>();
    identity.hold_refreshes(gate);
    auto pending = std::async(std::launch::async, [&] { return session::resolve_session(env()); });
    while (identity.token_requests("refresh_token") == 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // The wait above ends once the refresh request has reached the service, so this sign-out falls
    // between the request and its answer.
    ASSERT_TRUE(credentials::clear_cognito_session(cache, *store));
    gate->open();
    auto r = pending.get();
    ASSERT_TRUE(r);
    // The refresh itself succeeds, yet the caller hears LoggedOut. Saving the answer would have
    // signed the user back in against their wish.
    EXPECT_EQ(r->kind, Kind::LoggedOut);
    EXPECT_FALSE(store->peek("tavio-auth", "cognito-session"));
    EXPECT_EQ(session::resolve_session(env())->kind, Kind::LoggedOut);
}

TEST_F(SessionService, AStoreThatRefusesTheRefreshedSessionKeepsThePreviousOne) {
    // Seeded before the fault is set, because seeding writes to the store too.
    const auto s = seed(kNow + 60);
    // The fault hits writes alone. Reads keep working, so the service can load the session and
    // refresh it, and fails only when it saves.
    store->set_fault([](credentials::MemoryStore::Op op, std::string_view, std::string_view)
                         -> std::optional<credentials::StoreError> {
        if (op == credentials::MemoryStore::Op::Set)
            return credentials::StoreError{credentials::StoreError::Kind::Failed, "locked"};
        return std::nullopt;
    });
    auto r = session::resolve_session(env());
    // A failed save is a real error and not a SessionExpired result.
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message, "Failed to save session to secure storage: locked");
    store->set_fault({});
    EXPECT_EQ(stored(), s);
    // Forgetting the cache makes the load go back to the store, so the previous session is shown
    // to be usable and not merely remembered.
    cache.forget();
    EXPECT_EQ(credentials::load_cognito_session(cache, *store).value(), s);
}

TEST_F(SessionService, AccessTokenForAHostedRequest) {
    // Being signed out is no failure here: the call succeeds and holds no token.
    EXPECT_EQ(session::access_token(env(), false).value(), std::nullopt);
    const auto s = seed(kNow + 3600);
    EXPECT_EQ(session::access_token(env(), false).value(), s.access_token);
    EXPECT_EQ(identity.token_requests("refresh_token"), 0);
    // With true a new token is fetched although the current one has 3600 seconds left.
    auto forced = session::access_token(env(), true).value();
    ASSERT_TRUE(forced);
    EXPECT_NE(*forced, s.access_token);
    EXPECT_EQ(identity.token_requests("refresh_token"), 1);

    // The forced refresh was saved, so an ordinary resolution finds the same new access token.
    auto resolved = session::resolve_session(env()).value();
    auto hosted = session::hosted_ai_auth_from_resolved(resolved).value();
    EXPECT_EQ(hosted.kind, session::HostedAiAuth::Kind::Authorized);
    EXPECT_EQ(hosted.access_token, *forced);
    EXPECT_EQ(hosted.subject, "0f8fad5b-d9cb-469f-a165-70867728950e");
    // A default ResolvedSession stands for nobody signed in, which again is a value and not an
    // error.
    EXPECT_EQ(session::hosted_ai_auth_from_resolved({}).value().kind, session::HostedAiAuth::Kind::NotSignedIn);
}
