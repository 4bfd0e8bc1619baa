/*
 * Applies the health rules to figures the caller has already gathered, with money in whole cents.
 * evaluate_waterfall walks the priorities in a fixed order and answers the step it stops at
 * together with those already passed; build_summary takes a finished evaluation and derives the
 * fund status and savings rate from it. Both judge fund coverage through the same integer
 * comparison, so they agree at the exact boundary. Nothing is kept between calls, and missing data
 * leads to an early stop rather than an error.
 */
#include "rules/financial_health/waterfall.hpp"

#include <array>
#include <charconv>
#include <string>

#include "base/text.hpp"

namespace tavio::financial_health {

namespace {

using records::EmergencyFundStatus;
using records::WaterfallStep;

// liquid >= months × average expenses, exactly (the product cannot overflow 128 bits).
bool covers(std::int64_t liquid, std::int64_t avg_expenses, std::int64_t months_num, std::int64_t months_den) {
    // Both sides are multiplied out instead of divided, so no fraction is lost: for half of a
    // 5-month target at 100000 a month, 250000 × 2 >= 100000 × 5 holds, while 249999 falls short.
    return static_cast<__int128>(liquid) * months_den >= static_cast<__int128>(avg_expenses) * months_num;
}

// Compared with names folded by text::fold_case_and_accents, so written here without accents:
// the English words, then the French ones ("épicerie", "santé", "médical", "épargne", "prêt" ...).
constexpr std::array<std::string_view, 28> kEssentialWords = {
    "housing", "rent",       "mortgage",         "utilities", "grocery",   "groceries", "insurance",
    "transport", "gas",      "fuel",             "health",    "medical",   "savings",   "debt",
    "loan",    "essential",  "logement",         "loyer",     "hypotheque", "services publics",
    "epicerie", "assurance", "essence",          "sante",     "epargne",   "dette",     "pret",
    "essentiel",
};

}  // namespace

std::int64_t target_from_setting(const std::optional<std::string>& stored) {
    if (!stored) return kDefaultTargetMonths;
    std::string_view s = *stored;
    bool negative = false;
    // from_chars takes no leading "+", so one sign is removed by hand; a second one, as in "+-5",
    // then fails the digits test below.
    if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
        negative = s.front() == '-';
        s.remove_prefix(1);
    }
    if (s.empty() || s.find_first_not_of("0123456789") != std::string_view::npos) return kDefaultTargetMonths;
    std::int64_t v = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    // Digits alone can still exceed 64 bits; from_chars then reports an error and the default is
    // used.
    if (ec != std::errc{} || end != s.data() + s.size()) return kDefaultTargetMonths;
    if (negative) v = -v;
    // The range is tested after the sign is applied, so "+12" gives 12 while "-3" falls back to 6.
    return v >= kMinTargetMonths && v <= kMaxTargetMonths ? v : kDefaultTargetMonths;
}

std::int64_t high_interest_debt_threshold(std::int64_t avg) {
    // The rounding below relies on a positive avg. For avg 10, (150 + 50) / 100 gives 2, from 1.5.
    if (avg <= 0) return 0;
    // avg × 15 / 100 with halves up (avg is positive); the result is below avg, so it fits.
    return static_cast<std::int64_t>((static_cast<__int128>(avg) * 15 + 50) / 100);
}

records::WaterfallEvaluation evaluate_waterfall(const WaterfallInputs& in) {
    const auto& p = in.params;
    records::WaterfallEvaluation out;
    // Copied before the first return, so the result carries its figures whichever step it stops
    // at.
    out.reasoning_params = p;
    // With average expenses of 0, covers would hold for savings of 0 or more, so the expenses must
    // be positive as well.
    const bool fund_passes = in.data_sufficient && p.coverage_months && p.avg_monthly_expenses_cents > 0 &&
                             covers(p.liquid_savings_cents, p.avg_monthly_expenses_cents, p.target_months, 1);
    if (!fund_passes) {
        out.current_step = WaterfallStep::BuildEmergencyFund;
        out.reasoning_key = "build_emergency_fund";
        return out;
    }
    out.completed_steps.push_back(WaterfallStep::BuildEmergencyFund);
    // For average expenses of 100000 the threshold is 15000: a debt of 15000 passes, 15001 stops
    // here.
    if (p.credit_card_debt_cents > high_interest_debt_threshold(p.avg_monthly_expenses_cents)) {
        out.current_step = WaterfallStep::PayHighInterestDebt;
        out.reasoning_key = "pay_debt";
        return out;
    }
    out.completed_steps.push_back(WaterfallStep::PayHighInterestDebt);
    if (p.avg_monthly_surplus_cents > 0) {
        out.current_step = WaterfallStep::ContributeRegisteredAccounts;
        out.reasoning_key = "contribute_registered";
    } else {
        out.current_step = WaterfallStep::InvestSurplus;
        out.reasoning_key = "invest_surplus";
    }
    return out;
}

records::FinancialHealthSummary build_summary(const records::FinancialHealthEvaluation& e) {
    records::FinancialHealthSummary s;
    s.data_sufficient = e.data_sufficient;
    s.waterfall = {e.evaluation.current_step, e.evaluation.reasoning_key};
    // The step and its reasoning key are already filled in; the fund and savings parts stay unset.
    if (!e.data_sufficient) return s;

    records::EmergencyFundSummary fund;
    fund.coverage_months = e.coverage_months;
    fund.target_months = e.emergency_fund_target_months;
    const auto target = static_cast<double>(e.emergency_fund_target_months);
    // The ratio is not capped, so 9 months against a target of 6 gives 1.5. The status below does
    // not use it, because floating-point rounding could tip a coverage lying exactly on the
    // boundary.
    fund.progress_ratio = (target == 0 || !e.coverage_months) ? 0.0 : *e.coverage_months / target;
    // Status on the exact figures: coverage >= target, then coverage >= target / 2.
    const std::int64_t liquid = e.liquid_savings_cents;
    const std::int64_t avg = e.avg_monthly_expenses_cents;
    if (!e.coverage_months || avg <= 0)
        fund.status = EmergencyFundStatus::Underfunded;
    else if (covers(liquid, avg, e.emergency_fund_target_months, 1))
        fund.status = EmergencyFundStatus::Funded;
    else if (covers(liquid, avg, e.emergency_fund_target_months, 2))
        fund.status = EmergencyFundStatus::Approaching;
    else
        fund.status = EmergencyFundStatus::Underfunded;
    s.emergency_fund = fund;

    records::SavingsSummary savings;
    // A negative surplus gives a negative rate: -50000 on an income of 200000 is -25 percent.
    if (e.income_month_count != 0 && e.avg_monthly_income_cents != 0)
        savings.savings_rate_percent = static_cast<double>(e.avg_monthly_surplus_cents) /
                                       static_cast<double>(e.avg_monthly_income_cents) * 100.0;
    if (e.income_month_count > 0) savings.avg_monthly_surplus_cents = e.avg_monthly_surplus_cents;
    s.savings = savings;
    return s;
}

bool is_essential_group_name(std::string_view name) {
    // Folding lets "Épicerie" meet the unaccented "epicerie". The search is for a substring, so
    // "Car rental" counts through "rent".
    const std::string folded = text::fold_case_and_accents(name);
    for (auto word : kEssentialWords)
        if (folded.find(word) != std::string::npos) return true;
    return false;
}

}  // namespace tavio::financial_health
