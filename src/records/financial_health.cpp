/*
 * Turns the financial-health records into JSON, from the two enums up to the full summary and
 * detail. The larger writers leave nested records and vectors to nlohmann, which calls the
 * matching overload here for the inner values, so a change to a small writer shows up in the
 * records that contain it. Nothing is computed: averages, ratios and the current step arrive
 * finished.
 */
#include "records/financial_health.hpp"
#include "records/or_null.hpp"

#include <nlohmann/json.hpp>

namespace tavio::records {

// These names are not interchangeable with the reasoning_key values: PayHighInterestDebt is
// "pay_high_interest_debt" here but "pay_debt" there.
const char* step_name(WaterfallStep s) {
    switch (s) {
        case WaterfallStep::BuildEmergencyFund: return "build_emergency_fund";
        case WaterfallStep::PayHighInterestDebt: return "pay_high_interest_debt";
        case WaterfallStep::ContributeRegisteredAccounts: return "contribute_registered_accounts";
        case WaterfallStep::InvestSurplus: return "invest_surplus";
    }
    // Reached only by a value outside the four enumerators, such as a cast 7, which is then
    // reported as the first step.
    return "build_emergency_fund";
}

// As an exact match this overload wins over nlohmann's generic enum conversion, which would write
// InvestSurplus as 3. Vectors of steps use it too, element by element.
void to_json(nlohmann::ordered_json& j, WaterfallStep v) { j = step_name(v); }

// A value outside the three enumerators leaves j as it was, which is null when nlohmann is
// converting into a fresh value.
void to_json(nlohmann::ordered_json& j, EmergencyFundStatus v) {
    switch (v) {
        case EmergencyFundStatus::Underfunded: j = "underfunded"; return;
        case EmergencyFundStatus::Approaching: j = "approaching"; return;
        case EmergencyFundStatus::Funded: j = "funded"; return;
    }
}

void to_json(nlohmann::ordered_json& j, const ReasoningParams& v) {
    j = nlohmann::ordered_json{{"coverage_months", or_null(v.coverage_months)},
                               {"target_months", v.target_months},
                               {"credit_card_debt_cents", v.credit_card_debt_cents},
                               {"avg_monthly_surplus_cents", v.avg_monthly_surplus_cents},
                               {"liquid_savings_cents", v.liquid_savings_cents},
                               {"avg_monthly_expenses_cents", v.avg_monthly_expenses_cents}};
}

// Has the same four keys as WaterfallDetail in another order, with current_step last rather than
// first, so the two texts differ even for equal values.
void to_json(nlohmann::ordered_json& j, const WaterfallEvaluation& v) {
    j = nlohmann::ordered_json{{"reasoning_params", v.reasoning_params},
                               {"completed_steps", v.completed_steps},
                               {"reasoning_key", v.reasoning_key},
                               {"current_step", v.current_step}};
}

// progress_ratio is written as it comes: 9 months of coverage against a target of 6 is 1.5, so a
// reader can't assume it ends at 1.
void to_json(nlohmann::ordered_json& j, const EmergencyFundSummary& v) {
    j = nlohmann::ordered_json{{"coverage_months", or_null(v.coverage_months)},
                               {"target_months", v.target_months},
                               {"progress_ratio", v.progress_ratio},
                               {"status", v.status}};
}

// Either figure can be null on its own, even when the savings object itself is present.
void to_json(nlohmann::ordered_json& j, const SavingsSummary& v) {
    j = nlohmann::ordered_json{{"savings_rate_percent", or_null(v.savings_rate_percent)},
                               {"avg_monthly_surplus_cents", or_null(v.avg_monthly_surplus_cents)}};
}

void to_json(nlohmann::ordered_json& j, const WaterfallSummary& v) {
    j = nlohmann::ordered_json{{"current_step", v.current_step}, {"action_line_key", v.action_line_key}};
}

// waterfall is written whether or not data_sufficient is true, so a reader finds a current step
// even when the two objects before it are null.
void to_json(nlohmann::ordered_json& j, const FinancialHealthSummary& v) {
    j = nlohmann::ordered_json{{"data_sufficient", v.data_sufficient},
                               {"emergency_fund", or_null(v.emergency_fund)},
                               {"savings", or_null(v.savings)},
                               {"waterfall", v.waterfall}};
}

void to_json(nlohmann::ordered_json& j, const FinancialHealthFigures& v) {
    j = nlohmann::ordered_json{{"liquid_savings_cents", v.liquid_savings_cents},
                               {"avg_monthly_expenses_cents", v.avg_monthly_expenses_cents},
                               {"avg_monthly_income_cents", v.avg_monthly_income_cents},
                               {"credit_card_debt_cents", v.credit_card_debt_cents},
                               {"expense_month_count", v.expense_month_count},
                               {"income_month_count", v.income_month_count}};
}

void to_json(nlohmann::ordered_json& j, const WaterfallDetail& v) {
    j = nlohmann::ordered_json{{"current_step", v.current_step},
                               {"completed_steps", v.completed_steps},
                               {"reasoning_key", v.reasoning_key},
                               {"reasoning_params", v.reasoning_params}};
}

void to_json(nlohmann::ordered_json& j, const DiscretionaryCategory& v) {
    j = nlohmann::ordered_json{{"category_id", v.category_id},
                               {"category_name", v.category_name},
                               {"group_name", v.group_name},
                               {"avg_monthly_spend_cents", v.avg_monthly_spend_cents}};
}

void to_json(nlohmann::ordered_json& j, const MonthlySurplusPoint& v) {
    j = nlohmann::ordered_json{{"month", v.month},
                               {"income_cents", v.income_cents},
                               {"expense_cents", v.expense_cents},
                               {"surplus_cents", v.surplus_cents}};
}

// Starts with the same three keys as the summary, but waterfall here is a WaterfallDetail, which
// has no action_line_key. An empty vector is written as [], not null.
void to_json(nlohmann::ordered_json& j, const FinancialHealthDetail& v) {
    j = nlohmann::ordered_json{{"data_sufficient", v.data_sufficient},
                               {"emergency_fund", or_null(v.emergency_fund)},
                               {"savings", or_null(v.savings)},
                               {"figures", v.figures},
                               {"waterfall", v.waterfall},
                               {"top_discretionary_categories", v.top_discretionary_categories},
                               {"monthly_surplus_trend", v.monthly_surplus_trend}};
}

}  // namespace tavio::records
