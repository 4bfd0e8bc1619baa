// The advice figures: the two slack and over-target categories, the two liquid accounts with the
// most money not yet earmarked, the halving and the adjusted monthly amount.
#include <gtest/gtest.h>

#include <chrono>

#include "services/project_advice.hpp"
#include "support/report_data.hpp"

using namespace tavio;
namespace advice = services::project_advice;
using records::AccountHeadroom;

namespace {

using std::chrono::March;

// Today is 14 March 2026.
class ProjectAdvice : public test::ReportData {
protected:
    // The clock is pinned because "this month" and the spending averages depend on today. With the
    // real date the fixed 2026 expenses would drift out of range.
    void SetUp() override {
        ReportData::SetUp();
        pin_utc(std::chrono::sys_days{March / 14 / 2026});
    }
};

// Accepts rows of either shape. The requires test picks category_name where the row has it, and if
// constexpr discards the other branch, so a row type needs just one of the two members.
std::vector<std::string> names(const auto& rows) {
    std::vector<std::string> out;
    for (const auto& r : rows) {
        if constexpr (requires { r.category_name; }) out.push_back(r.category_name);
        else out.push_back(r.name);
    }
    return out;
}

}  // namespace

TEST_F(ProjectAdvice, SlackAndOverTargetCategoriesKeepTheTwoLargest) {
    const auto g = group("Living");
    const auto food = category(g, "Food", 90000);
    const auto fun = category(g, "Fun", 50000);
    const auto gym = category(g, "Gym", 10000);
    const auto travel = category(g, "Travel", 200000);
    const auto old = category(g, "Old", 1000);
    category(g, "Unused", 50000);  // a target without spending is no slack
    // 5 March lies before the pinned 14 March, so the third round also counts towards this month's
    // spending.
    for (const std::string day : {"2026-01-05", "2026-02-05", "2026-03-05"}) {
        expense(food, 30000, day);    // average 30000 of 90000: slack 60000
        expense(fun, 10000, day);     // 10000 of 50000: slack 40000
        expense(gym, 10000, day);     // on track: never slack
        expense(travel, 10000, day);  // 10000 of 200000: slack 190000
    }
    expense(fun, 80000, "2026-03-10");  // this month 90000 of 50000: 40000 over
    expense(old, 31000, "2026-03-11");  // 31000 of 1000: 30000 over, soft-deleted below
    expense(gym, 60000, "2026-03-12");  // 70000 of 10000: 60000 over
    delete_category(old);

    // Travel was created after Food yet comes first, so the order follows the slack (190000 before
    // 60000) and not creation.
    const auto slack = advice::slack_categories(*state_).value();
    EXPECT_EQ(names(slack), (std::vector<std::string>{"Travel", "Food"}));
    // Ranked by the excess, not by the amount spent: Gym is 60000 over on 70000, ahead of Fun,
    // which is 40000 over on 90000.
    const auto over = advice::over_target_categories(*state_, std::chrono::year{2026} / March / 14).value();
    EXPECT_EQ(names(over), (std::vector<std::string>{"Gym", "Fun"}));
}

TEST_F(ProjectAdvice, HeadroomHalvingAndTheAdjustedMonthlyAmount) {
    // The savings account is made before the chequing account of equal amount, so the order by
    // name cannot come from creation order. The tfsa account holds the most but is not liquid, and
    // the 1000 account falls outside the top two.
    bank_account("savings", 50000);
    bank_account("chequing", 50000);
    bank_account("tfsa", 900000);
    bank_account("chequing", 1000);
    const auto headroom = advice::liquid_account_headroom(*state_).value();
    ASSERT_EQ(headroom.size(), 2u);
    EXPECT_EQ(headroom[0].unallocated_cents, 50000);
    EXPECT_EQ(headroom[0].name, "chequing");  // equal amounts by name
    EXPECT_EQ(headroom[1].name, "savings");

    const std::vector<AccountHeadroom> odd = {{1, "A", "chequing", 12345}, {2, "B", "savings", -3}};
    // Halving is integer division that truncates towards zero: 12345 gives 6172, and -3 gives -1
    // where rounding down would give -2.
    const auto halved = advice::safe_to_recommend_headroom(odd);
    EXPECT_EQ(halved[0].unallocated_cents, 6172);
    EXPECT_EQ(halved[1].unallocated_cents, -1);

    const std::vector<AccountHeadroom> two = {{1, "A", "chequing", 30000}, {2, "B", "savings", 10000}};
    // The whole headroom is deducted here, not half: (100000 - 40000) / 4 = 15000.
    EXPECT_EQ(advice::adjusted_required_monthly_cents(100000, 4, two), 15000);
    // Headroom of 40000 exceeds the 30000 needed, so the result stops at 0 instead of going
    // negative.
    EXPECT_EQ(advice::adjusted_required_monthly_cents(30000, 4, two), 0);
    // Rounds up so that the months cover the goal: 100000 / 3 is 33333.3, hence 33334.
    EXPECT_EQ(advice::adjusted_required_monthly_cents(100001, 3, {{1, "A", "chequing", 1}}), 33334);
    // No amount is given without a month count, with zero months to divide by, without accounts,
    // or when the accounts have nothing to spare.
    EXPECT_EQ(advice::adjusted_required_monthly_cents(100000, std::nullopt, two), std::nullopt);
    EXPECT_EQ(advice::adjusted_required_monthly_cents(100000, 0, two), std::nullopt);
    EXPECT_EQ(advice::adjusted_required_monthly_cents(100000, 4, {}), std::nullopt);
    EXPECT_EQ(advice::adjusted_required_monthly_cents(100000, 4, {{1, "A", "chequing", 0}}), std::nullopt);

    // Comes last because the reads above need the open dataset.
    close_dataset();
    EXPECT_EQ(advice::liquid_account_headroom(*state_).error().to_object_text(), test::kNotConfigured);
}
