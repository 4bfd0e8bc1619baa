// The household figures the advice on one savings project is grounded in. No commands: the
// advice request calls these while it builds its prompt. The three reads take the database lock
// themselves, each for its own read only (never across an AI request), and filter and sort after
// releasing it; the two others are pure.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "base/date.hpp"
#include "base/error.hpp"
#include "records/budget.hpp"
#include "records/project.hpp"
#include "records/spending_trends.hpp"

namespace tavio::db {
class DbState;
}

namespace tavio::services::project_advice {

// At most two categories whose three-month average is "under" their target, most room first
// (room = target − average; equal room keeps the comparison's order).
Result<std::vector<records::CategoryCompareRow>> slack_categories(db::DbState& state);
// At most two of this month's categories (soft-deleted ones with spending included) spent above
// their target, largest overage first (equal overage keeps the status order). `today` is the
// local date.
Result<std::vector<records::BudgetCategoryStatus>> over_target_categories(db::DbState& state, date::Date today);
// At most two chequing or savings accounts with money not yet earmarked, most first.
Result<std::vector<records::AccountHeadroom>> liquid_account_headroom(db::DbState& state);
// A copy with every unallocated amount halved (towards zero): the part safe to recommend.
std::vector<records::AccountHeadroom> safe_to_recommend_headroom(const std::vector<records::AccountHeadroom>& headroom);
// The monthly amount still needed once the headroom is counted: ceiling((remaining − headroom,
// at least 0) / months). Absent without months (or at 0 or below), with an empty list, or when the
// headroom sums to 0 or below. Sums stop at the 64-bit bounds.
std::optional<std::int64_t> adjusted_required_monthly_cents(std::int64_t remaining_cents,
                                                            std::optional<std::int64_t> months_to_target,
                                                            const std::vector<records::AccountHeadroom>& headroom);

}  // namespace tavio::services::project_advice
