// The stored cloud session: one credential-store entry (service `tavio-auth`, account
// `cognito-session`) holding the tokens as compact JSON, mirrored in the application's cache
// (App::session_cache) so the store is read at most once per run while nothing changes.
#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.hpp"

namespace tavio::credentials {

class CredentialStore;

inline constexpr std::string_view kSessionService = "tavio-auth";
inline constexpr std::string_view kSessionAccount = "cognito-session";

struct CognitoSession {
    std::string access_token;
    std::string id_token;
    std::string refresh_token;
    std::int64_t expires_at = 0;  // seconds since the Unix epoch, UTC

    bool operator==(const CognitoSession&) const = default;
};

// The four members in any order (unknown ones skipped); expires_at must be a JSON integer.
std::optional<CognitoSession> parse_session(std::string_view text);
// Compact JSON, members in declaration order.
std::string session_json(const CognitoSession& s);

// The session as last read or stored: "not loaded yet", or loaded with none or one.
class SessionCache {
public:
    // nullopt while not loaded.
    std::optional<std::optional<CognitoSession>> get() const;
    // Replaces the cached value (loaded: none or some).
    void put(std::optional<CognitoSession> session);
    // Back to "not loaded": the next read asks the store again.
    void forget();

    // Every store or clear of the session (a sign-in, a sign-out) moves the generation on, so a
    // refresh that began before it can tell that its answer is stale.
    std::uint64_t generation() const;

    // Held by the session service while one refresh is under way: refreshes are single-flight.
    std::mutex& refresh_mutex() { return refresh_mu_; }

private:
    friend Result<void> store_cognito_session(SessionCache&, CredentialStore&, const CognitoSession&);
    friend Result<bool> store_refreshed_session(SessionCache&, CredentialStore&, const CognitoSession&, std::uint64_t);
    friend Result<void> clear_cognito_session(SessionCache&, CredentialStore&);
    friend Result<bool> clear_session_of_generation(SessionCache&, CredentialStore&, std::uint64_t);

    mutable std::mutex mu_;
    bool loaded_ = false;
    std::optional<CognitoSession> session_;
    // Serialises stores and clears with the generation check of a refreshed session.
    std::mutex write_mu_;
    std::uint64_t generation_ = 0;  // under mu_
    std::mutex refresh_mu_;
};

// The stored session (nullopt: none), from `cache` once it has been read. Failures are Auth
// errors; an unreadable stored text is deleted and answered as such.
Result<std::optional<CognitoSession>> load_cognito_session(SessionCache& cache, CredentialStore& store);

// Writes the session (replacing any stored one), then caches it and moves the generation on.
// Failures (Auth, not recoverable) leave the cache as it was.
Result<void> store_cognito_session(SessionCache& cache, CredentialStore& store, const CognitoSession& session);

// A refreshed session is written only while the generation is still `generation` (no sign-in or
// sign-out came in between): true when written, false when dropped as stale.
Result<bool> store_refreshed_session(SessionCache& cache, CredentialStore& store, const CognitoSession& session,
                                     std::uint64_t generation);

// Deletes the stored session (none is no error) and, whatever the outcome, caches "none" and moves
// the generation on. Failures are Auth errors, not recoverable.
Result<void> clear_cognito_session(SessionCache& cache, CredentialStore& store);

// The clear of clear_cognito_session, done only while the generation is still `generation` (a
// session the refresh found unacceptable; a sign-in since then stands): true when cleared.
Result<bool> clear_session_of_generation(SessionCache& cache, CredentialStore& store, std::uint64_t generation);

}  // namespace tavio::credentials
