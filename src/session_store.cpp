#include "session_store.hpp"

#include <mutex>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "credentials.hpp"
#include "json_text.hpp"

namespace tavio::credentials {

namespace {

struct SessionCache {
    std::mutex mu;
    bool loaded = false;
    std::optional<CognitoSession> session;
};

SessionCache& cache() {
    static SessionCache c;
    return c;
}

AppError unavailable(const StoreError& e) {
    return AppError::auth(fmt::format("Secure storage is unavailable: {}", e.text), false);
}

}  // namespace

std::optional<CognitoSession> parse_session(std::string_view text) {
    nlohmann::json j = nlohmann::json::parse(text, nullptr, false);
    if (j.is_discarded() || !j.is_object()) return std::nullopt;
    auto str = [&](const char* key) -> std::optional<std::string> {
        auto it = j.find(key);
        if (it == j.end() || !it->is_string()) return std::nullopt;
        return it->get<std::string>();
    };
    auto access = str("access_token");
    auto id = str("id_token");
    auto refresh = str("refresh_token");
    auto exp = j.find("expires_at");
    if (!access || !id || !refresh || exp == j.end() || !exp->is_number_integer()) return std::nullopt;
    if (exp->is_number_unsigned() && exp->get<std::uint64_t>() > static_cast<std::uint64_t>(INT64_MAX))
        return std::nullopt;
    return CognitoSession{std::move(*access), std::move(*id), std::move(*refresh), exp->get<std::int64_t>()};
}

std::string session_json(const CognitoSession& s) {
    nlohmann::ordered_json j;
    j["access_token"] = s.access_token;
    j["id_token"] = s.id_token;
    j["refresh_token"] = s.refresh_token;
    j["expires_at"] = s.expires_at;
    return json_text::dump(j);
}

void cache_session(std::optional<CognitoSession> session) {
    auto& c = cache();
    std::lock_guard lock(c.mu);
    c.loaded = true;
    c.session = std::move(session);
}

void reset_session_cache_for_tests() {
    auto& c = cache();
    std::lock_guard lock(c.mu);
    c.loaded = false;
    c.session.reset();
}

Result<std::optional<CognitoSession>> load_cognito_session() {
    {
        auto& c = cache();
        std::lock_guard lock(c.mu);
        if (c.loaded) return c.session;
    }
    // The cache lock is never held across a store call.
    auto entry = open_entry(kSessionService, kSessionAccount);
    if (!entry) return fail(unavailable(entry.error()));
    auto text = entry->get();
    if (!text) {
        if (text.error().missing()) {
            cache_session(std::nullopt);
            return std::optional<CognitoSession>{};
        }
        return fail(AppError::auth(fmt::format("Failed to read session from secure storage: {}", text.error().text), true));
    }
    if (auto session = parse_session(*text)) {
        cache_session(*session);
        return session;
    }
    // An unreadable session is useless: delete it so the next read finds none.
    auto again = open_entry(kSessionService, kSessionAccount);
    if (!again) return fail(unavailable(again.error()));
    (void)again->remove();
    return fail(AppError::auth("Stored session could not be read. Please sign in again.", true));
}

}  // namespace tavio::credentials
