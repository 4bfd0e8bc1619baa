#include "commands/auth.hpp"

#include "commands/registry.hpp"
#include "log.hpp"
#include "records/auth.hpp"
#include "services/identity.hpp"
#include "services/session.hpp"

TAVIO_LOG_TARGET("tavio_lib::commands::auth");

namespace tavio::commands {

namespace {

namespace session = services::session;
using records::AuthState;

Result<AuthState> get_auth_session(App& app) {
    const auto env = TRY(session::env(app));
    auto resolved = TRY(session::resolve_session(env));
    using Kind = session::ResolvedSession::Kind;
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
    auto who = TRY(services::identity::logged_in_from_id_token(resolved.session->id_token));
    LOG_INFO("{}", resolved.kind == Kind::Refreshed ? "Auth session resolved: LoggedIn (session refreshed)"
                                                    : "Auth session resolved: LoggedIn");
    return AuthState{AuthState::Status::LoggedIn, std::move(who.email), std::move(who.name)};
}

}  // namespace

void register_auth_commands(Registry& r) { r.async("get_auth_session", get_auth_session); }

}  // namespace tavio::commands
