/*
 * Writes income sources, entries, totals and recurring templates as flat JSON objects with the
 * keys in listed order; joins and sums are done before a record gets here. For a source, entry or
 * template the order also shapes the audit text, so reordering pairs makes new rows differ from
 * stored ones.
 */
#include "records/income.hpp"

#include <nlohmann/json.hpp>

#include "records/or_null.hpp"

namespace tavio::records {

void to_json(nlohmann::ordered_json& j, const IncomeSource& v) {
    j = nlohmann::ordered_json{{"id", v.id},
                               {"name", v.name},
                               {"income_type", v.income_type},
                               {"created_at", v.created_at},
                               {"updated_at", v.updated_at}};
}

// The keys of IncomeSource plus last_amount_cents and last_month, which sit before the two stamps
// rather than at the end.
void to_json(nlohmann::ordered_json& j, const IncomeSourceWithLastEntry& v) {
    j = nlohmann::ordered_json{{"id", v.id},
                               {"name", v.name},
                               {"income_type", v.income_type},
                               {"last_amount_cents", or_null(v.last_amount_cents)},
                               {"last_month", or_null(v.last_month)},
                               {"created_at", v.created_at},
                               {"updated_at", v.updated_at}};
}

// month is copied, not cut from date here, so whoever fills the record must keep the two in
// agreement.
void to_json(nlohmann::ordered_json& j, const IncomeEntry& v) {
    j = nlohmann::ordered_json{{"id", v.id},
                               {"source_id", v.source_id},
                               {"source_name", v.source_name},
                               {"income_type", v.income_type},
                               {"amount_cents", v.amount_cents},
                               {"date", v.date},
                               {"month", v.month},
                               {"account_id", or_null(v.account_id)},
                               {"created_at", v.created_at},
                               {"updated_at", v.updated_at}};
}

void to_json(nlohmann::ordered_json& j, const IncomeTotal& v) {
    j = nlohmann::ordered_json{{"total_cents", v.total_cents}, {"month", v.month}};
}

// year is written as a number, while the month of IncomeTotal is a string.
void to_json(nlohmann::ordered_json& j, const IncomeSourceYearTotal& v) {
    j = nlohmann::ordered_json{{"source_id", v.source_id}, {"year", v.year}, {"total_cents", v.total_cents}};
}

// Where an entry has date and month, a template has the number day_of_month; account_id follows it
// and is null when no account is set.
void to_json(nlohmann::ordered_json& j, const RecurringIncomeTemplate& v) {
    j = nlohmann::ordered_json{{"id", v.id},
                               {"source_id", v.source_id},
                               {"source_name", v.source_name},
                               {"income_type", v.income_type},
                               {"amount_cents", v.amount_cents},
                               {"day_of_month", v.day_of_month},
                               {"account_id", or_null(v.account_id)},
                               {"is_active", v.is_active},
                               {"created_at", v.created_at},
                               {"updated_at", v.updated_at}};
}

}  // namespace tavio::records
