// The TFSA room accumulated since the first year of eligibility: the yearly dollar limits as
// data, and the pure rule over a profile's country and birth date. Reads no clock and no file.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "records/tfsa.hpp"

namespace tavio::tfsa {

struct YearlyLimit {
    std::int32_t year;
    std::int64_t cents;
};

// One row per year from the first year of the account, in year order, without gaps. A new year's
// limit is one more row here; the last row's year is the last year whose limit the room counts.
inline constexpr std::array kYearlyLimits = std::to_array<YearlyLimit>({
    {2009, 500000}, {2010, 500000}, {2011, 500000}, {2012, 500000}, {2013, 550000}, {2014, 550000},
    {2015, 1000000}, {2016, 550000}, {2017, 550000}, {2018, 550000}, {2019, 600000}, {2020, 600000},
    {2021, 600000}, {2022, 600000}, {2023, 650000}, {2024, 700000}, {2025, 700000}, {2026, 700000},
});

inline constexpr std::string_view kCountryCode = "CA";
inline constexpr std::int32_t kEligibilityAge = 18;
inline constexpr std::int32_t kFirstYear = kYearlyLimits.front().year;
inline constexpr std::int32_t kLastKnownYear = kYearlyLimits.back().year;
// Born earlier, a person became eligible when the account began.
inline constexpr std::int32_t kEarliestBirthYear = kFirstYear - kEligibilityAge;

// What the rule reads of the user's profile.
struct ProfileFacts {
    std::optional<std::string> country_code;  // ISO 3166 alpha-2, compared exactly ("CA")
    std::optional<std::string> birth_date;    // "YYYY-MM-DD", surrounding white space ignored
};

// The room from the eligibility year (the later of the birth year and kEarliestBirthYear, plus 18)
// to `current_year`, both included, counting no year past kLastKnownYear: from a later current year
// it is the room through kLastKnownYear (`known_through_year` says so). None without a profile,
// outside Canada, without a readable birth date, before eligibility, or when eligibility begins
// after kLastKnownYear (no known limit to count).
std::optional<records::TfsaAccumulatedLimit> accumulated_limit_for_profile(const std::optional<ProfileFacts>& profile,
                                                                           std::int32_t current_year);

}  // namespace tavio::tfsa
