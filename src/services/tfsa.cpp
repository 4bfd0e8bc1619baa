/*
 * Decides whether a profile's TFSA limit is handed out, by comparing the limit's total with the
 * CAD balance held.
 */
#include "services/tfsa.hpp"

#include "app.hpp"
#include "db/account.hpp"
#include "db/mod.hpp"

namespace tavio::services::tfsa {

Result<std::optional<records::TfsaAccumulatedLimit>> accumulated_limit(
    App& app, const std::optional<tavio::tfsa::ProfileFacts>& profile, std::int32_t current_year) {
    auto limit = tavio::tfsa::accumulated_limit_for_profile(profile, current_year);
    if (!limit) return std::optional<records::TfsaAccumulatedLimit>{};
    const std::int64_t balance =
        TRY(db::with_db(app, [](db::Connection& c) { return db::account::get_cad_tfsa_balance_cents(c); }));
    // Strictly below: against a total of 700000 cents, a balance of 699999 answers the limit and
    // 700000 answers none.
    if (balance < limit->total_cents) return limit;
    return std::optional<records::TfsaAccumulatedLimit>{};
}

}  // namespace tavio::services::tfsa
