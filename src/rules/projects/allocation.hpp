// The suggested split of the monthly surplus over the active savings projects, the month's
// settlement and the confirmation's gate. Pure: no clock, no database; the caller passes today.
//
// The split: only at waterfall step 2 or 3 with a surplus above 0. Every project still short of its
// target takes part, sorted by priority then id; projects of one priority share a dense rank. A
// project's weight is 1000 / (rank + 1) (at least 1) plus its required monthly amount scaled to
// 1000 against the largest one; its share of the surplus is proportional to its weight, capped at
// what it still needs, and the rounding rest and the capped amounts go, in sorted order, to the
// projects that still have room.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/date.hpp"
#include "base/error.hpp"
#include "records/project.hpp"

namespace tavio::projects::allocation {

// Whole months from `today` to the target date, at least 1 (a date that is today, past, or less
// than a whole month ahead gives 1): 12 × years + months, minus 1 when the target's day is before
// today's. Absent without today, without a target date, or when the target is not a date.
std::optional<std::int64_t> months_to_target(std::optional<date::Date> today, std::optional<std::string_view> target);

// The monthly amount that reaches `remaining` in `months` months: the ceiling of the division
// (the addition stopping at the 64-bit maximum); 0 without months.
std::int64_t required_monthly_cents(std::int64_t remaining, std::optional<std::int64_t> months);

// `a - b`, stopping at the 64-bit bounds.
std::int64_t saturating_sub(std::int64_t a, std::int64_t b);

struct AllocationInput {
    std::string today;  // "YYYY-MM-DD"; an unreadable text leaves every project without months
    std::vector<records::AllocationProject> projects;
    std::int64_t surplus_cents = 0;
    std::uint8_t step = 0;  // the waterfall's current step index
};

// One suggestion per eligible project, in sorted order, also those whose share is 0.
std::vector<records::ProjectAllocationSuggestion> compute_suggested_allocation(const AllocationInput& in);

// Confirmation is allowed only from step 2 on, and for a total (summed in 128 bits, so it cannot
// overflow) at most the surplus. Refusals: "Savings goals come after the emergency fund and
// high-interest debt are handled" (no field); "The confirmed total of {total} cents exceeds the
// available monthly surplus of {surplus} cents" on `amount_cents`.
Result<void> guard_confirmable(std::uint8_t step, std::int64_t surplus_cents, __int128 total_cents);

// The first day of the month after `today`, "YYYY-MM-DD".
std::string next_suggestion_date(date::Date today);

}  // namespace tavio::projects::allocation

namespace tavio::projects::settlement {

// "confirm" when the month has suggested contributions (also when it was skipped too), else
// "skip" when the stored skipped month is the current one byte for byte, else none.
std::optional<records::SuggestionSettlement> resolve_settlement(std::string_view current_month,
                                                                const std::optional<records::ConfirmedSuggestion>& confirmed,
                                                                const std::optional<std::string>& skipped_month);

}  // namespace tavio::projects::settlement
