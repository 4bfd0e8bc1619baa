// The TFSA room as the interface receives it (field order is the JSON order).
#pragma once

#include <cstdint>

#include <nlohmann/json_fwd.hpp>

namespace tavio::records {

// The room accumulated from the first year of eligibility to the current year, both included.
// Not the remaining room: contributions and withdrawals are not tracked.
struct TfsaAccumulatedLimit {
    std::int64_t total_cents = 0;
    std::int32_t eligible_from_year = 0;
    std::int32_t known_through_year = 0;  // the last year the limits table knows
    bool operator==(const TfsaAccumulatedLimit&) const = default;
};

void to_json(nlohmann::ordered_json& j, const TfsaAccumulatedLimit& v);

}  // namespace tavio::records
