// The session service: whether a Tavio Cloud account is signed in, and as whom. It reads the
// stored session, refreshes it at the token endpoint when 120 seconds or less remain, stores the
// refreshed one, and answers one of four outcomes.
//
// Refreshes are single-flight: while one is under way, another caller waits for it and takes its
// result instead of sending a second request. Every store or clear of the session (a sign-in, a
// sign-out) moves the session's generation on, and a refresh stores its answer only while the
// generation is the one it started with, so a sign-out during a refresh stays signed out.
//
// A refresh answer whose tokens name another account than the stored session, come from another
// issuer or carry the wrong `token_use` ends the session: nothing of it is stored, the stored
// session is removed and the user is signed out (SessionExpired, then LoggedOut).
//
// Everything here may wait on the network (15 s at most per request): call it from a worker
// thread, never holding the database lock.
//
// For a hosted request:
//
//   auto env = services::session::env(app);
//   auto token = TRY(services::session::access_token(env, false));   // nullopt: not signed in
//   ... the service refuses the token ...
//   token = TRY(services::session::access_token(env, true));         // a forced refresh
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/error.hpp"
#include "services/identity.hpp"
#include "secrets/session_store.hpp"

namespace tavio {
class App;
class Clock;
}  // namespace tavio

namespace tavio::credentials {
class CredentialStore;
}

namespace tavio::services::session {

// What the service works with: the App's session cache, the credential store, the clock and the
// identity service's settings.
struct Env {
    credentials::SessionCache& cache;
    std::shared_ptr<credentials::CredentialStore> store;  // never null
    const Clock& clock;
    identity::Settings identity;
    // Run after the service itself ended the session (an answer for another account): forgets
    // what the signed-in state allowed, as a sign-out does. May be empty.
    std::function<void()> signed_out;
};

// The App's session cache, credential store and clock, and the build's identity settings. Fails
// (Auth "Secure storage is unavailable: ...", not recoverable) when no credential store is selected.
Result<Env> env(App& app);

struct ResolvedSession {
    enum class Kind { LoggedOut, LoggedIn, Refreshed, SessionExpired };
    Kind kind = Kind::LoggedOut;
    std::optional<credentials::CognitoSession> session;  // LoggedIn and Refreshed only

    bool signed_in() const { return kind == Kind::LoggedIn || kind == Kind::Refreshed; }
};

// The stored session, refreshed when 120 seconds or less remain. LoggedOut: none stored (no
// request). SessionExpired: the identity service gave no usable new session; the stored one stays
// as it was, so the next resolution tries again, unless the answer was for another account or
// issuer: then the session is removed and the user signed out. Errors: those of the credential store, and Auth
// "Could not check your session. Please try again." when no request can be made.
Result<ResolvedSession> resolve_session(const Env& env);

// A refresh whatever the stored session's expiry (the hosted service refused its token): LoggedOut
// when none is stored; Refreshed with the new (stored) session; SessionExpired when refused, the
// stored one left as it was. A refresh that finished while this call waited for it counts.
Result<ResolvedSession> force_refresh(const Env& env);

// The access token of a signed-in session (after a refresh when needed, or forced), nullopt when
// not signed in (logged out, or the session expired). The errors of resolve_session.
Result<std::optional<std::string>> access_token(const Env& env, bool force_refresh);

// One refresh-token grant, nothing stored: Fresh with the new session (the old refresh token kept
// when the answer brings none); Unusable when the service refused or answered something unusable;
// Foreign when its tokens name another account than `session`, come from another issuer or carry
// the wrong `token_use` (each logged at ERROR). Error only when no request can be made.
struct RefreshOutcome {
    enum class Kind { Fresh, Unusable, Foreign };
    Kind kind = Kind::Unusable;
    std::optional<credentials::CognitoSession> session;  // Fresh only
};
Result<RefreshOutcome> refresh_session(const Env& env, const credentials::CognitoSession& session);

// The subject (`sub`) of the signed-in account. Not signed in or expired: Auth "You need to be
// signed in to view your profile."; an unreadable identity token or an empty or unusable subject
// (not 1-128 ASCII letters, digits, '-' and '_'): the unreadable-session error.
Result<std::string> current_subject(const Env& env);

// The subject of a resolved session, by the rules of current_subject.
Result<std::string> subject_from_resolved(const ResolvedSession& resolved);

// What a hosted request may use of a resolved session. The caller clears its own availability
// marker on NotSignedIn and MissingScope.
struct HostedAiAuth {
    enum class Kind { Authorized, MissingScope, NotSignedIn };
    Kind kind = Kind::NotSignedIn;
    std::string access_token;  // Authorized only
    std::string subject;       // Authorized only
};
// An unreadable access or identity token: the unreadable-session error.
Result<HostedAiAuth> hosted_ai_auth_from_resolved(const ResolvedSession& resolved);

}  // namespace tavio::services::session
