#include "services/auth.hpp"

#include <algorithm>
#include <set>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "clock.hpp"
#include "session_store.hpp"

namespace tavio::services::auth {

namespace {

constexpr std::int64_t kRefreshMarginSeconds = 120;

AppError not_signed_in() { return AppError::auth("You need to be signed in to view your profile.", true); }
AppError unreadable_session() { return AppError::auth("Your saved session could not be read. Please sign in again.", true); }

int b64url_value(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '-') return 62;
    if (c == '_') return 63;
    return -1;
}

// Base64url without padding; leftover bits of the last character must be zero.
std::optional<std::string> b64url_decode(std::string_view in) {
    if (in.size() % 4 == 1) return std::nullopt;
    std::string out;
    std::uint32_t acc = 0;
    int bits = 0;
    for (char c : in) {
        const int v = b64url_value(c);
        if (v < 0) return std::nullopt;
        acc = (acc << 6) | static_cast<std::uint32_t>(v);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out += static_cast<char>((acc >> bits) & 0xFF);
        }
    }
    if (bits > 0 && (acc & ((1u << bits) - 1)) != 0) return std::nullopt;
    return out;
}

}  // namespace

bool is_valid_subject(std::string_view sub) {
    if (sub.empty() || sub.size() > 128) return false;
    return std::all_of(sub.begin(), sub.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
    });
}

Result<std::string> subject_from_id_token(std::string_view token) {
    const auto first = token.find('.');
    if (first == std::string_view::npos) return fail(unreadable_session());
    const auto second = token.find('.', first + 1);
    if (second == std::string_view::npos || token.find('.', second + 1) != std::string_view::npos)
        return fail(unreadable_session());
    std::string_view payload = token.substr(first + 1, second - first - 1);
    while (!payload.empty() && payload.back() == '=') payload.remove_suffix(1);
    auto bytes = b64url_decode(payload);
    if (!bytes) return fail(unreadable_session());

    // A member given twice makes the claims unreadable.
    std::vector<std::set<std::string>> keys;
    bool duplicate = false;
    nlohmann::json::parser_callback_t cb = [&](int, nlohmann::json::parse_event_t ev, nlohmann::json& v) {
        using E = nlohmann::json::parse_event_t;
        if (ev == E::object_start) keys.emplace_back();
        else if (ev == E::object_end && !keys.empty()) keys.pop_back();
        else if (ev == E::key && keys.size() == 1 && !keys.back().insert(v.get<std::string>()).second) duplicate = true;
        return true;
    };
    nlohmann::json claims = nlohmann::json::parse(*bytes, cb, false);
    if (duplicate || claims.is_discarded() || !claims.is_object()) return fail(unreadable_session());
    auto sub = claims.find("sub");
    if (sub == claims.end() || !sub->is_string()) return fail(unreadable_session());
    for (const char* opt : {"email", "name"}) {
        auto it = claims.find(opt);
        if (it != claims.end() && !it->is_string() && !it->is_null()) return fail(unreadable_session());
    }
    return sub->get<std::string>();
}

Result<std::string> current_subject(credentials::SessionCache& cache) {
    auto session = TRY(credentials::load_cognito_session(cache));
    if (!session) return fail(not_signed_in());
    const auto now = std::chrono::duration_cast<std::chrono::seconds>(clock().now_utc().time_since_epoch()).count();
    // A session this close to its end needs a refresh from the identity service, which arrives
    // with the sign-in flow; until then it counts as expired.
    if (session->expires_at <= now + kRefreshMarginSeconds) return fail(not_signed_in());
    std::string sub = TRY(subject_from_id_token(session->id_token));
    if (!is_valid_subject(sub)) return fail(unreadable_session());
    return sub;
}

}  // namespace tavio::services::auth
