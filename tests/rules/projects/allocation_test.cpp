// The allocation rules without a database: the split for tables of projects, months to target,
// the confirmation gate (a total past 64 bits included), the settlement and the next date.
#include <gtest/gtest.h>

#include <limits>

#include "rules/projects/allocation.hpp"

using namespace tavio;
using namespace tavio::projects;
using records::AllocationProject;

namespace {

// Holds just the fields the split tables compare; months and remaining cents are checked
// separately on the full result.
struct Split {
    std::int64_t id;
    std::int64_t suggested;
    std::int32_t rank;
    std::int64_t weight;
};

// Keeps the order in which the suggestions come back, so comparing whole vectors also pins their
// order.
std::vector<Split> split(const allocation::AllocationInput& in) {
    std::vector<Split> out;
    for (const auto& s : allocation::compute_suggested_allocation(in))
        out.push_back({s.project_id, s.suggested_cents, s.priority_rank, s.weight});
    return out;
}

bool operator==(const Split& a, const Split& b) {
    return a.id == b.id && a.suggested == b.suggested && a.rank == b.rank && a.weight == b.weight;
}
// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of Split;
// without it a failed comparison would print raw bytes.
void PrintTo(const Split& s, std::ostream* os) {
    *os << "{" << s.id << ", " << s.suggested << ", rank " << s.rank << ", weight " << s.weight << "}";
}

// The saved amount comes before the date here but last in the record, which lets callers leave the
// date out.
AllocationProject project(std::int64_t id, std::int32_t priority, std::int64_t target, std::int64_t saved,
                          std::optional<std::string> date = {}) {
    return {id, "P" + std::to_string(id), priority, target, std::move(date), saved};
}

}  // namespace

// The weights explain the shares: 2000 + 500 + 700 = 3200, so project 1 gets 100000 * 2000 / 3200
// = 62500. Without a date, rank 0 weighs 1000 and rank 1 weighs 500; here the deadlines raise
// projects 1 and 3 to 2000 and 700. Equal priorities share a rank.
TEST(Allocation, SplitsTheSurplusByRankAndDeadline) {
    // Today 2026-01-15: 2026-07-15 is 6 months away, 2026-03-15 two, 2026-04-15 three.
    const allocation::AllocationInput weighted{"2026-01-15",
                                               {project(1, 0, 400000, 100000, "2026-07-15"),
                                                project(2, 1, 60000, 10000), project(3, 1, 20000, 0, "2026-03-15"),
                                                project(4, 2, 5000, 5000, "2026-04-15")},
                                               100000,
                                               2};
    // Project 4 has reached its target; shares 62500, 15625, 21875 (capped to 20000), the 1875 left
    // goes to project 1.
    EXPECT_EQ(split(weighted), (std::vector<Split>{{1, 64375, 0, 2000}, {2, 15625, 1, 500}, {3, 20000, 1, 700}}));

    // Weights 1000 and 500 would give project 1 about 66666, but it needs only 30000, so the
    // excess moves on and project 2 receives 70000. Priorities 0 and 5 become ranks 0 and 1: the
    // gap between them does not count.
    const allocation::AllocationInput capped{"2026-01-15", {project(1, 0, 30000, 0), project(2, 5, 500000, 0)}, 100000, 3};
    EXPECT_EQ(split(capped), (std::vector<Split>{{1, 30000, 0, 1000}, {2, 70000, 1, 500}}));

    // Equal weights give 33 cents each and leave 1 over, which goes to the first project in the
    // result. The input order is 7, 3, 5, yet the answer runs by id, so the odd cent lands on
    // project 3.
    const allocation::AllocationInput rest{"2026-01-15", {project(7, 4, 1000, 0), project(3, 4, 1000, 0), project(5, 4, 1000, 0)}, 100, 2};
    EXPECT_EQ(split(rest), (std::vector<Split>{{3, 34, 0, 1000}, {5, 33, 0, 1000}, {7, 33, 0, 1000}}));
}

TEST(Allocation, OffersNothingBeforeStepTwoOrWithoutSurplus) {
    // This project is short of its target, so an empty answer below can only come from the step or
    // the surplus.
    const std::vector<AllocationProject> one = {project(1, 0, 1000, 0)};
    for (const auto& [step, surplus] : std::vector<std::pair<std::uint8_t, std::int64_t>>{{0, 5000}, {1, 5000}, {2, 0}, {3, -1}}) {
        SCOPED_TRACE(std::to_string(step) + " " + std::to_string(surplus));
        EXPECT_TRUE(allocation::compute_suggested_allocation({"2026-01-15", one, surplus, step}).empty());
    }
    // A project short of its target by nothing, or archived (never read), gets nothing; an
    // unreadable today leaves months out and the weight at its base.
    const auto s = allocation::compute_suggested_allocation({"not a day", {project(1, 0, 1000, 0, "2026-05-01")}, 5000, 2});
    ASSERT_EQ(s.size(), 1u);
    EXPECT_EQ(s[0].months_to_target, std::nullopt);
    // The 5000 surplus is capped at the 1000 still missing; the rest is not handed out.
    EXPECT_EQ(s[0].suggested_cents, 1000);
}

TEST(Allocation, ExtremeFiguresStayWithinSixtyFourBits) {
    // Subtracting the lowest 64-bit value from this target overflows, so the missing amount is
    // expected to stop at the maximum.
    const std::int64_t big = std::numeric_limits<std::int64_t>::max();
    const auto s = allocation::compute_suggested_allocation(
        {"2026-01-15", {project(1, 0, big, std::numeric_limits<std::int64_t>::min(), "2026-02-15"), project(2, 1, big, 0, "2026-02-15")}, big, 2});
    ASSERT_EQ(s.size(), 2u);
    EXPECT_EQ(s[0].remaining_cents, big);  // saturated
    // The two suggestions add up to the surplus exactly, so no cent is lost or invented even at
    // this size.
    EXPECT_EQ(s[0].suggested_cents + s[1].suggested_cents, big);
}

TEST(Allocation, MonthsToTarget) {
    const date::Date today{std::chrono::year{2026}, std::chrono::month{3}, std::chrono::day{15}};
    // Only full months count: from 15 March, 15 September is 6 away and 14 September 5. The result
    // never drops below 1, even for 14 April or a past date. A day that does not exist, such as 30
    // February, gives no answer.
    const struct {
        std::optional<std::string> target;
        std::optional<std::int64_t> months;
    } cases[] = {
        {"2026-09-15", 6}, {"2026-09-14", 5}, {"2026-04-14", 1}, {"2026-03-15", 1}, {"2025-01-01", 1},
        {"2027-03-16", 12}, {std::nullopt, std::nullopt}, {"15/09/2026", std::nullopt}, {"2026-02-30", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.target.value_or("none"));
        EXPECT_EQ(allocation::months_to_target(today, c.target), c.months);
    }
    EXPECT_EQ(allocation::months_to_target(std::nullopt, "2026-09-15"), std::nullopt);
    // 1000 / 3 is 333.33 and rounds up to 334, so three payments cover the whole amount.
    EXPECT_EQ(allocation::required_monthly_cents(1000, 3), 334);
    EXPECT_EQ(allocation::required_monthly_cents(std::numeric_limits<std::int64_t>::max(), 2),
              std::numeric_limits<std::int64_t>::max() / 2);
}

TEST(Allocation, TheGateRefusesEarlyStepsAndTotalsAboveTheSurplus) {
    // The arguments are step, surplus, total. A total equal to the surplus still passes.
    EXPECT_TRUE(allocation::guard_confirmable(2, 100, 100));
    EXPECT_TRUE(allocation::guard_confirmable(3, 0, 0));
    // The step is refused even with a total of 0 and money available, and this error names no
    // field.
    EXPECT_EQ(allocation::guard_confirmable(1, 100, 0).error().to_object_text(),
              R"({"message":"Savings goals come after the emergency fund and high-interest debt are handled","type":"validation"})");
    // A negative surplus refuses even a total of 0, since 0 is greater than -5.
    EXPECT_EQ(allocation::guard_confirmable(2, -5, 0).error().to_object_text(),
              R"({"field":"amount_cents","message":"The confirmed total of 0 cents exceeds the available monthly surplus of -5 cents","type":"validation"})");
    // Two amounts whose sum leaves 64 bits exceed any surplus and are written out whole.
    const __int128 total = static_cast<__int128>(std::numeric_limits<std::int64_t>::max()) * 2;
    EXPECT_EQ(allocation::guard_confirmable(2, std::numeric_limits<std::int64_t>::max(), total).error().message,
              "The confirmed total of 18446744073709551614 cents exceeds the available monthly surplus of "
              "9223372036854775807 cents");
}

TEST(Allocation, SettlementAndNextDate) {
    using By = records::SuggestionSettlement::By;
    const records::ConfirmedSuggestion month{"2026-03-02", 5000, 2};
    EXPECT_EQ(settlement::resolve_settlement("2026-03", std::nullopt, std::nullopt), std::nullopt);
    // A skip recorded for another month does not settle this one.
    EXPECT_EQ(settlement::resolve_settlement("2026-03", std::nullopt, "2026-02"), std::nullopt);
    EXPECT_EQ(settlement::resolve_settlement("2026-03", std::nullopt, ""), std::nullopt);
    EXPECT_EQ(settlement::resolve_settlement("2026-03", std::nullopt, "2026-03")->settled_by, By::Skip);
    // With both a confirmation and a skip for the month, the confirmation wins and brings its
    // total along.
    const auto both = settlement::resolve_settlement("2026-03", month, "2026-03");
    ASSERT_TRUE(both);
    EXPECT_EQ(both->settled_by, By::Confirm);
    EXPECT_EQ(both->confirmed_total_cents, 5000);

    using std::chrono::year;
    // The answer is the first day of the following month whatever today's day is, so 31 January
    // needs no clamping and December moves into the next year.
    EXPECT_EQ(allocation::next_suggestion_date({year{2026}, std::chrono::December, std::chrono::day{15}}), "2027-01-01");
    EXPECT_EQ(allocation::next_suggestion_date({year{2026}, std::chrono::January, std::chrono::day{31}}), "2026-02-01");
}
