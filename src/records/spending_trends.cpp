/*
 * Writes the spending trend records as JSON objects. The library converts the parts of the full
 * answer through the smaller overloads, so their key names are set there and not in the last
 * function.
 */
#include "records/spending_trends.hpp"
#include "records/or_null.hpp"

#include <nlohmann/json.hpp>

namespace tavio::records {

void to_json(nlohmann::ordered_json& j, const MonthlySpendTotal& v) {
    j = nlohmann::ordered_json{{"month", v.month}, {"total_cents", v.total_cents}};
}

void to_json(nlohmann::ordered_json& j, const MonthlySpendByCategory& v) {
    j = nlohmann::ordered_json{{"month", v.month},
                               {"category_id", v.category_id},
                               {"category_name", v.category_name},
                               {"spent_cents", v.spent_cents}};
}

// target_cents and delta_pct can each be null on their own. A target of 0 is still written as 0,
// so a reader can tell it from a category without a target.
void to_json(nlohmann::ordered_json& j, const CategoryCompareRow& v) {
    j = nlohmann::ordered_json{{"category_id", v.category_id},         {"category_name", v.category_name},
                               {"avg_cents", v.avg_cents},             {"target_cents", or_null(v.target_cents)},
                               {"delta_pct", or_null(v.delta_pct)},    {"status", v.status}};
}

// Keys come out in the order listed: by_category, totals, category_compare.
void to_json(nlohmann::ordered_json& j, const SpendingTrendsData& v) {
    j = nlohmann::ordered_json{
        {"by_category", v.by_category}, {"totals", v.totals}, {"category_compare", v.category_compare}};
}

}  // namespace tavio::records
