/*
 * Splits a monthly surplus over unfinished savings projects and decides whether a split may be
 * confirmed and how a month was settled. The split runs in passes over one sorted list: ranks
 * first, then required amounts, weights, capped shares and finally the leftover, each pass needing
 * the results of the one before. Products and running totals are held in 128 bits and clamped to
 * 64 bits when stored. Amounts are whole cents, so division remainders are handed out explicitly.
 */
#include "rules/projects/allocation.hpp"

#include <algorithm>
#include <limits>

#include <fmt/format.h>

namespace tavio::projects::allocation {

namespace {

constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();

// Clamps to the 64-bit bounds instead of wrapping, so an extreme amount keeps its sign.
std::int64_t narrow(__int128 v) {
    if (v > kMax) return kMax;
    if (v < kMin) return kMin;
    return static_cast<std::int64_t>(v);
}

std::string int128_text(__int128 v) {
    if (v == 0) return "0";
    const bool negative = v < 0;
    // The magnitude is formed from -(v + 1) and the 1 is added back unsigned, because negating the
    // smallest 128-bit value directly would overflow.
    unsigned __int128 u = negative ? static_cast<unsigned __int128>(-(v + 1)) + 1 : static_cast<unsigned __int128>(v);
    std::string out;
    while (u != 0) {
        // Digits come out lowest first, and the sign is appended last, so the reversal below puts
        // both in place.
        out.push_back(static_cast<char>('0' + static_cast<int>(u % 10)));
        u /= 10;
    }
    if (negative) out.push_back('-');
    std::reverse(out.begin(), out.end());
    return out;
}

// Working row for one project while the split is computed. The project pointer refers into the
// caller's input vector, so a row must not outlive the call.
struct Entry {
    std::optional<std::int64_t> months;
    const records::AllocationProject* project = nullptr;
    std::int64_t remaining = 0;
    std::int64_t weight = 0;
    std::int64_t suggested = 0;
    std::int32_t rank = 0;
};

}  // namespace

std::optional<std::int64_t> months_to_target(std::optional<date::Date> today, std::optional<std::string_view> target) {
    if (!today || !target) return std::nullopt;
    const auto t = date::parse(*target);
    if (!t) return std::nullopt;
    std::int64_t m = 12 * (static_cast<std::int64_t>(static_cast<int>(t->year())) - static_cast<int>(today->year())) +
                     (static_cast<std::int64_t>(static_cast<unsigned>(t->month())) -
                      static_cast<unsigned>(today->month()));
    // The last month is not whole until the day is reached: from 2025-01-15 to 2025-04-14 is 3 - 1
    // = 2 months.
    if (static_cast<unsigned>(t->day()) < static_cast<unsigned>(today->day())) m -= 1;
    return m >= 2 ? m : 1;
}

std::int64_t saturating_sub(std::int64_t a, std::int64_t b) {
    return narrow(static_cast<__int128>(a) - b);
}

std::int64_t required_monthly_cents(std::int64_t remaining, std::optional<std::int64_t> months) {
    // A count of zero or less gives 0 as well, which also protects the division below.
    if (!months || *months <= 0) return 0;
    // Adding months - 1 before dividing rounds up: 1000 cents over 3 months is 1002 / 3 = 334, so
    // three payments reach the target.
    const std::int64_t sum = narrow(static_cast<__int128>(remaining) + *months - 1);
    return sum / *months;
}

std::vector<records::ProjectAllocationSuggestion> compute_suggested_allocation(const AllocationInput& in) {
    if (in.step < 2 || in.surplus_cents <= 0) return {};
    std::optional<date::Date> today;
    if (auto d = date::parse(in.today)) today = *d;

    std::vector<Entry> entries;
    for (const auto& p : in.projects) {
        // Skipping reached targets means that remaining is at least 1 for each entry, which the
        // caps and required amounts below rely on.
        if (p.saved_cents >= p.target_cents) continue;
        Entry e;
        e.project = &p;
        e.remaining = saturating_sub(p.target_cents, p.saved_cents);
        e.months = months_to_target(today, p.target_date);
        entries.push_back(e);
    }
    // Priority decides first and the id breaks ties, so the order does not depend on how the
    // caller listed projects with different ids. The ranking and the leftover pass both need this
    // order.
    std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
        if (a.project->priority != b.project->priority) return a.project->priority < b.project->priority;
        return a.project->id < b.project->id;
    });
    if (entries.empty()) return {};

    for (std::size_t i = 1; i < entries.size(); ++i) {
        // Ranks are dense: priorities 1, 1, 3 give ranks 0, 0, 1. Comparing neighbours is enough
        // because the list is sorted, and the first entry keeps its initial rank 0.
        const std::int32_t prev = entries[i - 1].rank;
        const bool differs = entries[i].project->priority != entries[i - 1].project->priority;
        entries[i].rank = differs && prev < std::numeric_limits<std::int32_t>::max() ? prev + 1 : prev;
    }

    std::vector<std::int64_t> required;
    // Starting at the minimum is harmless because the list is not empty here. The maximum ends at
    // 0 only when no entry has a month count.
    std::int64_t max_required = kMin;
    for (const auto& e : entries) {
        required.push_back(required_monthly_cents(e.remaining, e.months));
        max_required = std::max(max_required, required.back());
    }
    __int128 total_weight = 0;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        // Integer division reaches 0 from rank 1000 on, so the floor of 1 keeps a low-priority
        // project in the split.
        std::int64_t base = 1000 / (static_cast<std::int64_t>(entries[i].rank) + 1);
        if (base < 1) base = 1;
        // Urgency adds up to 1000 to the priority part. With ranks 0 and 1 and required amounts of
        // 20000 and 40000, the weights are 1000 + 500 and 500 + 1000, so both projects weigh 1500.
        // A largest amount of 0 would divide by zero, so priority alone counts then.
        entries[i].weight =
            max_required != 0 ? narrow(base + static_cast<__int128>(required[i]) * 1000 / max_required) : base;
        total_weight += entries[i].weight;
    }

    __int128 given = 0;
    for (auto& e : entries) {
        // The product is formed in 128 bits before dividing. Shares round down, so together they
        // cannot exceed the surplus: weights 1000 and 500 over 100 cents give 66 and 33, leaving 1
        // cent.
        const std::int64_t share =
            total_weight != 0 ? narrow(static_cast<__int128>(e.weight) * in.surplus_cents / total_weight) : 0;
        e.suggested = std::min(e.remaining, share);
        given += e.suggested;
    }
    // What is left comes from rounding and from shares cut to the remaining need. It cannot be
    // negative, since no share was raised.
    std::int64_t leftover = narrow(static_cast<__int128>(in.surplus_cents) - given);
    if (leftover != 0) {
        for (auto& e : entries) {
            const std::int64_t room = saturating_sub(e.remaining, e.suggested);
            // Each project is filled up to its remaining need before the next gets anything. If
            // all of them fill up, the rest of the surplus stays unassigned.
            const std::int64_t give = std::min(room, leftover);
            e.suggested = narrow(static_cast<__int128>(e.suggested) + give);
            leftover -= give;
            if (leftover == 0) break;
        }
    }

    std::vector<records::ProjectAllocationSuggestion> out;
    out.reserve(entries.size());
    for (const auto& e : entries) {
        out.push_back({.project_id = e.project->id,
                       .project_name = e.project->name,
                       .suggested_cents = e.suggested,
                       .remaining_cents = e.remaining,
                       .target_cents = e.project->target_cents,
                       .saved_cents = e.project->saved_cents,
                       .target_date = e.project->target_date,
                       .months_to_target = e.months,
                       .priority_rank = e.rank,
                       .weight = e.weight});
    }
    return out;
}

Result<void> guard_confirmable(std::uint8_t step, std::int64_t surplus_cents, __int128 total_cents) {
    if (step < 2)
        return fail(AppError::validation(
            "Savings goals come after the emergency fund and high-interest debt are handled"));
    // The step is checked first, so its refusal is reported even when the total is too large as
    // well. A total equal to the surplus passes.
    if (total_cents > surplus_cents)
        return fail(AppError::validation(
            fmt::format("The confirmed total of {} cents exceeds the available monthly surplus of {} cents",
                        int128_text(total_cents), surplus_cents),
            "amount_cents"));
    return {};
}

std::string next_suggestion_date(date::Date today) {
    // The month is added to a year and month without a day, so January 31 leads to February 1 and
    // December rolls into the next year.
    const auto next = (today.year() / today.month()) + std::chrono::months{1};
    return date::text(next / std::chrono::day{1});
}

}  // namespace tavio::projects::allocation

namespace tavio::projects::settlement {

std::optional<records::SuggestionSettlement> resolve_settlement(std::string_view current_month,
                                                                const std::optional<records::ConfirmedSuggestion>& confirmed,
                                                                const std::optional<std::string>& skipped_month) {
    using By = records::SuggestionSettlement::By;
    // A confirmation is tested before a skip, so it wins when both exist for the month.
    if (confirmed) {
        return records::SuggestionSettlement{.settled_by = By::Confirm,
                                             .settled_month = std::string(current_month),
                                             .settled_date = confirmed->latest_date,
                                             .confirmed_total_cents = confirmed->total_cents,
                                             .confirmed_project_count = confirmed->project_count};
    }
    if (skipped_month && !skipped_month->empty() && *skipped_month == current_month)
        return records::SuggestionSettlement{.settled_by = By::Skip, .settled_month = std::string(current_month)};
    return std::nullopt;
}

}  // namespace tavio::projects::settlement
