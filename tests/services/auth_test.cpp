// The signed-in subject from the stored identity token.
#include "services/auth.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "app.hpp"
#include "clock.hpp"
#include "credentials.hpp"
#include "session_store.hpp"
#include "support/base64url.hpp"
#include "support/log_capture.hpp"

using namespace tavio;
using namespace tavio::services::auth;
using tavio::test::b64url;

namespace {

// Follows a stored session to the signed-in subject: the session is loaded through the cache, its
// expiry is compared with the clock, and the subject is taken from the middle part of the identity
// token. The tokens built here have a readable header and payload but a dummy signature, so these
// tests say nothing about signature checks. The function under test receives just the cache; the
// store and the clock reach it through process-wide selections, which the fixture sets before each
// test and resets afterwards.
std::string token(const std::string& claims_json) { return b64url(R"({"alg":"RS256"})") + "." + b64url(claims_json) + ".sig"; }

constexpr std::int64_t kNow = 1'750'000'000;

class Subject : public ::testing::Test {
protected:
    void SetUp() override {
        store = std::make_shared<credentials::MemoryStore>();
        credentials::select_store(store);
        // A fixed clock makes the expiry boundary exact; with the real time these sessions would
        // age between runs.
        set_clock(std::make_shared<FixedClock>(std::chrono::system_clock::time_point(std::chrono::seconds(kNow)),
                                               std::chrono::year_month_day{}));
    }
    void TearDown() override {
        // Both selections outlive the fixture, so they are reset to keep a later test from using
        // this store or this frozen time.
        credentials::select_store(nullptr);
        set_clock(nullptr);
    }
    void sign_in(const std::string& id_token, std::int64_t expires_at = kNow + 3600) {
        // The cache remembers an earlier answer, including "no session", so it has to be emptied
        // or the new token would not be read.
        cache.forget();
        store->put("tavio-auth", "cognito-session", credentials::session_json({"at", id_token, "rt", expires_at}));
    }
    std::shared_ptr<credentials::MemoryStore> store;
    credentials::SessionCache cache;
};

const char* kNotSignedIn = "You need to be signed in to view your profile.";
const char* kUnreadable = "Your saved session could not be read. Please sign in again.";

}  // namespace

TEST_F(Subject, SignedInAnswersTheSubjectOfTheIdentityToken) {
    // Nothing is stored yet. This load also leaves "no session" in the cache, which the following
    // sign_in clears.
    EXPECT_EQ(current_subject(cache).error().message, kNotSignedIn);
    sign_in(token(R"({"sub":"0f8fad5b-d9cb-469f-a165-70867728950e","email":"me@example.com","name":null})"));
    EXPECT_EQ(current_subject(cache).value(), "0f8fad5b-d9cb-469f-a165-70867728950e");
    // A session with 120 seconds or fewer left counts as expired until it can be refreshed.
    sign_in(token(R"({"sub":"abc"})"), kNow + 120);
    auto e = current_subject(cache);
    // The boundary itself counts as expired: with exactly 120 seconds left the answer equals that
    // of a user who never signed in.
    EXPECT_EQ(e.error().message, kNotSignedIn);
    EXPECT_TRUE(e.error().recoverable);
}

TEST_F(Subject, UnreadableTokensAndUnsafeSubjects) {
    const std::string payload = b64url(R"({"sub":"abc"})");
    struct Case {
        std::string token;
        const char* expected;  // subject, or nullptr for the unreadable-session error
    } cases[] = {
        {"h." + payload + ".", "abc"},        // an empty signature is read
        {"h." + payload + "==.s", "abc"},     // padding is dropped first
        {"h." + payload, nullptr},            // two parts
        {"h." + payload + ".s.x", nullptr},   // four parts
        {"h.eyJzdWIiOiJhYmMif+.s", nullptr},  // not base64url
        {token(R"({"email":"me@example.com"})"), nullptr},
        {token(R"({"sub":""})"), nullptr},
        {token(R"({"sub":5})"), nullptr},
        {token(R"({"sub":"a","sub":"b"})"), nullptr},
        {token(R"({"sub":"a","email":3})"), nullptr},
        {token(R"({"sub":"../../etc"})"), nullptr},  // would name a folder outside the profiles
        {token(R"({"sub":"a/b"})"), nullptr},
        {token("[1]"), nullptr},
    };
    // Each case signs in afresh with the default hour of validity, so expiry plays no part and the
    // outcome depends on the token alone.
    for (const auto& c : cases) {
        sign_in(c.token);
        auto r = current_subject(cache);
        if (c.expected) {
            // The fallback text turns an unexpected error into an ordinary mismatch with the token
            // printed, instead of an exception that would end the loop.
            EXPECT_EQ(r.value_or("<error>"), c.expected) << c.token;
        } else {
            ASSERT_FALSE(r) << c.token;
            EXPECT_EQ(r.error().message, kUnreadable) << c.token;
        }
    }
    EXPECT_TRUE(is_valid_subject("us-east-1_abc-DEF_123"));
    // One character over the limit: 129 permitted characters are refused for their length alone.
    EXPECT_FALSE(is_valid_subject(std::string(129, 'a')));
}
