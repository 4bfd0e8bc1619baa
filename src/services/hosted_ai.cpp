/*
 * Turns the cloud session into credentials for hosted AI requests. hosted_access pairs the base
 * address with a token source, and each call of that source goes through from_session, which
 * resolves or refreshes the session and maps the outcome to a HostedAuth.
 */
#include "services/hosted_ai.hpp"

#include "app.hpp"
#include "services/session.hpp"

namespace tavio::services::hosted_ai {

namespace {

using ai::hosted_bedrock::HostedAuth;

HostedAuth from_session(const session::Env& env, bool force) {
    auto resolved = force ? session::force_refresh(env) : session::resolve_session(env);
    if (!resolved) return HostedAuth{HostedAuth::Kind::Failed, {}, {}, false};
    // A forced refresh that found no stored session clears nothing; one the identity service
    // refused does.
    if (force && resolved->kind == session::ResolvedSession::Kind::LoggedOut) return HostedAuth{};
    auto auth = session::hosted_ai_auth_from_resolved(*resolved);
    if (!auth) return HostedAuth{HostedAuth::Kind::Failed, {}, {}, false};
    // The last member is true for the two settled outcomes, missing scope and not signed in; the
    // failures above leave it false, so an unreadable session does not count as a signed-out one.
    switch (auth->kind) {
        case session::HostedAiAuth::Kind::Authorized:
            return HostedAuth{HostedAuth::Kind::Authorized, std::move(auth->access_token), std::move(auth->subject),
                              false};
        case session::HostedAiAuth::Kind::MissingScope: return HostedAuth{HostedAuth::Kind::MissingScope, {}, {}, true};
        case session::HostedAiAuth::Kind::NotSignedIn: break;
    }
    return HostedAuth{HostedAuth::Kind::NotSignedIn, {}, {}, true};
}

}  // namespace

ai::hosted_bedrock::HostedAccess hosted_access(App& app) {
    ai::hosted_bedrock::HostedAccess access;
    access.base_url = ai::hosted_bedrock::base_url();
    auto env = session::env(app);
    if (!env) {
        // No credential store: the session cannot be read, so no attempt can be authorised.
        access.tokens = [](bool) { return HostedAuth{HostedAuth::Kind::Failed, {}, {}, false}; };
        return access;
    }
    access.tokens = token_source(std::move(*env));
    return access;
}

// The source owns its session environment and keeps no token, so a later call sees a session that
// has changed in the meantime.
ai::hosted_bedrock::TokenSource token_source(session::Env env) {
    return [env = std::move(env)](bool force) { return from_session(env, force); };
}

}  // namespace tavio::services::hosted_ai
