// The financial-health rules on their own: the debt threshold's rounding, the stored target's
// reading and the essential group names.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "rules/financial_health/waterfall.hpp"

using namespace tavio::financial_health;

// 15% of 10 is 1.5 and becomes 2; of 30 it is 4.5 and becomes 5, where rounding half to even would
// give 4. A negative average gives 0. The INT64_MAX row fails if the product with 15 is formed in
// 64 bits, where it overflows.
TEST(FinancialHealthRules, DebtThresholdIsFifteenPercentRoundedHalfAwayFromZero) {
    struct Case {
        std::int64_t avg, threshold;
    };
    for (const auto [avg, threshold] : {Case{10, 2}, Case{250000, 37500}, Case{1, 0}, Case{0, 0}, Case{-500, 0},
                                        Case{30, 5}, Case{INT64_MAX, 1383505805528216371}}) {
        EXPECT_EQ(high_interest_debt_threshold(avg), threshold) << avg;
    }
}

// Numbers outside the range are not clamped: 0 and 25 read as 6, not as 1 and 24. A plus sign and
// leading zeros are accepted, surrounding spaces and fractions are not.
TEST(FinancialHealthRules, StoredTargetReadsAsSixUnlessAWholeNumberFromOneToTwentyFour) {
    struct Case {
        std::optional<std::string> stored;
        std::int64_t target;
    };
    for (const auto& [stored, target] :
         {Case{std::nullopt, 6}, Case{"1", 1}, Case{"24", 24}, Case{"+12", 12}, Case{"012", 12}, Case{"0", 6},
          Case{"25", 6}, Case{"-3", 6}, Case{" 12", 6}, Case{"12 ", 6}, Case{"12.0", 6}, Case{"", 6}, Case{"+", 6},
          Case{"x", 6}, Case{"99999999999999999999", 6}}) {
        EXPECT_EQ(target_from_setting(stored), target) << stored.value_or("<absent>");
    }
}

// A match inside a longer word counts: "Parenting" contains "rent" and "Las Vegas" contains "gas".
TEST(FinancialHealthRules, EssentialGroupsAreFoundByWordInTheLowerCasedName) {
    for (const char* name : {"Home & Rent", "HEALTH", "Parenting", "Las Vegas", "ÉPARGNE savings"})
        EXPECT_TRUE(is_essential_group_name(name)) << name;
    for (const char* name : {"Dining Out", "Entertainment", "", "Gaz"}) EXPECT_FALSE(is_essential_group_name(name)) << name;
}

TEST(FinancialHealthRules, FrenchEssentialGroupsMatchWhateverTheirCaseAndAccents) {
    for (const char* name :
         {"Logement", "LOYER", "Hypoth\u00e8que", "Hypotheque", "Services publics (\u00e9lectricit\u00e9, gaz, eau)",
          "\u00c9picerie", "EPICERIE", "E\u0301picerie", "Assurance habitation", "Transport", "Essence et transport",
          "Sant\u00e9", "SANTE", "M\u00e9dical", "\u00c9pargne", "epargne", "Dettes", "Pr\u00eat auto", "PRET",
          "D\u00e9penses essentielles"})
        EXPECT_TRUE(is_essential_group_name(name)) << name;
    // "Services" and "Publics" each fail alone, though "Services publics" with its list in
    // brackets matches above.
    for (const char* name : {"Vie courante", "Restaurants et sorties", "Loisirs", "Services", "Publics"})
        EXPECT_FALSE(is_essential_group_name(name)) << name;
}
