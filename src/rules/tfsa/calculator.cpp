/*
 * Adds up the yearly limits between a person's first eligible year and the current year, after
 * ruling out profiles that cannot qualify. The limit table supplies both the amounts and the first
 * and last years the rule works with.
 */
#include "rules/tfsa/calculator.hpp"

#include <algorithm>

#include "base/date.hpp"
#include "base/text.hpp"

namespace tavio::tfsa {

// The first and last known years are read from the table's ends, so a misplaced or skipped row
// must stop the build.
static_assert([] {
    for (std::size_t i = 1; i < kYearlyLimits.size(); ++i)
        if (kYearlyLimits[i].year != kYearlyLimits[i - 1].year + 1) return false;
    return true;
}(), "the yearly limits run year after year without gaps");

std::optional<records::TfsaAccumulatedLimit> accumulated_limit_for_profile(const std::optional<ProfileFacts>& profile,
                                                                           std::int32_t current_year) {
    if (!profile) return std::nullopt;
    if (!profile->country_code || *profile->country_code != kCountryCode) return std::nullopt;
    if (!profile->birth_date) return std::nullopt;
    const auto born = date::parse(text::trim_white_space(*profile->birth_date));
    if (!born) return std::nullopt;

    const std::int32_t birth_year = static_cast<int>(born->year());
    // A birth year of 1980 is raised to 1991, giving 2009; 1995 gives 2013.
    const std::int32_t eligible_from = std::max(birth_year, kEarliestBirthYear) + kEligibilityAge;
    if (eligible_from > current_year) return std::nullopt;
    // Past the table the room counts the limits it knows: the later years' limits are not known
    // yet, and the room is at least that much.
    const std::int32_t through = std::min(current_year, kLastKnownYear);
    // With the table ending in 2026, a birth year of 2009 gives 2027, so even a later current year
    // has nothing to add.
    if (eligible_from > through) return std::nullopt;

    std::int64_t total = 0;
    for (const auto& limit : kYearlyLimits)
        if (limit.year >= eligible_from && limit.year <= through) total += limit.cents;
    return records::TfsaAccumulatedLimit{total, eligible_from, kLastKnownYear};
}

}  // namespace tavio::tfsa
