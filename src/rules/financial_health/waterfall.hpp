// The financial-health rules: pure functions of figures already read. The waterfall passes each
// priority whose condition holds and stops at the first that does not; the summary turns an
// evaluation into the emergency-fund position, the savings rate and the next action.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "records/financial_health.hpp"

namespace tavio::financial_health {

// The target used when none is stored or the stored text is not a whole number from 1 to 24.
inline constexpr std::int64_t kDefaultTargetMonths = 6;
inline constexpr std::int64_t kMinTargetMonths = 1;
inline constexpr std::int64_t kMaxTargetMonths = 24;

// The target a stored settings text stands for: an optional sign and ASCII digits only, within
// 1..24; anything else (absent, blanks, "12.0", letters, 0, 36, -3) reads as 6.
std::int64_t target_from_setting(const std::optional<std::string>& stored);

struct WaterfallInputs {
    records::ReasoningParams params;
    bool data_sufficient = false;  // params.coverage_months is present exactly when true
};

// Credit-card debt above this passes as high-interest debt: 15 % of the average monthly
// expenses, rounded to the nearest cent with halves away from zero (0 when expenses are 0 or less).
std::int64_t high_interest_debt_threshold(std::int64_t avg_monthly_expenses_cents);

// The rules. The emergency fund passes when liquid savings cover target × average expenses
// (compared exactly in integers, so a coverage exactly at the target passes); then debt at or
// below the threshold passes; then a positive surplus leads to registered accounts, else to
// investing. Without sufficient data nothing passes.
records::WaterfallEvaluation evaluate_waterfall(const WaterfallInputs& in);

// The summary of an evaluation (emergency fund and savings null without sufficient data).
records::FinancialHealthSummary build_summary(const records::FinancialHealthEvaluation& e);

// True when the group name, lower-cased (full Unicode mapping) and stripped of its accents, contains
// one of the essential words, English or French (housing, rent, mortgage, utilities, grocery,
// groceries, insurance, transport, gas, fuel, health, medical, savings, debt, loan, essential;
// logement, loyer, hypothèque, services publics, épicerie, assurance, essence, santé, épargne,
// dette, prêt, essentiel).
bool is_essential_group_name(std::string_view name);

}  // namespace tavio::financial_health
