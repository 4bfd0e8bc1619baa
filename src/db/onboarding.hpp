// Whether the open dataset has been through the onboarding wizard, and whether it has a budget.
#pragma once

#include <string_view>

#include "db/sqlite.hpp"
#include "base/error.hpp"
#include "records/onboarding.hpp"

namespace tavio::db::onboarding {

inline constexpr std::string_view kCompletedKey = "onboarding_completed";

using records::OnboardingStatus;

// Any row of budget_groups counts, soft-deleted ones included.
Result<bool> has_budget_data(Connection& conn);

// Records that the wizard was completed (the setting's value "true").
Result<void> complete(Connection& conn);

// The wizard is needed while neither it was completed nor a budget exists; the setup is incomplete
// when it was completed but no budget exists yet. Only the exact value "true" counts as completed.
Result<OnboardingStatus> status(Connection& conn);

}  // namespace tavio::db::onboarding
