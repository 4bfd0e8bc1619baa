// Recurring income: templates (a source paying a fixed amount on a fixed day of every month) and
// the catch-up that turns each active template into one income entry per due month.
//
// Every operation takes the open connection; the caller holds the database lock. Nothing here
// writes an audit row: the commands audit templates, and the catch-up's caller audits the entries
// and records their balance changes.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "db/account.hpp"
#include "db/sqlite.hpp"
#include "base/error.hpp"
#include "records/income.hpp"

namespace tavio::db::recurring_income {

using records::IncomeEntry;
using records::RecurringIncomeTemplate;

// The fields of an insert or an update.
struct TemplateInput {
    std::int64_t source_id = 0;
    std::int64_t amount_cents = 0;
    std::int32_t day_of_month = 1;
    std::optional<std::int64_t> account_id;
};

// "Day of month must be between 1 and 31", field "day_of_month".
Result<void> validate_day_of_month(std::int32_t day_of_month);
// "Income source not found", field "source_id".
Result<void> validate_source_id(Connection& conn, std::int64_t source_id);

// Every template, paused ones included, by source name (byte-wise) then id.
Result<std::vector<RecurringIncomeTemplate>> get_all_templates(Connection& conn);
// No such template: the database error "Query returned no rows".
Result<RecurringIncomeTemplate> get_template_by_id(Connection& conn, std::int64_t id);
// Checks, first failure only: amount, day, source, account. New templates are active.
Result<RecurringIncomeTemplate> insert_template(Connection& conn, const TemplateInput& input);
// The same checks, then the write; no such template: the database error
// "Recurring income template not found".
Result<RecurringIncomeTemplate> update_template(Connection& conn, std::int64_t id, const TemplateInput& input,
                                                bool is_active);
// No such template: the database error "Recurring income template not found". Its entries stay,
// their template link set to NULL by the schema.
Result<void> delete_template(Connection& conn, std::int64_t id);

// ---------------------------------------------------------------- catch-up

// What a catch-up created, in creation order (templates by source name then id, months oldest
// first), and the balance changes of those entries, concatenated.
struct AppliedRecurringIncome {
    std::vector<IncomeEntry> entries;
    std::vector<account::BalanceChange> changes;
};

// True when the month already holds this template's entry (whatever its day or amount), or the
// source has an entry of the same amount on the same date (typed by hand, or by another template).
Result<bool> occurrence_already_applied(Connection& conn, std::int64_t template_id, std::string_view month,
                                        std::int64_t source_id, std::string_view date, std::int64_t amount_cents);

// Creates every missing occurrence of every active template from the month of its start date (the
// UTC date of created_at) to `today`, both included, dated on its day or on the last day of a
// shorter month; occurrences before the start date or after today are not due. Each entry is
// written by the income entry writer in its own transaction. A template that fails (unreadable
// start date, refused entry) is logged at ERROR "Skipping recurring income template {id}: {error}"
// and skipped, keeping what it created before; only a failed read of the template list fails the run.
Result<AppliedRecurringIncome> apply_due_recurring_income_as_of(Connection& conn, std::chrono::year_month_day today);
// The same as of today's local date.
Result<AppliedRecurringIncome> apply_due_recurring_income(Connection& conn);

}  // namespace tavio::db::recurring_income
