// The TFSA room rule: the worked values, the profile conditions, and the years around the table
// (past it, the room through its last year).
#include "rules/tfsa/calculator.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

using namespace tavio;
using tavio::tfsa::ProfileFacts;

namespace {

// Fixes the country that qualifies, so these rows vary only in birth date and year.
std::optional<ProfileFacts> canadian(std::string birth_date) { return ProfileFacts{"CA", std::move(birth_date)}; }

}  // namespace

TEST(TfsaCalculator, RoomForProfilesAndYears) {
    // Room starts in the year of the 18th birthday, but not before 2009. Born in 1992 means 2010,
    // which loses the 500'000 cents of 2009: 10'900'000 - 500'000 = 10'400'000. The country must
    // match exactly, while spaces around the date are accepted.
    const struct {
        const char* what;
        std::optional<ProfileFacts> profile;
        int year;
        std::optional<std::int64_t> total;  // none: no answer
        // Stays 0 in rows without an answer, where the loop moves on before reading it.
        int eligible_from = 0;
    } cases[] = {
        {"born 1980", canadian("1980-06-01"), 2026, 10'900'000, 2009},
        {"born 1991", canadian("1991-12-31"), 2026, 10'900'000, 2009},
        {"born 1992", canadian("1992-01-01"), 2026, 10'400'000, 2010},
        {"born 2000", canadian("2000-12-31"), 2026, 5'700'000, 2018},  // the year alone counts
        {"born 2008", canadian("2008-01-01"), 2026, 700'000, 2026},
        {"born 2009", canadian("2009-01-01"), 2026, std::nullopt},
        {"born 1985, first year", canadian("1985-03-03"), 2009, 500'000, 2009},
        {"born 1985, 2015", canadian("1985-03-03"), 2015, 4'100'000, 2009},
        {"before the account existed", canadian("1970-01-01"), 2008, std::nullopt},
        // Past the table: the room through its last year.
        {"born 1980, 2027", canadian("1980-06-01"), 2027, 10'900'000, 2009},
        {"born 1980, 2030", canadian("1980-06-01"), 2030, 10'900'000, 2009},
        {"born 2000, 2030", canadian("2000-12-31"), 2030, 5'700'000, 2018},
        {"born 2008, 2027", canadian("2008-01-01"), 2027, 700'000, 2026},
        {"born 2009, eligible in 2027 past the table", canadian("2009-01-01"), 2027, std::nullopt},
        {"born 2012, eligible in 2030 past the table", canadian("2012-01-01"), 2030, std::nullopt},
        {"born 2013, 2030", canadian("2013-01-01"), 2030, std::nullopt},
        {"another country, 2030", ProfileFacts{"US", "1980-01-01"}, 2030, std::nullopt},
        {"spaces around the date", canadian("  1992-01-01\t"), 2026, 10'400'000, 2010},
        {"no such day", canadian("1990-02-30"), 2026, std::nullopt},
        {"text after the date", canadian("1990-01-01T00:00"), 2026, std::nullopt},
        {"not a date", canadian("soon"), 2026, std::nullopt},
        {"no birth date", ProfileFacts{"CA", std::nullopt}, 2026, std::nullopt},
        {"lower-case country", ProfileFacts{"ca", "1980-01-01"}, 2026, std::nullopt},
        {"another country", ProfileFacts{"US", "1980-01-01"}, 2026, std::nullopt},
        {"country with a space", ProfileFacts{"CA ", "1980-01-01"}, 2026, std::nullopt},
        {"no country", ProfileFacts{std::nullopt, "1980-01-01"}, 2026, std::nullopt},
        {"no profile", std::nullopt, 2026, std::nullopt},
    };
    for (const auto& c : cases) {
        const auto got = tfsa::accumulated_limit_for_profile(c.profile, c.year);
        if (!c.total) {
            EXPECT_EQ(got, std::nullopt) << c.what;
            continue;
        }
        // Fatal, because the next line dereferences the answer; a failure here also ends the test
        // for the remaining rows.
        ASSERT_TRUE(got) << c.what;
        // The third field is the last year of the table, not the year asked for, so it is 2026 for
        // 2009 and 2030 alike.
        EXPECT_EQ(*got, (records::TfsaAccumulatedLimit{*c.total, c.eligible_from, 2026})) << c.what;
    }
}

TEST(TfsaCalculator, TheTableEndsWithItsLastKnownYear) {
    EXPECT_EQ(tfsa::kLastKnownYear, 2026);
    // 1991 + 18 = 2009, so anyone born in 1991 or earlier has the full room, and 1992 is the first
    // year to miss some.
    EXPECT_EQ(tfsa::kEarliestBirthYear, 1991);
    std::int64_t all = 0;
    // Adding up every entry ties the table to the total expected above for those eligible since
    // 2009. A new year in the table changes this sum, the last year and the rows that go past it.
    for (const auto& l : tfsa::kYearlyLimits) all += l.cents;
    EXPECT_EQ(all, 10'900'000);
}
