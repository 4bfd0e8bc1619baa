/*
 * Reads the identity service's answers and tokens and turns them into plain values or user-facing
 * errors. Answer bodies and token payloads pass through one strict JSON reader, and small typed
 * helpers then take out the members, so a wrong type is refused at that point. The claim readers
 * and both token checks start from payload_of, which decodes the middle segment of a token.
 * Nothing is kept between calls, and the checks that depend on time get the current time from
 * their caller.
 */
#include "services/identity.hpp"

#include <algorithm>
#include <limits>

#include <fmt/format.h>
#include <nlohmann/json.hpp>
#include <openssl/sha.h>

#include "net/http.hpp"
#include "base/strict_json.hpp"
#include "base/text.hpp"

namespace tavio::services::identity {

namespace {

// The identity service of the product; a build setting.
constexpr std::string_view kBaseUrl = "https://auth.tavio.app";
constexpr std::string_view kClientId = "4p1n7vdkq3cg8m2hrt6wb0xs5e";
constexpr std::string_view kIssuer = "https://auth.tavio.app";

// 1 MiB (1,048,576 bytes); the limit holds for token payloads too, since they go through the same
// reader.
constexpr std::size_t kMaxAnswerBytes = 1u << 20;

// The strict parser's refusal and a valid document that is not an object (a list, a bare string)
// both give nullopt, so callers may use find() on the result without checking its type.
std::optional<nlohmann::json> read_object(std::string_view text) {
    auto parsed = strict_json::parse(text, {.max_bytes = kMaxAnswerBytes});
    if (!parsed || !parsed->is_object()) return std::nullopt;
    return std::move(*parsed);
}

// A member that must be a string (missing: nullopt with `ok` false).
bool take_string(const nlohmann::json& j, const char* key, std::string& out) {
    auto it = j.find(key);
    if (it == j.end() || !it->is_string()) return false;
    out = it->get<std::string>();
    return true;
}

// A member that may be missing or null: false only for another type.
bool take_optional_string(const nlohmann::json& j, const char* key, std::optional<std::string>& out) {
    auto it = j.find(key);
    if (it == j.end() || it->is_null()) return true;
    if (!it->is_string()) return false;
    out = it->get<std::string>();
    return true;
}

// Integers only: 3600.0 or "3600" is refused. An unsigned value is compared with the signed
// maximum before the cast, because a larger one would turn negative.
bool take_int64(const nlohmann::json& j, const char* key, std::int64_t& out) {
    auto it = j.find(key);
    if (it == j.end() || !it->is_number_integer()) return false;
    if (it->is_number_unsigned()) {
        const auto u = it->get<std::uint64_t>();
        if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return false;
        out = static_cast<std::int64_t>(u);
    } else {
        out = it->get<std::int64_t>();
    }
    return true;
}

// The JSON object in a token's payload segment.
std::optional<nlohmann::json> payload_of(std::string_view token) {
    // Exactly two dots means three segments, which also guarantees that both find calls below
    // succeed. For "aa.bbb.c" the dots are at 2 and 6, so the payload is the 3 characters from
    // position 3.
    if (std::count(token.begin(), token.end(), '.') != 2) return std::nullopt;
    const auto first = token.find('.');
    const auto second = token.find('.', first + 1);
    std::string_view payload = token.substr(first + 1, second - first - 1);
    while (!payload.empty() && payload.back() == '=') payload.remove_suffix(1);
    // The decoder knows no "=", which is why padding has been stripped first.
    auto bytes = base64url_decode(payload);
    if (!bytes) return std::nullopt;
    return read_object(*bytes);
}

int b64_value(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '-') return 62;
    if (c == '_') return 63;
    return -1;
}

}  // namespace

Settings settings() {
    Settings s{std::string(kBaseUrl), std::string(kClientId), std::string(kIssuer)};
    // Base address and issuer change together; otherwise check_token_pair would refuse the tokens
    // of the replacement service for their `iss`.
    if (auto fake = net::test_address("TAVIO_TEST_IDENTITY_URL")) s.base_url = s.issuer = *fake;
    return s;
}

std::optional<TokenResponse> read_token_response(std::string_view body) {
    auto j = read_object(body);
    if (!j) return std::nullopt;
    TokenResponse r;
    if (!take_string(*j, "access_token", r.access_token) || !take_optional_string(*j, "id_token", r.id_token) ||
        !take_optional_string(*j, "refresh_token", r.refresh_token) || !take_int64(*j, "expires_in", r.expires_in))
        return std::nullopt;
    return r;
}

std::optional<TokenRefreshResponse> read_token_refresh_response(std::string_view body) {
    auto j = read_object(body);
    if (!j) return std::nullopt;
    TokenRefreshResponse r;
    if (!take_string(*j, "access_token", r.access_token) || !take_string(*j, "id_token", r.id_token) ||
        !take_optional_string(*j, "refresh_token", r.refresh_token) || !take_int64(*j, "expires_in", r.expires_in))
        return std::nullopt;
    return r;
}

// nullopt stands for an unreadable body, a wrongly typed member and a missing code alike;
// oauth_error_to_app_error answers all three with its general message.
std::optional<std::string> read_token_error(std::string_view body) {
    auto j = read_object(body);
    if (!j) return std::nullopt;
    std::optional<std::string> code;
    if (!take_optional_string(*j, "error", code)) return std::nullopt;
    return code;
}

std::int64_t expires_at(std::int64_t now, std::int64_t expires_in) {
    const std::int64_t add = std::max<std::int64_t>(expires_in, 0);
    // The test is made by subtraction so that it cannot overflow itself, and only for a positive
    // `now`, as max - now would overflow for a negative one. With now = 1000, an expires_in of
    // 3600 gives 4600 and one of -5 gives 1000.
    if (now > 0 && add > std::numeric_limits<std::int64_t>::max() - now) return std::numeric_limits<std::int64_t>::max();
    return now + add;
}

std::int64_t unix_seconds(std::chrono::system_clock::time_point t) {
    // floor rounds towards the past on both sides of 1970: half a second before the epoch is -1,
    // where a duration_cast would give 0.
    return std::chrono::floor<std::chrono::seconds>(t.time_since_epoch()).count();
}

Result<IdTokenClaims> decode_id_token_claims(std::string_view token) {
    auto j = payload_of(token);
    if (!j) return fail(unreadable_session());
    IdTokenClaims c;
    if (!take_string(*j, "sub", c.sub) || !take_optional_string(*j, "email", c.email) ||
        !take_optional_string(*j, "name", c.name))
        return fail(unreadable_session());
    return c;
}

Result<CloudIdentity> cloud_identity(std::string_view id_token) {
    auto c = TRY(decode_id_token_claims(id_token));
    if (c.sub.empty() || !c.email || c.email->empty()) return fail(unreadable_session());
    return CloudIdentity{std::move(c.sub), std::move(*c.email)};
}

// Unlike cloud_identity this accepts an empty `sub`, because only the e-mail and name are shown;
// the `sub` member must still be there as a string.
Result<SignedInAs> logged_in_from_id_token(std::string_view id_token) {
    auto c = TRY(decode_id_token_claims(id_token));
    if (!c.email || c.email->empty()) return fail(unreadable_session());
    if (c.name && c.name->empty()) c.name.reset();
    return SignedInAs{std::move(*c.email), std::move(c.name)};
}

Result<std::vector<std::string>> access_token_scopes(std::string_view access_token) {
    auto j = payload_of(access_token);
    if (!j) return fail(unreadable_session());
    std::optional<std::string> scope;
    if (!take_optional_string(*j, "scope", scope)) return fail(unreadable_session());
    std::vector<std::string> out;
    if (!scope) return out;
    std::string current;
    const std::string_view s = *scope;
    // Walks the claim one UTF-8 character at a time. A byte that does not decode advances by 1 and
    // stays part of the current name. A separator closes a name only when one has been started, so
    // "openid  email" gives two names and no empty one between them.
    for (std::size_t i = 0; i < s.size();) {
        auto scalar = text::decode_utf8(s, i);
        const std::size_t n = scalar ? scalar->size : 1;
        if (scalar && text::is_white_space(scalar->value)) {
            if (!current.empty()) out.push_back(std::exchange(current, {}));
        } else {
            current.append(s.substr(i, n));
        }
        i += n;
    }
    if (!current.empty()) out.push_back(std::move(current));
    return out;
}

// Answers the first reason that applies, in the order readable, audience, expiry; nullopt means
// accepted.
std::optional<std::string> check_identity_token(std::string_view id_token, std::string_view client_id,
                                                std::int64_t now) {
    auto j = payload_of(id_token);
    if (!j) return "the identity token could not be read";
    IdTokenClaims claims;
    if (!take_string(*j, "sub", claims.sub)) return "the identity token could not be read";
    // Stays false for a missing `aud` or one of another type. In a list one matching text is
    // enough, and members that are not texts are skipped.
    bool audience = false;
    if (auto aud = j->find("aud"); aud != j->end()) {
        if (aud->is_string()) audience = aud->get<std::string>() == client_id;
        else if (aud->is_array())
            audience = std::any_of(aud->begin(), aud->end(),
                                   [&](const nlohmann::json& a) { return a.is_string() && a.get<std::string>() == client_id; });
    }
    if (!audience) return "the identity token was issued for another client";
    std::int64_t exp = 0;
    // A token whose `exp` equals `now` already counts as expired.
    if (!take_int64(*j, "exp", exp) || exp <= now) return "the identity token has expired";
    return std::nullopt;
}

std::optional<std::string> check_token_pair(std::string_view id_token, std::string_view access_token,
                                            std::string_view issuer, std::optional<std::string_view> subject) {
    std::optional<std::string> id_sub;
    struct Token {
        std::string_view text;
        const char* what;
        const char* use;
    };
    // The identity token goes first, so its `sub` is in id_sub when the access token is compared
    // with it. `what` is the wording for the log and `use` the exact `token_use` value expected.
    for (const Token t : {Token{id_token, "identity", "id"}, Token{access_token, "access", "access"}}) {
        auto j = payload_of(t.text);
        std::string sub, iss, use;
        if (!j || !take_string(*j, "sub", sub)) return fmt::format("the {} token could not be read", t.what);
        if (!take_string(*j, "iss", iss) || iss != issuer)
            return fmt::format("the {} token was issued by another service", t.what);
        if (!take_string(*j, "token_use", use) || use != t.use)
            return fmt::format("the {} token is not meant for use as one", t.what);
        if (subject && sub != *subject) return fmt::format("the {} token names another account", t.what);
        if (!id_sub) id_sub = sub;
        else if (sub != *id_sub) return "the access token names another account than the identity token";
    }
    return std::nullopt;
}

AppError unreadable_session() {
    return AppError::auth("Your saved session could not be read. Please sign in again.", true);
}

// A missing code equals none of the texts and falls to the last line. The configuration errors
// alone pass false for recoverable, since signing in again would not change them.
AppError oauth_error_to_app_error(const std::optional<std::string>& code) {
    if (code == "invalid_grant")
        return AppError::auth("Your sign-in link expired or was already used. Please sign in again.", true);
    if (code == "invalid_request") return AppError::auth("The sign-in request was rejected. Please sign in again.", true);
    if (code == "invalid_client" || code == "unauthorized_client" || code == "unsupported_grant_type")
        return AppError::auth("Sign-in is not configured correctly for this app. Please contact support.", false);
    return AppError::auth("Sign-in could not be completed. Please try again.", true);
}

std::string sanitize_error_code(std::string_view code) {
    std::string out;
    for (char c : code) {
        // The limit counts kept characters, not those read: "a b" gives "ab" with a count of 2.
        if (out.size() == 40) break;
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-')
            out += c;
    }
    return out;
}

std::string base64url(std::string_view in) {
    static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
    std::string out;
    // The exact unpadded length: 32 bytes give (128 + 2) / 3 = 43 characters.
    out.reserve((in.size() * 4 + 2) / 3);
    std::uint32_t acc = 0;
    int bits = 0;
    for (unsigned char c : in) {
        // Bits already written are not cleared; they drift upwards out of the unsigned
        // accumulator, and the mask with 63 hides them. "M" (77) gives 77 >> 2 = 19, "T", and the
        // 2 bits left are padded with zeros to 16, "Q".
        acc = (acc << 8) | c;
        bits += 8;
        while (bits >= 6) {
            bits -= 6;
            out += kAlphabet[(acc >> bits) & 63];
        }
    }
    if (bits > 0) out += kAlphabet[(acc << (6 - bits)) & 63];
    return out;
}

std::optional<std::string> base64url_decode(std::string_view in) {
    // One character beyond a group of four carries 6 bits, too few for a byte, so no encoder
    // produces that length.
    if (in.size() % 4 == 1) return std::nullopt;
    std::string out;
    std::uint32_t acc = 0;
    int bits = 0;
    for (char c : in) {
        const int v = b64_value(c);
        if (v < 0) return std::nullopt;
        acc = (acc << 6) | static_cast<std::uint32_t>(v);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out += static_cast<char>((acc >> bits) & 0xFF);
        }
    }
    // Keeps the encoding unique: "TQ" decodes to "M" with 4 zero bits left over, while "TR" would
    // give the same byte with a 1 left over and is refused.
    if (bits > 0 && (acc & ((1u << bits) - 1)) != 0) return std::nullopt;
    return out;
}

std::string pkce_challenge(std::string_view verifier) {
    unsigned char digest[SHA256_DIGEST_LENGTH];
    SHA256(reinterpret_cast<const unsigned char*>(verifier.data()), verifier.size(), digest);
    return base64url(std::string_view(reinterpret_cast<const char*>(digest), sizeof digest));
}

bool constant_time_equals(std::string_view a, std::string_view b) {
    // The length difference is recorded at the start because missing bytes are read as 0 below;
    // without it "a" would equal "a" followed by a zero byte. The loop has no early exit, and its
    // length depends on the longer text.
    unsigned char diff = a.size() == b.size() ? 0 : 1;
    const std::size_t n = std::max(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        const unsigned char x = i < a.size() ? static_cast<unsigned char>(a[i]) : 0;
        const unsigned char y = i < b.size() ? static_cast<unsigned char>(b[i]) : 0;
        diff |= static_cast<unsigned char>(x ^ y);
    }
    return diff == 0;
}

}  // namespace tavio::services::identity
