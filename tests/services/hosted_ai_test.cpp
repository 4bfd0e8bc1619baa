// The hosted service's token source on the session service, driven end to end: the fake identity
// service issues and refreshes the session, the fake hosted service refuses the first token.
#include "services/hosted_ai.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "ai/backend.hpp"
#include "base/clock.hpp"
#include "secrets/credentials.hpp"
#include "fakes/fake_identity.hpp"
#include "fakes/hosted.hpp"
#include "secrets/session_store.hpp"
#include "support/log_capture.hpp"

using namespace tavio;
using namespace std::chrono_literals;
namespace hb = ai::hosted_bedrock;
using HostedKind = hb::HostedAuth::Kind;

namespace {

// Drives the hosted service's token source against a fake identity service, and once through a
// whole chat request against a fake hosted service. The token source reads the session through the
// cache and the store, refreshes it at the identity service when told to, and answers with a token
// or the reason there is none. The fixture shares one cache, store and fixed clock between the
// test and the source, so a refreshed session can be read back from the store.
constexpr std::int64_t kNow = 1'750'000'000;
constexpr const char* kClient = "testclient0000000000000000";

class HostedTokens : public ::testing::Test {
protected:
    // The identity service gets the same time as the fixed clock, so that the tokens it issues and
    // the expiry checks agree on what "now" is.
    HostedTokens() { identity_.set_now(kNow); }
    services::session::Env env() { return services::session::Env{cache_, store_, clock_, {identity_.url(), kClient, identity_.url()}}; }
    // Stores a session with tokens the fake service really issued, so that its refresh token can
    // be redeemed later. The expiry is chosen by the caller, and the cache is emptied so that the
    // next load sees this session.
    credentials::CognitoSession seed(std::int64_t expires_at) {
        auto t = identity_.issue();
        credentials::CognitoSession s{t.access_token, t.id_token, t.refresh_token, expires_at};
        store_->put("tavio-auth", "cognito-session", credentials::session_json(s));
        cache_.forget();
        return s;
    }

    test::LogCapture logs_;
    test::FakeIdentity identity_{kClient};
    std::shared_ptr<credentials::MemoryStore> store_ = std::make_shared<credentials::MemoryStore>();
    credentials::SessionCache cache_;
    FixedClock clock_{std::chrono::system_clock::time_point(std::chrono::seconds(kNow)), std::chrono::year_month_day{}};
};

}  // namespace

TEST_F(HostedTokens, SignedOutSignedInAndARefusedRefresh) {
    auto tokens = services::hosted_ai::token_source(env());
    // The argument says whether a refresh is forced. Without one, finding no session also asks the
    // caller to clear its marker; the forced call below gives the same kind but leaves the marker
    // alone.
    auto a = tokens(false);
    EXPECT_EQ(a.kind, HostedKind::NotSignedIn);
    EXPECT_TRUE(a.clear_marker);
    // A forced refresh with nothing stored clears nothing.
    a = tokens(true);
    EXPECT_EQ(a.kind, HostedKind::NotSignedIn);
    EXPECT_FALSE(a.clear_marker);

    // With an hour left the stored token is handed out unchanged, together with the subject.
    const auto s = seed(kNow + 3600);
    a = tokens(false);
    EXPECT_EQ(a.kind, HostedKind::Authorized);
    EXPECT_EQ(a.access_token, s.access_token);
    EXPECT_EQ(a.subject, "0f8fad5b-d9cb-469f-a165-70867728950e");

    // The identity service refuses the refresh: no usable session, the marker goes.
    identity_.server().once("POST", "/oauth2/token", test::Scripted{.status = 400, .body = R"({"error":"invalid_grant"})"});
    a = tokens(true);
    EXPECT_EQ(a.kind, HostedKind::NotSignedIn);
    EXPECT_TRUE(a.clear_marker);

    // A session without the hosted AI permission.
    credentials::CognitoSession narrow = s;
    // The rest of the session stays valid; just the scope list in the access token changes. The
    // result is a kind of its own, so a caller can tell a lack of permission from being signed
    // out.
    narrow.access_token = test::FakeIdentity::token(R"({"sub":"x","scope":"openid email"})");
    store_->put("tavio-auth", "cognito-session", credentials::session_json(narrow));
    cache_.forget();
    EXPECT_EQ(tokens(false).kind, HostedKind::MissingScope);
}

TEST_F(HostedTokens, TheHostedServiceRefusesATokenAndTheRetryCarriesTheRefreshedOne) {
    // The session is valid for another 3600 seconds by the clock, so the refresh in this test is
    // caused by the 401 answer and not by expiry.
    const auto s = seed(kNow + 3600);
    test::FakeServer hosted;
    // The scripted answers are used in order: the first request is refused, the second receives
    // the stream whose text is "Hi".
    hosted.once("POST", test::hosted::kPath, test::hosted::refused(401, "unauthorized", "Token expired"));
    hosted.once("POST", test::hosted::kPath,
                test::hosted::stream({test::hosted::meta() + test::hosted::delta("Hi") + test::hosted::end()}));
    hb::HostedAccess access;
    access.base_url = hosted.url();
    access.tokens = services::hosted_ai::token_source(env());
    ai::backend::AiRequest request;
    request.operation = ai::backend::AiOperation::Chat;
    request.messages = {{ai::backend::Role::User, "Hello"}};
    auto answer = ai::backend::invoke(access, request, nullptr, ai::backend::ignore_deltas);
    ASSERT_TRUE(answer) << answer.error().to_string();
    EXPECT_EQ(*answer, "Hi");
    const auto sent = hosted.requests();
    // One refused request and one retry. More would mean the request was repeated beyond the
    // single refresh.
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].header("Authorization"), "Bearer " + s.access_token);
    // The refreshed session is read from the store, not from the answer, which also proves that
    // the new tokens were saved for later calls.
    const auto refreshed = credentials::parse_session(*store_->peek("tavio-auth", "cognito-session"));
    ASSERT_TRUE(refreshed);
    EXPECT_NE(refreshed->access_token, s.access_token);
    EXPECT_EQ(sent[1].header("Authorization"), "Bearer " + refreshed->access_token);
    // A single refresh request serves the retry; the refresh token is not spent twice.
    EXPECT_EQ(identity_.token_requests("refresh_token"), 1);
    // Neither token reached the log.
    for (const auto& line : logs_.lines()) {
        EXPECT_EQ(line.find(s.access_token), std::string::npos) << line;
        EXPECT_EQ(line.find(refreshed->access_token), std::string::npos) << line;
    }
}
