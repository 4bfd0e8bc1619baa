/*
 * Supplies the short lists and the monthly figure that project advice quotes. Each of the three
 * reads does its queries inside one with_db callback and trims the rows outside it; the category
 * reads also filter and sort first, so the cut drops the smallest room or overage. The two pure
 * functions work on a headroom list passed in by the caller. Amounts are whole cents, and the sums
 * and differences stop at the 64-bit bounds instead of wrapping.
 */
#include "services/project_advice.hpp"

#include <algorithm>
#include <limits>

#include "db/budget.hpp"
#include "db/mod.hpp"
#include "db/project.hpp"
#include "db/spending_trends.hpp"
#include "rules/projects/allocation.hpp"

namespace tavio::services::project_advice {

namespace {

constexpr std::size_t kKeep = 2;
constexpr std::int32_t kSlackWindowMonths = 3;

// The sum is formed in 128 bits, where two 64-bit values cannot overflow, and clamped before
// narrowing; adding them directly could be signed overflow, which is undefined.
std::int64_t saturating_add(std::int64_t a, std::int64_t b) {
    const __int128 s = static_cast<__int128>(a) + b;
    if (s > std::numeric_limits<std::int64_t>::max()) return std::numeric_limits<std::int64_t>::max();
    if (s < std::numeric_limits<std::int64_t>::min()) return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(s);
}

// Cuts from the end, so the rows must already be in their final order.
template <class T>
void keep_first(std::vector<T>& v) {
    if (v.size() > kKeep) v.resize(kKeep);
}

}  // namespace

Result<std::vector<records::CategoryCompareRow>> slack_categories(db::DbState& state) {
    auto rows = TRY(db::with_db(state, [](db::Connection& c) -> Result<std::vector<records::CategoryCompareRow>> {
        // The same window goes to the read and to the comparison, so both speak of the same number
        // of months.
        const auto spend = TRY(db::spending_trends::get_monthly_spend_by_category(c, kSlackWindowMonths));
        const auto targets = TRY(db::spending_trends::get_category_targets(c));
        return db::spending_trends::compute_category_compare(spend, kSlackWindowMonths, targets);
    }));
    std::erase_if(rows, [](const records::CategoryCompareRow& r) { return r.status != "under"; });
    // A target of 50000 with an average of 32000 gives 18000 of room; a row without a target
    // counts as target 0.
    auto slack = [](const records::CategoryCompareRow& r) {
        return projects::allocation::saturating_sub(r.target_cents.value_or(0), r.avg_cents);
    };
    std::stable_sort(rows.begin(), rows.end(), [&](const auto& a, const auto& b) { return slack(a) > slack(b); });
    keep_first(rows);
    return rows;
}

Result<std::vector<records::BudgetCategoryStatus>> over_target_categories(db::DbState& state, date::Date today) {
    const auto year = static_cast<std::int32_t>(static_cast<int>(today.year()));
    const auto month = static_cast<std::int32_t>(static_cast<unsigned>(today.month()));
    auto rows = TRY(db::with_db(state, [&](db::Connection& c) { return db::budget::get_budget_status(c, year, month); }));
    // Spending exactly on target is dropped too: 20000 of 20000 goes, 20001 stays with an overage
    // of 1.
    std::erase_if(rows, [](const records::BudgetCategoryStatus& r) { return r.spent_cents <= r.target_cents; });
    auto overage = [](const records::BudgetCategoryStatus& r) {
        return projects::allocation::saturating_sub(r.spent_cents, r.target_cents);
    };
    std::stable_sort(rows.begin(), rows.end(), [&](const auto& a, const auto& b) { return overage(a) > overage(b); });
    keep_first(rows);
    return rows;
}

Result<std::vector<records::AccountHeadroom>> liquid_account_headroom(db::DbState& state) {
    auto rows = TRY(db::with_db(state, [](db::Connection& c) { return db::project::get_liquid_account_headroom(c); }));
    // Nothing is sorted here, so the order the query returns decides which accounts remain.
    keep_first(rows);
    return rows;
}

std::vector<records::AccountHeadroom> safe_to_recommend_headroom(const std::vector<records::AccountHeadroom>& headroom) {
    std::vector<records::AccountHeadroom> out = headroom;
    for (auto& h : out) h.unallocated_cents /= 2;
    return out;
}

std::optional<std::int64_t> adjusted_required_monthly_cents(std::int64_t remaining_cents,
                                                            std::optional<std::int64_t> months_to_target,
                                                            const std::vector<records::AccountHeadroom>& headroom) {
    // Also keeps the divisor below positive.
    if (!months_to_target || *months_to_target <= 0 || headroom.empty()) return std::nullopt;
    std::int64_t sum = 0;
    for (const auto& h : headroom) sum = saturating_add(sum, h.unallocated_cents);
    if (sum <= 0) return std::nullopt;
    std::int64_t uncovered = projects::allocation::saturating_sub(remaining_cents, sum);
    // Headroom beyond the remaining amount gives an answer of 0, not an absent one.
    if (uncovered <= 0) uncovered = 0;
    // Adding months − 1 makes the truncating division round up: 100000 remaining with 30000 of
    // headroom over 6 months is 70005 / 6 = 11667.
    return saturating_add(uncovered, *months_to_target - 1) / *months_to_target;
}

}  // namespace tavio::services::project_advice
