// The sign-in: an OAuth authorization-code flow with PKCE (S256) in the system browser, coming
// back through the loopback listener or the tavio:// scheme.
//
// start_login makes the attempt (verifier, challenge, state), starts the listener, stores the
// attempt and opens the authorize address. complete_auth_callback checks a returned address
// against the attempt: a callback without `state`, or with another state, is refused before the
// attempt is used up (constant-time comparison), so a forged request cannot end the genuine
// sign-in; a matching callback takes the attempt, exchanges its code at the token endpoint,
// stores the session and hands it to the cloud link, removing the session again when that fails.
// Callback addresses and codes are never logged.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/error.hpp"
#include "services/auth.hpp"
#include "services/identity.hpp"

namespace tavio {
class App;
}

namespace tavio::services::sign_in {

enum class AuthorizeEntry { SignIn, SignUp };

// A new attempt: 32 random bytes each for the verifier and the state, the challenge derived from
// the verifier; no intent means Login.
auth::PendingAttempt begin_attempt(std::optional<auth::LoginIntent> intent);

// The identity service's sign-in ("/oauth2/authorize") or sign-up ("/signup") page for the attempt.
std::string build_authorize_url(const identity::Settings& settings, AuthorizeEntry entry, std::string_view challenge,
                                std::string_view state);

// Empties the pending attempt (nothing when the state is not registered). The listener's own
// thread uses it; everyone else ends an attempt with end_pending_attempt.
void discard_pending_attempt(App& app);

// Ends the pending attempt (only when its state is `only`, when given) and closes its loopback
// listener before returning.
void end_pending_attempt(App& app, std::optional<std::string_view> only = std::nullopt);

// The body of start_login: attempt, listener, stored attempt, browser.
Result<void> start_login(App& app, std::optional<auth::LoginIntent> intent, AuthorizeEntry entry);

struct CallbackParams {
    std::string code;
    std::optional<std::string> state;
};

// The code and state of a callback address; its OAuth error (logged sanitised, then mapped), an
// empty or missing query, or a missing code are Auth errors.
Result<CallbackParams> parse_callback(std::string_view url);

// Whether a callback address may take the pending attempt: Refused when an attempt is pending and
// the address's `state` is missing or another one; NoAttempt when none is pending.
enum class CallbackCheck { Matches, NoAttempt, Refused };
CallbackCheck check_callback_state(App& app, std::string_view url);

// `source`: "loopback", "on_open_url", "cold_start" or "command". Only a loopback callback carries
// out a Migrate intent; the others sign in as Login. On success `auth:callback-received` carries
// the intent.
Result<void> complete_auth_callback(App& app, std::string_view url, std::string_view source);

// The task the dispatch starts: completes the callback and reports a failure to the interface
// with `auth:cloud-link-failed` (validation and auth messages as they are, others as a fixed text).
void complete_and_report(App& app, std::string url, std::string source);

}  // namespace tavio::services::sign_in
