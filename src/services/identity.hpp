// The identity service as the application sees it: where it is, and how its answers and tokens
// are read. Token requests themselves belong to the session service (refresh) and the sign-in
// (code exchange).
//
// Tokens are read as issued, without checking their signature: they come only from the token
// endpoint's answer over TLS. An identity token is accepted from that answer only when its `aud`
// names this application's client and its `exp` lies in the future (check_identity_token), and a
// pair of tokens only when both come from the configured issuer, carry their `token_use` and name
// one subject: on a refresh, the stored session's (check_token_pair).
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.hpp"

namespace tavio::services::identity {

// The identity service's settings: an HTTPS origin without a trailing "/", the OAuth client id
// (26 lower-case letters and digits) and the issuer its tokens name (`iss`).
struct Settings {
    std::string base_url;
    std::string client_id;
    std::string issuer;
};

// The build's settings. A build with tests takes the base address from TAVIO_TEST_IDENTITY_URL
// when it is set (a fake identity service on 127.0.0.1), and that address is then the issuer too.
Settings settings();

inline constexpr std::string_view kRedirectUri = "http://127.0.0.1:52847/callback";
inline constexpr std::string_view kScopes = "openid email profile tavio-api/ai.invoke";
inline constexpr std::string_view kAiScope = "tavio-api/ai.invoke";

// ---------------------------------------------------------------- token endpoint answers

// The answer to the authorization-code grant. `id_token` and `refresh_token` may be absent or null.
struct TokenResponse {
    std::string access_token;
    std::optional<std::string> id_token;
    std::optional<std::string> refresh_token;
    std::int64_t expires_in = 0;
};

// The answer to the refresh grant: `id_token` is required here.
struct TokenRefreshResponse {
    std::string access_token;
    std::string id_token;
    std::optional<std::string> refresh_token;
    std::int64_t expires_in = 0;
};

// Strict readings (a key given twice, a missing required member or a wrong type is unreadable;
// unknown members are ignored). nullopt: unreadable.
std::optional<TokenResponse> read_token_response(std::string_view body);
std::optional<TokenRefreshResponse> read_token_refresh_response(std::string_view body);
// The `error` member of a refused token request, when the body is such an object and has one.
std::optional<std::string> read_token_error(std::string_view body);

// `now` plus `expires_in` seconds, a negative `expires_in` counting as 0, saturating at the top.
std::int64_t expires_at(std::int64_t now, std::int64_t expires_in);

// Whole seconds since 1970-01-01 UTC, the fraction dropped.
std::int64_t unix_seconds(std::chrono::system_clock::time_point t);

// ---------------------------------------------------------------- claims

struct IdTokenClaims {
    std::string sub;
    std::optional<std::string> email;
    std::optional<std::string> name;
};

struct CloudIdentity {
    std::string sub;
    std::string email;
};

// The "LoggedIn" state's members: the e-mail address and a name (nullopt when absent or empty).
struct SignedInAs {
    std::string email;
    std::optional<std::string> name;
};

// The payload of an identity token. Any failure: the unreadable-session error.
Result<IdTokenClaims> decode_id_token_claims(std::string_view token);
// `sub` and a non-empty `email`; an empty `sub` or a missing e-mail is the unreadable-session error.
Result<CloudIdentity> cloud_identity(std::string_view id_token);
Result<SignedInAs> logged_in_from_id_token(std::string_view id_token);

// The scope names of an access token's `scope` claim, split at Unicode white space; an absent or
// blank claim gives none. An unreadable token: the unreadable-session error.
Result<std::vector<std::string>> access_token_scopes(std::string_view access_token);

// An identity token fresh from the token endpoint: readable, `aud` (a text, or a list of texts)
// naming `client_id`, and an integer `exp` later than `now`. Answers why not, for the log.
std::optional<std::string> check_identity_token(std::string_view id_token, std::string_view client_id,
                                                std::int64_t now);

// The identity and access tokens of one token answer: both readable, `iss` equal to `issuer`,
// `token_use` "id" and "access", and one `sub`, which must be `subject` when one is given (the
// stored session's, on a refresh). Answers why not, for the log.
std::optional<std::string> check_token_pair(std::string_view id_token, std::string_view access_token,
                                            std::string_view issuer, std::optional<std::string_view> subject);

// ---------------------------------------------------------------- errors

// Auth "Your saved session could not be read. Please sign in again." (recoverable).
AppError unreadable_session();

// The message the user sees for an OAuth error code (compared exactly).
AppError oauth_error_to_app_error(const std::optional<std::string>& code);

// Only ASCII letters, digits, "_" and "-", at most 40 of them: what a log line may carry of a code.
std::string sanitize_error_code(std::string_view code);

// ---------------------------------------------------------------- encodings

// Base64url (RFC 4648 section 5) without padding.
std::string base64url(std::string_view bytes);
// The decoding: no padding expected, leftover bits of the last character must be zero.
std::optional<std::string> base64url_decode(std::string_view text);
// base64url(SHA-256(verifier)): the PKCE S256 challenge.
std::string pkce_challenge(std::string_view verifier);
// Equal texts, compared in time that does not depend on where they differ.
bool constant_time_equals(std::string_view a, std::string_view b);

}  // namespace tavio::services::identity
