// get_tfsa_accumulated_limit: on the worker pool, because resolving the session may wait on the
// network; the database lock is taken only after every wait, for the one balance read.
#include "commands/tfsa.hpp"

#include "base/clock.hpp"
#include "commands/registry.hpp"
#include "base/date.hpp"
#include "services/auth.hpp"
#include "services/profile_store.hpp"
#include "services/tfsa.hpp"

namespace tavio::commands {

namespace {

// The signed-in user's profile facts: the country and birth date of the saved profile; none
// without a readable profile (the answer is then null).
Result<std::optional<tfsa::ProfileFacts>> load_profile_facts(App& app, const std::string& subject) {
    const auto folder = TRY(profile_store::profiles_folder(app));
    const auto profile = TRY(profile_store::load_profile(folder, subject));
    if (!profile) return std::optional<tfsa::ProfileFacts>{};
    return std::optional<tfsa::ProfileFacts>(tfsa::ProfileFacts{profile->country_code, profile->birth_date});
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
