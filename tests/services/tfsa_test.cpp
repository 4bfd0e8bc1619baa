// The TFSA answer once the profile is known: the balance comparison, the currency, and the
// database needed only for an eligible profile.
#include "services/tfsa.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "support/report_data.hpp"

using namespace tavio;
using tavio::tfsa::ProfileFacts;

namespace {

class TfsaRoom : public test::ReportData {
protected:
    Result<std::optional<records::TfsaAccumulatedLimit>> room(std::optional<ProfileFacts> p, int year = 2026) {
        return services::tfsa::accumulated_limit(app_, p, year);
    }
    const std::optional<ProfileFacts> born_2008_ = ProfileFacts{"CA", "2008-05-05"};  // 700,000 of room
    const records::TfsaAccumulatedLimit limit_{700000, 2026, 2026};
};

}  // namespace

TEST_F(TfsaRoom, AnsweredWhileTheCadTfsaBalanceIsBelowTheRoom) {
    EXPECT_EQ(room(born_2008_).value(), limit_);
    const auto tfsa = bank_account("tfsa", 699999);
    EXPECT_EQ(room(born_2008_).value(), limit_);  // unchanged: the balance is not subtracted
    run("UPDATE accounts SET balance_cents = 700000 WHERE id = ?1", tfsa);
    EXPECT_EQ(room(born_2008_).value(), std::nullopt);
    run("UPDATE accounts SET balance_cents = 400000 WHERE id = ?1", tfsa);
    bank_account("tfsa", 900000, "USD");  // another currency does not count
    bank_account("savings", 900000);      // nor another type
    EXPECT_EQ(room(born_2008_).value(), limit_);
    bank_account("tfsa", 300000);
    EXPECT_EQ(room(born_2008_).value(), std::nullopt);
}

TEST_F(TfsaRoom, TheDatabaseIsNeededOnlyForAnEligibleProfile) {
    close_dataset();
    EXPECT_EQ(room(std::nullopt).value(), std::nullopt);
    EXPECT_EQ(room(ProfileFacts{"US", "1980-01-01"}).value(), std::nullopt);
    EXPECT_EQ(room(born_2008_, 2025).value(), std::nullopt);  // not eligible yet
    const auto e = room(born_2008_);
    ASSERT_FALSE(e);
    EXPECT_EQ(e.error().to_object_text(), test::kNotConfigured);
    open("default");
    poison();
    EXPECT_EQ(room(born_2008_).error().to_object_text(), test::kPoisoned);
}

// Past the table, the room through its last year, with the same balance rule.
TEST_F(TfsaRoom, PastTheTableTheRoomThroughItsLastYearKeepsTheBalanceRule) {
    for (int year : {2026, 2027, 2030}) {
        EXPECT_EQ(room(born_2008_, year).value(), limit_) << year;
        EXPECT_EQ(room(ProfileFacts{"CA", "1980-01-01"}, year).value(),
                  (records::TfsaAccumulatedLimit{10'900'000, 2009, 2026}))
            << year;
    }
    const auto tfsa = bank_account("tfsa", 700000);
    for (int year : {2026, 2027, 2030}) EXPECT_EQ(room(born_2008_, year).value(), std::nullopt) << year;
    run("UPDATE accounts SET balance_cents = 699999 WHERE id = ?1", tfsa);
    EXPECT_EQ(room(born_2008_, 2030).value(), limit_);
}
