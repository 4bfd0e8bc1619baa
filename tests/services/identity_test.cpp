// Reading the identity service's answers and tokens, the OAuth error texts, and the encodings of
// the sign-in.
#include "services/identity.hpp"

#include <gtest/gtest.h>

#include "services/auth.hpp"
#include "support/base64url.hpp"

using namespace tavio;
using namespace tavio::services::identity;
using tavio::test::b64url;

namespace {

// Checks the pure functions behind the sign-in, with no network or store involved. Tokens are
// split and their middle part decoded into claims, from which identity, audience, expiry and
// scopes are read; the token endpoint's answers are parsed strictly, and its error codes become a
// user message and a short form for the log. The last group covers the encodings used by the
// sign-in. The helper builds tokens with a dummy signature, so reading claims here does not depend
// on a signature being genuine.
std::string token(const std::string& claims_json) { return b64url(R"({"alg":"RS256"})") + "." + b64url(claims_json) + ".sig"; }

const char* kUnreadable = "Your saved session could not be read. Please sign in again.";

}  // namespace

TEST(IdentityTokens, ClaimsAreReadStrictlyFromTheMiddleSegment) {
    // The 13 bytes of this JSON become 18 characters without padding. The case that appends "=="
    // therefore uses the padding standard base64 would have, not an arbitrary suffix.
    const std::string payload = b64url(R"({"sub":"abc"})");
    struct Case {
        std::string token;
        const char* sub;  // nullptr: unreadable
    } cases[] = {
        {"h." + payload + ".", "abc"},        // an empty signature is read
        {"h." + payload + "==.s", "abc"},     // padding is dropped first
        {"h." + payload, nullptr},            // two parts
        {"h." + payload + ".s.x", nullptr},   // four parts
        {"h.eyJzdWIiOiJhYmMif+.s", nullptr},  // "+" is not base64url
        {"h.eyJzdWIiOiJhYmMif/.s", nullptr},
        {"h.eyJzdWIiOiJhYmMifR.s", nullptr},  // leftover bits not zero
        {token(R"({"email":"me@example.com"})"), nullptr},
        {token(R"({"sub":5})"), nullptr},
        {token(R"({"sub":"a","sub":"b"})"), nullptr},
        {token(R"({"sub":"a","email":3})"), nullptr},
        {token(R"({"sub":"a","name":null,"email":null,"extra":[1]})"), "a"},
        {token("[1]"), nullptr},
        {token(R"({"sub":"a"} x)"), nullptr},
    };
    for (const auto& c : cases) {
        auto r = decode_id_token_claims(c.token);
        if (c.sub) {
            // An assertion, not an expectation, because the next line dereferences the result.
            ASSERT_TRUE(r) << c.token;
            EXPECT_EQ(r->sub, c.sub);
        } else {
            ASSERT_FALSE(r) << c.token;
            EXPECT_EQ(r.error().message, kUnreadable);
            // Signing in again replaces the bad token, so the error is marked as recoverable.
            EXPECT_TRUE(r.error().recoverable);
        }
    }
}

TEST(IdentityTokens, IdentityAndSignedInStateNeedAnEmail) {
    // An empty name is treated like an absent one, so a caller has a single case to handle. An
    // empty email is an error instead.
    auto who = logged_in_from_id_token(token(R"({"sub":"s","email":"me@example.com","name":""})")).value();
    EXPECT_EQ(who.email, "me@example.com");
    EXPECT_EQ(who.name, std::nullopt);
    // An empty subject is accepted here because this function needs just the email.
    // cloud_identity, tested below, refuses the same claim since it hands the subject on.
    EXPECT_EQ(logged_in_from_id_token(token(R"({"sub":"","email":"e","name":"N"})")).value().name, "N");
    EXPECT_EQ(logged_in_from_id_token(token(R"({"sub":"s"})")).error().message, kUnreadable);
    EXPECT_EQ(logged_in_from_id_token(token(R"({"sub":"s","email":""})")).error().message, kUnreadable);

    auto id = cloud_identity(token(R"({"sub":"s-1","email":"me@example.com"})")).value();
    EXPECT_EQ(id.sub, "s-1");
    EXPECT_EQ(id.email, "me@example.com");
    EXPECT_EQ(cloud_identity(token(R"({"sub":"","email":"e"})")).error().message, kUnreadable);
    EXPECT_EQ(cloud_identity(token(R"({"sub":"s","email":""})")).error().message, kUnreadable);

    EXPECT_TRUE(services::auth::is_valid_subject("us-east-1_abc-DEF_123"));
    // The length limit applies even when the characters themselves are allowed: 129 of them are
    // too many.
    EXPECT_FALSE(services::auth::is_valid_subject(std::string(129, 'a')));
    EXPECT_FALSE(services::auth::is_valid_subject("../../etc"));
    EXPECT_FALSE(services::auth::is_valid_subject(""));
}

TEST(IdentityTokens, AnIdentityTokenIsAcceptedForThisClientUntilItExpires) {
    const std::int64_t now = 1'750'000'000;
    // The audience is pasted in as raw JSON, so one helper can build both the string form and the
    // array form of the claim.
    auto t = [](const std::string& aud, std::int64_t exp) {
        return token(R"({"sub":"s","aud":)" + aud + R"(,"exp":)" + std::to_string(exp) + "}");
    };
    EXPECT_EQ(check_identity_token(t(R"("client")", now + 1), "client", now), std::nullopt);
    // With a list of audiences it is enough that this client is one of them.
    EXPECT_EQ(check_identity_token(t(R"(["other","client"])", now + 1), "client", now), std::nullopt);
    EXPECT_EQ(check_identity_token(t(R"("other")", now + 1), "client", now), "the identity token was issued for another client");
    // Expiry is exclusive: a token whose exp equals now is already expired, while now + 1 is still
    // accepted.
    EXPECT_EQ(check_identity_token(t(R"("client")", now), "client", now), "the identity token has expired");
    // A token without an exp claim is treated as expired, so leaving the claim out does not give
    // unlimited validity.
    EXPECT_EQ(check_identity_token(token(R"({"sub":"s","aud":"client"})"), "client", now), "the identity token has expired");
    EXPECT_EQ(check_identity_token("x.y", "client", now), "the identity token could not be read");
}

TEST(IdentityTokens, ScopesSplitAtAnyWhiteSpace) {
    auto scopes = [](const std::string& claims) { return access_token_scopes(token(claims)).value(); };
    // Two spaces in a row do not produce an empty scope, and the tab, written as a JSON escape,
    // separates like a space.
    EXPECT_EQ(scopes(R"({"scope":"openid  tavio-api/ai.invoke\temail"})"),
              (std::vector<std::string>{"openid", "tavio-api/ai.invoke", "email"}));
    // This is not a raw string, so the compiler puts the no-break space and the ideographic space
    // themselves into the JSON. Both count as white space.
    EXPECT_EQ(scopes("{\"scope\":\"a\u00a0b\u3000c\"}"), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_TRUE(scopes(R"({"scope":"  "})").empty());
    // A readable token without the scope claim gives an empty list; a text that is no token gives
    // an error. The two stay distinguishable.
    EXPECT_TRUE(scopes(R"({})").empty());
    EXPECT_FALSE(access_token_scopes("not-a-token"));
}

TEST(IdentityAnswers, TokenAnswersAreReadStrictly) {
    auto full = read_token_response(R"({"access_token":"a","id_token":null,"refresh_token":"r","expires_in":3600,"x":1})");
    ASSERT_TRUE(full);
    // A null member reads the same as an absent one.
    EXPECT_EQ(full->id_token, std::nullopt);
    EXPECT_EQ(full->refresh_token, "r");
    EXPECT_EQ(full->expires_in, 3600);
    // The reader checks the type and not the range, so a negative lifetime passes; judging it is
    // left to the caller.
    EXPECT_TRUE(read_token_response(R"({"access_token":"a","expires_in":-5})"));
    // Among the refused answers are a fraction, a repeated member and 18446744073709551615. The
    // last is 2^64 - 1, beyond the signed 64-bit maximum of 9223372036854775807, and is rejected
    // instead of wrapping to -1.
    for (const char* bad : {R"({"expires_in":1})", R"({"access_token":"a","expires_in":1.0})",
                            R"({"access_token":"a","expires_in":1,"expires_in":2})", R"({"access_token":1,"expires_in":1})",
                            R"({"access_token":"a","expires_in":18446744073709551615})", "[]", "",
                            R"({"access_token":"a","id_token":5,"expires_in":1})"})
        EXPECT_FALSE(read_token_response(bad)) << bad;
    // The refresh answer requires the identity token.
    EXPECT_FALSE(read_token_refresh_response(R"({"access_token":"a","expires_in":1})"));
    // The refresh token may be null in a refresh answer, but the identity token may not be left
    // out.
    EXPECT_TRUE(read_token_refresh_response(R"({"access_token":"a","id_token":"i","refresh_token":null,"expires_in":1})"));
    EXPECT_EQ(read_token_error(R"({"error":"invalid_grant","error_description":"x"})"), "invalid_grant");
    // An error body that is not JSON, such as a proxy's HTML page, gives no code. The mapping
    // tested next accepts that and answers with its general message.
    EXPECT_EQ(read_token_error("<html>"), std::nullopt);
    EXPECT_EQ(read_token_error(R"({"error":null})"), std::nullopt);
}

TEST(IdentityAnswers, OAuthErrorsAndTheirLogForm) {
    // Codes are compared exactly: "Invalid_grant" falls through to the general message, as does
    // having no code. The three configuration errors are not recoverable, because signing in again
    // would not change them.
    struct Case {
        std::optional<std::string> code;
        const char* message;
        bool recoverable;
    } cases[] = {
        {"invalid_grant", "Your sign-in link expired or was already used. Please sign in again.", true},
        {"Invalid_grant", "Sign-in could not be completed. Please try again.", true},
        {"invalid_request", "The sign-in request was rejected. Please sign in again.", true},
        {"invalid_client", "Sign-in is not configured correctly for this app. Please contact support.", false},
        {"unauthorized_client", "Sign-in is not configured correctly for this app. Please contact support.", false},
        {"unsupported_grant_type", "Sign-in is not configured correctly for this app. Please contact support.", false},
        {"access_denied", "Sign-in could not be completed. Please try again.", true},
        {std::nullopt, "Sign-in could not be completed. Please try again.", true},
    };
    for (const auto& c : cases) {
        const auto e = oauth_error_to_app_error(c.code);
        EXPECT_EQ(e.kind, AppError::Kind::Auth);
        EXPECT_EQ(e.message, c.message) << c.code.value_or("none");
        EXPECT_EQ(e.recoverable, c.recoverable);
    }
    // Letters and the underscore stay, while the full stop and the space are dropped.
    EXPECT_EQ(sanitize_error_code("invalid_grant. "), "invalid_grant");
    // The brackets and the slash go and the letters close up, so no markup reaches the log.
    EXPECT_EQ(sanitize_error_code("<script>x</script>"), "scriptxscript");
    // The result is capped at 40 characters, which bounds what a long code from outside can add to
    // a log line.
    EXPECT_EQ(sanitize_error_code(std::string(60, 'a')), std::string(40, 'a'));
    // A letter outside ASCII is dropped along with the space and the exclamation mark, so the
    // result can be empty.
    EXPECT_EQ(sanitize_error_code("é !"), "");
}

TEST(IdentityEncodings, PkceChallengeOfTheRfcExample) {
    // RFC 7636, appendix B.
    EXPECT_EQ(pkce_challenge("dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk"), "E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM");
    // 32 bytes are 256 bits; at 6 bits a character that takes 42.67, rounded up to 43 with no
    // padding added.
    EXPECT_EQ(base64url(std::string(32, '\xff')).size(), 43u);
    // The control bytes show that decoding restores raw bytes and not just printable text.
    EXPECT_EQ(base64url_decode(base64url("any bytes \x01\x02")), "any bytes \x01\x02");
    EXPECT_TRUE(constant_time_equals("abc", "abc"));
    EXPECT_FALSE(constant_time_equals("abc", "abd"));
    // A shared prefix is not enough: different lengths compare as unequal, and so does an empty
    // text against a non-empty one.
    EXPECT_FALSE(constant_time_equals("abc", "abcd"));
    EXPECT_FALSE(constant_time_equals("", "a"));
}
