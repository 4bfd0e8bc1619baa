/*
 * Derives the onboarding state from two facts, the stored completion setting and the presence of
 * budget groups; with a budget present both flags are false, whatever the setting says.
 */
#include "db/onboarding.hpp"

#include "db/config.hpp"

namespace tavio::db::onboarding {

Result<bool> has_budget_data(Connection& conn) {
    return TRY(conn.query_value<std::int64_t>("SELECT COUNT(*) FROM budget_groups")) > 0;
}

Result<void> complete(Connection& conn) {
    TRY(config::set(conn, kCompletedKey, "true"));
    return {};
}

Result<OnboardingStatus> status(Connection& conn) {
    const bool has_budget = TRY(has_budget_data(conn));
    const bool completed = config::get(conn, kCompletedKey) == "true";
    return OnboardingStatus{.needs_onboarding = !completed && !has_budget, .setup_incomplete = completed && !has_budget};
}

}  // namespace tavio::db::onboarding
