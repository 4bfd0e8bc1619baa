// The one limit on money amounts: every amount the backend accepts (balances, values, targets,
// expenses, income, contributions, pensions, import rows, the assistant's actions) has at most 12
// integer digits of dollars, in either sign, so sums over any realistic number of rows stay far
// inside 64 bits.
#pragma once

#include <cstdint>
#include <string_view>

#include "base/error.hpp"

namespace tavio::money {

// |cents| < 10^14: $999,999,999,999.99 at most, either way.
inline constexpr std::int64_t kMaxCents = 99'999'999'999'999;

constexpr bool within_limit(std::int64_t cents) { return cents >= -kMaxCents && cents <= kMaxCents; }

// Nothing when `cents` is within the limit, else the validation error `message` on `field`.
Result<void> check_limit(std::int64_t cents, std::string_view field, std::string_view message = "Amount is too large");

}  // namespace tavio::money
