/*
 * Turns the stored session into an answer about who is signed in, renewing it at the token
 * endpoint when it is close to expiry or when the caller insists. resolve_session and
 * force_refresh load the session and pass what they saw to refresh_and_store, which lets one
 * refresh run at a time, has refresh_session do the exchange and then stores or ends the session.
 * The access token, the subject and the hosted AI authorisation are all read from the resolved
 * result.
 */
#include "services/session.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "ai/hosted_state.hpp"
#include "app.hpp"
#include "base/clock.hpp"
#include "secrets/credentials.hpp"
#include "base/log.hpp"
#include "net/http.hpp"
#include "net/url.hpp"
#include "services/auth.hpp"

// Log lines keep the module name they have always had.
TAVIO_LOG_TARGET("tavio_lib::commands::auth");

namespace tavio::services::session {

namespace {

using credentials::CognitoSession;
using Kind = ResolvedSession::Kind;

// A session with 120 seconds or less left counts as due: at second 1000, one expiring at 1120 is
// refreshed and one expiring at 1121 is used as it is.
constexpr std::int64_t kRefreshMarginSeconds = 120;
constexpr auto kTokenTimeout = std::chrono::seconds(15);

std::int64_t now_seconds(const Env& env) { return identity::unix_seconds(env.clock.now_utc()); }

AppError not_signed_in() { return AppError::auth("You need to be signed in to view your profile.", true); }

ResolvedSession of(Kind kind, std::optional<CognitoSession> s = std::nullopt) { return {kind, std::move(s)}; }

// The refresh under the single-flight lock: `seen` is the session the caller found; when another
// refresh (or a sign-in) replaced it while this caller waited, that newer session is the answer.
Result<ResolvedSession> refresh_and_store(const Env& env, const CognitoSession& seen, bool forced) {
    // Held through the request, so a second caller waits here and then finds the new session in
    // the reload below instead of sending the refresh token again.
    std::lock_guard flight(env.cache.refresh_mutex());
    auto current = TRY(credentials::load_cognito_session(env.cache, *env.store));
    if (!current) return of(Kind::LoggedOut);
    if (*current != seen) {
        // Someone else refreshed or signed in while this call waited.
        if (forced || now_seconds(env) + kRefreshMarginSeconds < current->expires_at)
            return of(Kind::Refreshed, std::move(*current));
    }
    // Taken before the request, so that the clear and the store below can tell whether the session
    // changed while it ran.
    const std::uint64_t generation = env.cache.generation();
    auto outcome = TRY(refresh_session(env, *current));
    if (outcome.kind == RefreshOutcome::Kind::Foreign) {
        // Never another person's session under this one's name: the session ends here.
        if (TRY(credentials::clear_session_of_generation(env.cache, *env.store, generation))) {
            // Runs only when the clear took effect, so a session that came in meanwhile does not
            // lose its state. The callback is optional.
            if (env.signed_out) env.signed_out();
            LOG_INFO("Signed out: the identity service answered the session refresh with foreign tokens");
        }
        return of(Kind::SessionExpired);
    }
    // The stored session is left in place, so a later call can try the refresh again.
    if (outcome.kind == RefreshOutcome::Kind::Unusable) return of(Kind::SessionExpired);
    auto fresh = std::move(outcome.session);
    if (!TRY(credentials::store_refreshed_session(env.cache, *env.store, *fresh, generation))) {
        // A sign-out or a new sign-in came in during the request: its outcome stands.
        LOG_INFO("Dropped a session refresh that finished after the session changed");
        // Loaded again because the session may by now be another one or none at all.
        auto now = TRY(credentials::load_cognito_session(env.cache, *env.store));
        if (!now) return of(Kind::LoggedOut);
        return of(Kind::LoggedIn, std::move(*now));
    }
    return of(Kind::Refreshed, std::move(*fresh));
}

// Only the value is encoded: an '&', '=' or '+' in a token would otherwise be read as form syntax.
// Names must be plain literals.
std::string form_pair(std::string_view name, std::string_view value) {
    return fmt::format("{}={}", name, net::percent_encode(value));
}

}  // namespace

// The sign-out callback captures `app` by reference, so an Env must not be used after its App is
// gone.
Result<Env> env(App& app) {
    auto store = app.credentials();
    if (!store)
        return fail(AppError::auth("Secure storage is unavailable: no credential store is selected", false));
    return Env{app.session_cache(), std::move(store), app.clock(), identity::settings(), [&app] {
                   ai::hosted_state::clear();
                   app.picker_passed().store(false);
               }};
}

Result<ResolvedSession> resolve_session(const Env& env) {
    auto stored = TRY(credentials::load_cognito_session(env.cache, *env.store));
    if (!stored) return of(Kind::LoggedOut);
    // With more than the margin left, the answer needs neither the refresh lock nor a request.
    if (now_seconds(env) + kRefreshMarginSeconds < stored->expires_at) return of(Kind::LoggedIn, std::move(*stored));
    return refresh_and_store(env, *stored, false);
}

// Ignores the expiry time: a session with hours left is refreshed too, unless another caller
// replaced it first.
Result<ResolvedSession> force_refresh(const Env& env) {
    auto stored = TRY(credentials::load_cognito_session(env.cache, *env.store));
    if (!stored) return of(Kind::LoggedOut);
    return refresh_and_store(env, *stored, true);
}

// An empty value means nobody is signed in, which callers can tell from an error such as a failed
// load of the session.
Result<std::optional<std::string>> access_token(const Env& env, bool force) {
    auto resolved = TRY(force ? force_refresh(env) : resolve_session(env));
    if (!resolved.signed_in()) return std::optional<std::string>{};
    return std::optional<std::string>(std::move(resolved.session->access_token));
}

// Does the exchange and judges the answer without touching the cache or the store;
// refresh_and_store acts on the outcome. A request refused by the URL rules is an error, a failed
// exchange or unfit answer is Unusable, and tokens that cannot be tied to the stored identity are
// Foreign, which ends the session.
Result<RefreshOutcome> refresh_session(const Env& env, const CognitoSession& session) {
    const RefreshOutcome unusable{RefreshOutcome::Kind::Unusable, std::nullopt};
    net::Request req;
    req.method = "POST";
    req.url = env.identity.base_url + "/oauth2/token";
    req.headers.push_back({"Content-Type", "application/x-www-form-urlencoded"});
    req.body = form_pair("grant_type", "refresh_token") + "&" + form_pair("client_id", env.identity.client_id) + "&" +
               form_pair("refresh_token", session.refresh_token);
    req.connect_timeout = kTokenTimeout;
    req.total_timeout = kTokenTimeout;
    req.max_body_bytes = 1u << 20;
    if (net::refusal_for(req.url)) return fail(AppError::auth("Could not check your session. Please try again.", true));

    auto answer = net::fetch(req);
    if (!answer) {
        const auto& e = answer.error();
        // A head means the status had already arrived, so the failure is logged as a bad response
        // and not as a transport failure.
        if (e.head || e.kind == net::Error::Kind::TooLarge) {
            LOG_ERROR("Cognito session refresh response could not be deserialized (status {})",
                      e.head ? std::to_string(e.head->status) : std::string("unknown"));
        } else if (e.kind == net::Error::Kind::Refused) {
            return fail(AppError::auth("Could not check your session. Please try again.", true));
        } else {
            LOG_ERROR("Cognito session refresh transport failure (timeout={})", e.kind == net::Error::Kind::Timeout);
        }
        return unusable;
    }
    const int status = answer->head.status;
    if (!answer->head.ok()) {
        // Only the error code goes to the log, passed through sanitize_error_code, and never the
        // body.
        const auto code = identity::read_token_error(answer->body);
        LOG_ERROR("Cognito session refresh returned status {} (error={})", status,
                  code ? identity::sanitize_error_code(*code) : std::string("none"));
        return unusable;
    }
    auto parsed = identity::read_token_refresh_response(answer->body);
    if (!parsed) {
        LOG_ERROR("Cognito session refresh response could not be deserialized (status {})", status);
        return unusable;
    }
    if (parsed->id_token.empty() || parsed->access_token.empty()) {
        LOG_ERROR("Cognito session refresh returned an empty token (status {})", status);
        return unusable;
    }
    // Read after the answer arrived, because the request may have taken seconds; the token check
    // and the new expiry share this one value.
    const std::int64_t now = now_seconds(env);
    if (auto why = identity::check_identity_token(parsed->id_token, env.identity.client_id, now)) {
        LOG_ERROR("Cognito session refresh returned an unusable identity token (status {}): {}", status, *why);
        return unusable;
    }
    // The new tokens must belong to the subject already stored. If that subject cannot be read
    // there is nothing to compare with, so the outcome is Foreign and not Unusable.
    const auto stored_subject = identity::decode_id_token_claims(session.id_token);
    if (!stored_subject) {
        LOG_ERROR("Cognito session refresh: the stored identity token could not be read");
        return RefreshOutcome{RefreshOutcome::Kind::Foreign, std::nullopt};
    }
    if (auto why = identity::check_token_pair(parsed->id_token, parsed->access_token, env.identity.issuer,
                                              stored_subject->sub)) {
        LOG_ERROR("Cognito session refresh returned foreign tokens (status {}): {}", status, *why);
        return RefreshOutcome{RefreshOutcome::Kind::Foreign, std::nullopt};
    }
    CognitoSession fresh;
    fresh.access_token = std::move(parsed->access_token);
    fresh.id_token = std::move(parsed->id_token);
    // The answer may omit the refresh token or leave it empty; the old one is then carried over,
    // or the next refresh would have nothing to send.
    fresh.refresh_token = parsed->refresh_token && !parsed->refresh_token->empty() ? std::move(*parsed->refresh_token)
                                                                                   : session.refresh_token;
    fresh.expires_at = identity::expires_at(now, parsed->expires_in);
    return RefreshOutcome{RefreshOutcome::Kind::Fresh, std::move(fresh)};
}

// Being signed out is an error here, whereas hosted_ai_auth_from_resolved answers it with a
// default value.
Result<std::string> subject_from_resolved(const ResolvedSession& resolved) {
    if (!resolved.signed_in()) return fail(not_signed_in());
    auto claims = TRY(identity::decode_id_token_claims(resolved.session->id_token));
    if (!auth::is_valid_subject(claims.sub)) return fail(identity::unreadable_session());
    return std::move(claims.sub);
}

Result<std::string> current_subject(const Env& env) { return subject_from_resolved(TRY(resolve_session(env))); }

Result<HostedAiAuth> hosted_ai_auth_from_resolved(const ResolvedSession& resolved) {
    if (!resolved.signed_in()) return HostedAiAuth{};
    const auto scopes = TRY(identity::access_token_scopes(resolved.session->access_token));
    // The scope must match a whole entry of the list; a longer scope that merely contains its name
    // does not count.
    if (std::find(scopes.begin(), scopes.end(), identity::kAiScope) == scopes.end())
        return HostedAiAuth{HostedAiAuth::Kind::MissingScope, {}, {}};
    // Scopes come from the access token but the subject from the identity token, so both must
    // decode before Authorized is answered.
    auto claims = TRY(identity::decode_id_token_claims(resolved.session->id_token));
    if (claims.sub.empty()) return fail(identity::unreadable_session());
    return HostedAiAuth{HostedAiAuth::Kind::Authorized, resolved.session->access_token, std::move(claims.sub)};
}

}  // namespace tavio::services::session
