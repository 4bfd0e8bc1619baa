/*
 * Decodes the sign-in arguments from JSON and runs the session commands on top of the sign-in,
 * session and cloud-link services. Starting a login and handling its callback are passed straight
 * on to sign_in. Reading the session and continuing it both resolve the stored session first, and
 * use its id token only once it is known to be signed in. Signing out undoes the local state in a
 * fixed order.
 */
#include "commands/auth.hpp"

#include "ai/hosted_state.hpp"
#include "app.hpp"
#include "commands/registry.hpp"
#include "secrets/credentials.hpp"
#include "base/log.hpp"
#include "base/text.hpp"
#include "records/auth.hpp"
#include "services/auth.hpp"
#include "services/cloud_link.hpp"
#include "services/identity.hpp"
#include "services/session.hpp"
#include "services/sign_in.hpp"

TAVIO_LOG_TARGET("tavio_lib::commands::auth");

namespace tavio::services::auth {

// {"kind":"Login"} or {"kind":"Migrate","source_dataset_id":"..."}; other members are ignored.
commands::Decoded decode_json(const commands::Json& v, LoginIntent& out) {
    using json_text::invalid_type;
    // out is assigned only after every check for its variant has passed, so a decoding error
    // leaves the caller's value as it was.
    if (!v.is_object()) return std::unexpected(invalid_type(v, "internally tagged enum LoginIntent"));
    auto kind = v.find("kind");
    if (kind == v.end()) return std::unexpected(std::string("missing field `kind`"));
    if (!kind->is_string()) return std::unexpected(invalid_type(*kind, "a string"));
    const std::string k = kind->get<std::string>();
    if (k == "Login") {
        // A default LoginIntent stands for Login. source_dataset_id is not looked at on this path,
        // so {"kind":"Login","source_dataset_id":5} decodes without an error.
        out = LoginIntent{};
        return {};
    }
    if (k != "Migrate")
        return std::unexpected("unknown variant `" + text::echo(k) + "`, expected `Login` or `Migrate`");
    auto source = v.find("source_dataset_id");
    if (source == v.end()) return std::unexpected(std::string("missing field `source_dataset_id`"));
    if (!source->is_string()) return std::unexpected(invalid_type(*source, "a string"));
    out = LoginIntent{LoginIntent::Kind::Migrate, source->get<std::string>()};
    return {};
}

}  // namespace tavio::services::auth

namespace tavio::services::sign_in {

commands::Decoded decode_json(const commands::Json& v, AuthorizeEntry& out) {
    if (!v.is_string()) return std::unexpected(json_text::invalid_type(v, "a string"));
    const std::string s = v.get<std::string>();
    // The match is exact, including case: "signin" is answered with the unknown variant error.
    if (s == "SignIn") out = AuthorizeEntry::SignIn;
    else if (s == "SignUp") out = AuthorizeEntry::SignUp;
    else return std::unexpected("unknown variant `" + text::echo(s) + "`, expected `SignIn` or `SignUp`");
    return {};
}

}  // namespace tavio::services::sign_in

namespace tavio::commands {

namespace {

namespace session = services::session;
using records::AuthState;
using services::auth::LoginIntent;

Result<AuthState> get_auth_session(App& app) {
    const auto env = TRY(session::env(app));
    auto resolved = TRY(session::resolve_session(env));
    using Kind = session::ResolvedSession::Kind;
    // Being logged out or expired is a normal answer here, not an error. Both return before the
    // session is dereferenced below; only LoggedIn and Refreshed go on to it.
    switch (resolved.kind) {
        case Kind::LoggedOut:
            LOG_INFO("Auth session resolved: LoggedOut");
            return AuthState{};
        case Kind::SessionExpired:
            LOG_INFO("Auth session resolved: SessionExpired");
            return AuthState{AuthState::Status::SessionExpired, {}, {}};
        case Kind::LoggedIn:
        case Kind::Refreshed: break;
    }
    // The email and name come from the id token, so a token that cannot be read fails the command
    // instead of reporting a login without an identity.
    auto who = TRY(services::identity::logged_in_from_id_token(resolved.session->id_token));
    LOG_INFO("{}", resolved.kind == Kind::Refreshed ? "Auth session resolved: LoggedIn (session refreshed)"
                                                    : "Auth session resolved: LoggedIn");
    return AuthState{AuthState::Status::LoggedIn, std::move(who.email), std::move(who.name)};
}

Result<void> start_login(App& app, std::optional<LoginIntent> intent, services::sign_in::AuthorizeEntry entry) {
    return services::sign_in::start_login(app, std::move(intent), entry);
}

Result<void> handle_auth_callback(App& app, std::string callback_url) {
    return services::sign_in::complete_auth_callback(app, callback_url, "command");
}

Result<void> continue_cloud_session(App& app) {
    const auto env = TRY(session::env(app));
    auto resolved = TRY(session::resolve_session(env));
    // Must come before resolved.session is used. Unlike get_auth_session, this command cannot go
    // on without a session, so a logged-out or expired one becomes an error that asks for a new
    // sign-in.
    if (!resolved.signed_in())
        return fail(AppError::auth("Your Tavio Cloud session is no longer valid. Please sign in again.", true));
    // Passes the plain Login intent, which names no source dataset. The success line is logged
    // only if this step succeeds.
    TRY_VOID(services::cloud_link::resolve_intent(app, LoginIntent{}, resolved.session->id_token));
    LOG_INFO("Continued the stored session; its cloud profile is now active");
    return {};
}

Result<void> sign_out(App& app) {
    // Comes first, so the pending attempt is ended even if clearing the stored session fails.
    services::sign_in::end_pending_attempt(app);
    const auto env = TRY(session::env(app));
    // If this fails, the command stops with the hosted AI state and the picker flag unchanged, so
    // sign-out is not half reported as done.
    TRY_VOID(credentials::clear_cognito_session(env.cache, *env.store));
    ai::hosted_state::clear();
    app.picker_passed().store(false);
    LOG_INFO("Sign-out completed; local session cleared and the launch picker re-armed");
    return {};
}

}  // namespace

void register_auth_commands(Registry& r) {
    r.async("get_auth_session", get_auth_session);
    // The intent is optional and reaches start_login as an empty optional when absent, whereas the
    // entry is a plain value.
    r.async("start_login", start_login, arg<std::optional<LoginIntent>>("intent"),
            arg<services::sign_in::AuthorizeEntry>("entry"));
    r.async("handle_auth_callback", handle_auth_callback, arg<std::string>("callback_url"));
    r.async("continue_cloud_session", continue_cloud_session);
    r.async("sign_out", sign_out);
}

}  // namespace tavio::commands
