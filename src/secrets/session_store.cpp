/*
 * Keeps one sign-in session as JSON text in the credential store, under a fixed service and
 * account, with a SessionCache in front of it. Loads answer from the cache and ask the store only
 * when nothing is known yet. Saving and clearing hold the cache's write lock across the store call
 * and take its inner lock only to update the fields, so cache readers do not wait for a slow
 * store. A new sign-in or a clear raises the generation, which lets work begun under an earlier
 * session be recognised and dropped.
 */
#include "secrets/session_store.hpp"


#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "secrets/credentials.hpp"
#include "base/json_text.hpp"
#include "base/strict_json.hpp"

namespace tavio::credentials {

namespace {

AppError unavailable(const StoreError& e) {
    return AppError::auth(fmt::format("Secure storage is unavailable: {}", e.text), false);
}

}  // namespace

// All or nothing: a missing key, a wrong type or text over 65536 bytes gives nullopt. Empty token
// strings and extra keys pass.
std::optional<CognitoSession> parse_session(std::string_view text) {
    auto parsed = strict_json::parse(text, {.max_bytes = 64u * 1024u});
    if (!parsed || !parsed->is_object()) return std::nullopt;
    const nlohmann::json& j = *parsed;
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
    // The JSON library also counts unsigned values as integers. 9223372036854775807 still fits,
    // while one more would turn negative in the conversion and is rejected.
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

// The outer optional is empty when nothing has been loaded; an empty inner one means it is known
// that there is no session.
std::optional<std::optional<CognitoSession>> SessionCache::get() const {
    std::lock_guard lock(mu_);
    if (!loaded_) return std::nullopt;
    return session_;
}

// Makes the next load ask the store again. The generation stays, as the session itself has not
// changed.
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

// Read this before starting a refresh and pass it to store_refreshed_session, which compares it.
std::uint64_t SessionCache::generation() const {
    std::lock_guard lock(mu_);
    return generation_;
}

Result<std::optional<CognitoSession>> load_cognito_session(SessionCache& cache, CredentialStore& store) {
    if (auto cached = cache.get()) return *cached;
    // The cache lock is never held across a store call.
    if (auto opened = store.open(kSessionService, kSessionAccount); !opened) return fail(unavailable(opened.error()));
    auto text = store.get(kSessionService, kSessionAccount);
    if (!text) {
        if (text.error().missing()) {
            // Absence is cached too, so later loads while signed out do not reach the store. Other
            // read errors are not cached and are tried again.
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
    if (auto again = store.open(kSessionService, kSessionAccount); !again) return fail(unavailable(again.error()));
    (void)store.remove(kSessionService, kSessionAccount);
    return fail(AppError::auth("Stored session could not be read. Please sign in again.", true));
}

namespace {

Result<void> write_session(CredentialStore& store, const CognitoSession& session) {
    if (auto opened = store.open(kSessionService, kSessionAccount); !opened) return fail(unavailable(opened.error()));
    if (auto written = store.set(kSessionService, kSessionAccount, session_json(session)); !written)
        return fail(AppError::auth(fmt::format("Failed to save session to secure storage: {}", written.error().text), false));
    return {};
}

}  // namespace

Result<void> store_cognito_session(SessionCache& cache, CredentialStore& store, const CognitoSession& session) {
    std::lock_guard write(cache.write_mu_);
    // A failed write leaves here, with cache and generation still describing the previous session.
    TRY_VOID(write_session(store, session));
    std::lock_guard lock(cache.mu_);
    cache.loaded_ = true;
    cache.session_ = session;
    ++cache.generation_;
    return {};
}

Result<bool> store_refreshed_session(SessionCache& cache, CredentialStore& store, const CognitoSession& session,
                                     std::uint64_t generation) {
    std::lock_guard write(cache.write_mu_);
    // Compared under the write lock, which store and clear also hold when they raise the
    // generation, so it cannot change before the write. If a refresh began at 3 and a sign-out
    // made it 4, nothing is written.
    if (cache.generation() != generation) return false;
    TRY_VOID(write_session(store, session));
    std::lock_guard lock(cache.mu_);
    cache.loaded_ = true;
    cache.session_ = session;
    // The generation is kept, since a refresh continues the same sign-in.
    return true;
}

namespace {

// Under the cache's write lock.
Result<void> clear_locked(CredentialStore& store, std::mutex& mu, bool& loaded,
                          std::optional<CognitoSession>& session, std::uint64_t& generation) {
    Result<void> result;
    if (auto opened = store.open(kSessionService, kSessionAccount); !opened) {
        result = fail(unavailable(opened.error()));
    } else if (auto removed = store.remove(kSessionService, kSessionAccount); !removed && !removed.error().missing()) {
        result = fail(AppError::auth(fmt::format("Failed to clear session from secure storage: {}", removed.error().text), false));
    }
    // Runs even when the store failed: the cache then says signed out and a refresh under way no
    // longer matches, while the error still reaches the caller.
    std::lock_guard lock(mu);
    loaded = true;
    session.reset();
    ++generation;
    return result;
}

}  // namespace

Result<void> clear_cognito_session(SessionCache& cache, CredentialStore& store) {
    std::lock_guard write(cache.write_mu_);
    return clear_locked(store, cache.mu_, cache.loaded_, cache.session_, cache.generation_);
}

Result<bool> clear_session_of_generation(SessionCache& cache, CredentialStore& store, std::uint64_t generation) {
    std::lock_guard write(cache.write_mu_);
    // False means a newer session has taken over and was left alone. An error, by contrast, comes
    // after the cache was already cleared.
    if (cache.generation() != generation) return false;
    TRY_VOID(clear_locked(store, cache.mu_, cache.loaded_, cache.session_, cache.generation_));
    return true;
}

}  // namespace tavio::credentials
