// Financial-health records: the waterfall of money priorities, its summary and its detail as the
// interface receives them (field order is the JSON order; absent values are written as null).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace tavio::records {

// The four priorities in their fixed order; the order is what callers compare.
enum class WaterfallStep : std::uint8_t {
    BuildEmergencyFund = 0,
    PayHighInterestDebt = 1,
    ContributeRegisteredAccounts = 2,
    InvestSurplus = 3,
};

// "build_emergency_fund", "pay_high_interest_debt", "contribute_registered_accounts", "invest_surplus".
const char* step_name(WaterfallStep s);

// The figures the explanation of the current step is built from.
struct ReasoningParams {
    std::optional<double> coverage_months;  // months of expenses liquid savings cover; null without data
    std::int64_t target_months = 6;
    std::int64_t credit_card_debt_cents = 0;
    std::int64_t avg_monthly_surplus_cents = 0;
    std::int64_t liquid_savings_cents = 0;
    std::int64_t avg_monthly_expenses_cents = 0;
    bool operator==(const ReasoningParams&) const = default;
};

// What the rules decide for a set of figures.
struct WaterfallEvaluation {
    ReasoningParams reasoning_params;
    std::vector<WaterfallStep> completed_steps;  // in step order
    std::string reasoning_key;  // "build_emergency_fund", "pay_debt", "contribute_registered", "invest_surplus"
    WaterfallStep current_step = WaterfallStep::BuildEmergencyFund;
    bool operator==(const WaterfallEvaluation&) const = default;
};

// The gathered figures with the rules' result (not sent as such).
struct FinancialHealthEvaluation {
    std::optional<double> coverage_months;
    std::int64_t liquid_savings_cents = 0;
    std::int64_t avg_monthly_expenses_cents = 0;
    std::int64_t avg_monthly_income_cents = 0;
    std::int64_t credit_card_debt_cents = 0;
    std::int64_t expense_month_count = 0;
    std::int64_t income_month_count = 0;
    std::int64_t avg_monthly_surplus_cents = 0;
    std::int64_t emergency_fund_target_months = 6;
    bool data_sufficient = false;
    WaterfallEvaluation evaluation;
    bool operator==(const FinancialHealthEvaluation&) const = default;
};

enum class EmergencyFundStatus : std::uint8_t { Underfunded, Approaching, Funded };

struct EmergencyFundSummary {
    std::optional<double> coverage_months;
    std::int64_t target_months = 6;
    double progress_ratio = 0;  // coverage / target, not capped at 1
    EmergencyFundStatus status = EmergencyFundStatus::Underfunded;
    bool operator==(const EmergencyFundSummary&) const = default;
};

struct SavingsSummary {
    std::optional<double> savings_rate_percent;
    std::optional<std::int64_t> avg_monthly_surplus_cents;
    bool operator==(const SavingsSummary&) const = default;
};

struct WaterfallSummary {
    WaterfallStep current_step = WaterfallStep::BuildEmergencyFund;
    std::string action_line_key;
    bool operator==(const WaterfallSummary&) const = default;
};

struct FinancialHealthSummary {
    bool data_sufficient = false;
    std::optional<EmergencyFundSummary> emergency_fund;  // null without sufficient data
    std::optional<SavingsSummary> savings;               // null without sufficient data
    WaterfallSummary waterfall;
    bool operator==(const FinancialHealthSummary&) const = default;
};

struct FinancialHealthFigures {
    std::int64_t liquid_savings_cents = 0;
    std::int64_t avg_monthly_expenses_cents = 0;
    std::int64_t avg_monthly_income_cents = 0;
    std::int64_t credit_card_debt_cents = 0;
    std::int64_t expense_month_count = 0;
    std::int64_t income_month_count = 0;
    bool operator==(const FinancialHealthFigures&) const = default;
};

struct WaterfallDetail {
    WaterfallStep current_step = WaterfallStep::BuildEmergencyFund;
    std::vector<WaterfallStep> completed_steps;
    std::string reasoning_key;
    ReasoningParams reasoning_params;
    bool operator==(const WaterfallDetail&) const = default;
};

// A category outside the essential groups with its average spending per completed month.
struct DiscretionaryCategory {
    std::int64_t category_id = 0;
    std::string category_name;
    std::string group_name;
    std::int64_t avg_monthly_spend_cents = 0;  // at least 1
    bool operator==(const DiscretionaryCategory&) const = default;
};

struct MonthlySurplusPoint {
    std::string month;  // "YYYY-MM"
    std::int64_t income_cents = 0;
    std::int64_t expense_cents = 0;
    std::int64_t surplus_cents = 0;  // income - expense
    bool operator==(const MonthlySurplusPoint&) const = default;
};

struct FinancialHealthDetail {
    bool data_sufficient = false;
    std::optional<EmergencyFundSummary> emergency_fund;
    std::optional<SavingsSummary> savings;
    FinancialHealthFigures figures;
    WaterfallDetail waterfall;
    std::vector<DiscretionaryCategory> top_discretionary_categories;  // at most 3, highest first
    std::vector<MonthlySurplusPoint> monthly_surplus_trend;           // at most 6, oldest first
    bool operator==(const FinancialHealthDetail&) const = default;
};

void to_json(nlohmann::ordered_json& j, WaterfallStep v);
void to_json(nlohmann::ordered_json& j, EmergencyFundStatus v);
void to_json(nlohmann::ordered_json& j, const ReasoningParams& v);
void to_json(nlohmann::ordered_json& j, const WaterfallEvaluation& v);
void to_json(nlohmann::ordered_json& j, const EmergencyFundSummary& v);
void to_json(nlohmann::ordered_json& j, const SavingsSummary& v);
void to_json(nlohmann::ordered_json& j, const WaterfallSummary& v);
void to_json(nlohmann::ordered_json& j, const FinancialHealthSummary& v);
void to_json(nlohmann::ordered_json& j, const FinancialHealthFigures& v);
void to_json(nlohmann::ordered_json& j, const WaterfallDetail& v);
void to_json(nlohmann::ordered_json& j, const DiscretionaryCategory& v);
void to_json(nlohmann::ordered_json& j, const MonthlySurplusPoint& v);
void to_json(nlohmann::ordered_json& j, const FinancialHealthDetail& v);

}  // namespace tavio::records
