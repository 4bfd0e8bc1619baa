// The stored cloud session: one credential-store entry (service `tavio-auth`, account
// `cognito-session`) holding the tokens as compact JSON, mirrored in the application's cache
// (App::session_cache) so the store is read at most once per run while nothing changes.
#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "error.hpp"

namespace tavio::credentials {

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

private:
    mutable std::mutex mu_;
    bool loaded_ = false;
    std::optional<CognitoSession> session_;
};

// The stored session (nullopt: none), from `cache` once it has been read. Failures are Auth
// errors; an unreadable stored text is deleted and answered as such.
Result<std::optional<CognitoSession>> load_cognito_session(SessionCache& cache);

}  // namespace tavio::credentials
