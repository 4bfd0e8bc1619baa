/*
 * Serialises the yearly summary and its category rows to JSON in field order. The monthly totals
 * use the MonthlySpendTotal overload declared with the spending-trends records, so a change to
 * that shape also changes this output.
 */
#include "records/yearly_summary.hpp"
#include "records/or_null.hpp"

#include <nlohmann/json.hpp>

namespace tavio::records {

void to_json(nlohmann::ordered_json& j, const YearlyCategorySpend& v) {
    j = nlohmann::ordered_json{
        {"category_id", v.category_id}, {"category_name", v.category_name}, {"spent_cents", v.spent_cents}};
}

// The net worth gain and its availability flag are written independently; whoever fills the record
// must keep them in agreement.
void to_json(nlohmann::ordered_json& j, const YearlySummaryData& v) {
    j = nlohmann::ordered_json{
        {"year", v.year},
        {"is_current_year", v.is_current_year},
        {"total_spent_cents", v.total_spent_cents},
        {"total_income_cents", v.total_income_cents},
        {"cash_flow_net_cents", v.cash_flow_net_cents},
        {"net_worth_gain_cents",
         or_null(v.net_worth_gain_cents)},
        {"net_worth_gain_available", v.net_worth_gain_available},
        {"top_categories", v.top_categories},
        {"monthly_totals", v.monthly_totals},
        {"all_categories", v.all_categories},
        {"available_years", v.available_years},
    };
}

}  // namespace tavio::records
