// How the application's AI uses reach the hosted AI service: the base address from the
// environment and the access token of the signed-in cloud account.
#pragma once

#include "ai/hosted_client.hpp"
#include "services/session.hpp"

namespace tavio {
class App;
}

namespace tavio::services::hosted_ai {

// The access token of the session service's account: resolved (refreshed when near its end), or
// refreshed whatever its expiry when forced. No usable session clears the availability marker;
// a forced refresh with no stored session clears nothing; a session that cannot be read fails.
ai::hosted_bedrock::TokenSource token_source(session::Env env);

// The base address (read now) and the token source of this application's cloud session.
ai::hosted_bedrock::HostedAccess hosted_access(App& app);

}  // namespace tavio::services::hosted_ai
