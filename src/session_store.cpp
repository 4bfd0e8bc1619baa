/*
 * Reads the cloud session from the credential store, turning its JSON text into tokens and keeping
 * the outcome in a SessionCache. A load asks the cache first and the store only when nothing is
 * loaded. Both a session found and the absence of one are cached, while failures are not, so the
 * next load asks the store again.
 */
#include "session_store.hpp"


#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "credentials.hpp"
#include "json_text.hpp"

namespace tavio::credentials {

namespace {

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
    // The parser holds a non-negative integer as unsigned, so a value such as 9223372036854775808,
    // one above the int64 maximum, must be refused here before the conversion to int64 below.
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

std::optional<std::optional<CognitoSession>> SessionCache::get() const {
    std::lock_guard lock(mu_);
    if (!loaded_) return std::nullopt;
    // The outer optional tells whether the cache is loaded, the inner one whether there is a
    // session: a loaded cache without one answers a set outer optional holding an empty inner one.
    return session_;
}

void SessionCache::forget() {
    std::lock_guard lock(mu_);
    loaded_ = false;
    session_.reset();
}

void SessionCache::put(std::optional<CognitoSession> session) {
    std::lock_guard lock(mu_);
    loaded_ = true;
    session_ = std::move(session);
}

Result<std::optional<CognitoSession>> load_cognito_session(SessionCache& cache) {
    if (auto cached = cache.get()) return *cached;
    // The cache lock is never held across a store call.
    auto entry = open_entry(kSessionService, kSessionAccount);
    if (!entry) return fail(unavailable(entry.error()));
    auto text = entry->get();
    if (!text) {
        if (text.error().missing()) {
            cache.put(std::nullopt);
            return std::optional<CognitoSession>{};
        }
        return fail(AppError::auth(fmt::format("Failed to read session from secure storage: {}", text.error().text), true));
    }
    if (auto session = parse_session(*text)) {
        cache.put(*session);
        return session;
    }
    // An unreadable session is useless: delete it so the next read finds none.
    auto again = open_entry(kSessionService, kSessionAccount);
    if (!again) return fail(unavailable(again.error()));
    (void)again->remove();
    // The cache stays unloaded and the outcome of the removal is ignored: if the entry is still
    // there, the next load reads it and fails the same way.
    return fail(AppError::auth("Stored session could not be read. Please sign in again.", true));
}

}  // namespace tavio::credentials
