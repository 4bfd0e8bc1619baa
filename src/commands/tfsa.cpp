// get_tfsa_accumulated_limit: on the worker pool, because resolving the session may wait on the
// network; the database lock is taken only after every wait, for the one balance read.
#include "commands/tfsa.hpp"

#include "clock.hpp"
#include "commands/registry.hpp"
#include "date.hpp"
#include "services/auth.hpp"
#include "services/tfsa.hpp"

namespace tavio::commands {

namespace {

// The signed-in user's profile facts. The user profile store is not part of this build yet, so
// every signed-in user counts as having no saved profile (the answer is then null).
Result<std::optional<tfsa::ProfileFacts>> load_profile_facts(App&, const std::string& /*subject*/) {
    return std::optional<tfsa::ProfileFacts>{};
}

// The limit record, or null.
Result<OJson> get_tfsa_accumulated_limit(App& app) {
    const std::string subject = TRY(services::auth::current_subject(app));
    const auto profile = TRY(load_profile_facts(app, subject));
    const std::int32_t year = static_cast<int>(date::local_today(app.clock()).year());
    const auto limit = TRY(services::tfsa::accumulated_limit(app, profile, year));
    return limit ? OJson(*limit) : OJson(nullptr);
}

}  // namespace

void register_tfsa_commands(Registry& r) {
    r.async("get_tfsa_accumulated_limit", get_tfsa_accumulated_limit);
}

}  // namespace tavio::commands
