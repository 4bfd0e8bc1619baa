// The TFSA room answer once the profile is known: the rule, then (only for an eligible profile)
// the CAD TFSA balance under the database lock.
#pragma once

#include <cstdint>
#include <optional>

#include "base/error.hpp"
#include "records/tfsa.hpp"
#include "rules/tfsa/calculator.hpp"

namespace tavio {
class App;
}

namespace tavio::services::tfsa {

// Runs the rule for `profile` and `current_year`. None from the rule is the answer, without the
// database (no open dataset needed). Otherwise the sum of the CAD TFSA balances is read under the
// lock, held for that one read: the limit record, unchanged, while that balance is below its
// total, else none. Errors (eligible profile only): not_configured without an open dataset, the
// poisoned-lock database error, the database error of the read.
Result<std::optional<records::TfsaAccumulatedLimit>> accumulated_limit(
    App& app, const std::optional<tavio::tfsa::ProfileFacts>& profile, std::int32_t current_year);

}  // namespace tavio::services::tfsa
