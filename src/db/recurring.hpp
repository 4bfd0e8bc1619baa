// Recurring expense templates and their application: the template reads, the monthly calendar,
// one occurrence, the catch-up from each template's start date to today and the manual apply of
// one month.
//
// Every operation takes the open connection; the caller holds the database lock. Whether an
// occurrence was applied is never stored: an expense with the template's merchant (byte for
// byte), the occurrence date and the template's amount counts as applied, whatever made it.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "db/sqlite.hpp"
#include "base/error.hpp"
#include "records/expense.hpp"

namespace tavio::db::recurring {

using records::Expense;
using records::RecurringExpenseTemplate;

// ---------------------------------------------------------------- templates

// No such template: "Query returned no rows".
Result<RecurringExpenseTemplate> get_template_by_id(Connection& conn, std::int64_t id);
// Active templates, by merchant (byte order).
Result<std::vector<RecurringExpenseTemplate>> get_active_templates(Connection& conn);
// Every template, paused ones too, by merchant (byte order).
Result<std::vector<RecurringExpenseTemplate>> get_all_templates(Connection& conn);

// The fields of a create or update, first failure only: "Merchant name is required" (merchant,
// checked trimmed), "Amount must be greater than $0" or an amount above the money ceiling
// (amount_cents), "Day of month must be between 1 and 31" (day_of_month).
Result<void> validate_template(std::string_view merchant, std::int64_t amount_cents, std::int32_t day_of_month);
// Validates, stores the trimmed merchant (active, stamped now) and answers the new row. The
// category is not looked up: an unknown id fails on the foreign key, a soft-deleted one is kept.
Result<RecurringExpenseTemplate> insert_template(Connection& conn, std::string_view merchant,
                                                 std::int64_t amount_cents, std::int64_t budget_category_id,
                                                 std::int32_t day_of_month);
// Validates, replaces every field but created_at, stamps updated_at. No such template: the
// database error "Recurring template not found".
Result<RecurringExpenseTemplate> update_template(Connection& conn, std::int64_t id, std::string_view merchant,
                                                 std::int64_t amount_cents, std::int64_t budget_category_id,
                                                 std::int32_t day_of_month, bool is_active);
// Expenses made from it stay. No such template: the database error "Recurring template not found".
Result<void> delete_template(Connection& conn, std::int64_t id);

// ---------------------------------------------------------------- the calendar

// The UTC date at the start of created_at (before the first "T" or blank), strictly YYYY-MM-DD.
// Anything else: the database error "Invalid template created_at date: {}".
Result<std::chrono::year_month_day> parse_template_start_date(std::string_view created_at);
// The occurrence of `day_of_month` in a month: that day, or the month's last day when shorter.
std::chrono::year_month_day occurrence_date(std::int32_t year, std::uint32_t month, std::int32_t day_of_month);
// YYYY-MM-DD, the year with at least four digits.
std::string date_text(std::chrono::year_month_day day);

// ---------------------------------------------------------------- applying

// The template's occurrence in the month, stored through the expense writer with source
// "recurring" and no account; nothing when it already exists. `year` 0..9999, `month` 1..12.
Result<std::optional<Expense>> try_apply_template_for_month(Connection& conn, const RecurringExpenseTemplate& t,
                                                            std::int32_t year, std::uint32_t month);

// What one template's failure in a catch-up looked like; the catch-up logs it and goes on.
struct SkippedTemplate {
    std::int64_t template_id = 0;
    AppError error;
};

struct CatchUp {
    std::vector<Expense> created;  // by template (merchant order), then month; each audited
    std::vector<SkippedTemplate> skipped;
};

// Every active template's missing occurrences from its start date up to `today` (the local
// date). A template whose start date cannot be read, or whose occurrence fails (a soft-deleted
// category), is skipped from there on, logged at ERROR, and the others go on. Every created
// expense gets its "expense"/"create" audit row. Only a failure to read the templates fails.
Result<CatchUp> apply_due_recurring_expenses(Connection& conn, std::chrono::year_month_day today);

// Every active template's occurrence in one month, whatever the template's start date. The
// first failure ends the run, after the expenses already made are audited. `year` outside
// 0..9999 and `month` outside 1..12 are validation errors on those fields (date::check_year,
// date::check_month).
Result<std::vector<Expense>> apply_recurring_for_month(Connection& conn, std::int32_t year, std::uint32_t month);

// One "expense"/"create" audit row per expense, in order; failures are logged and skipped.
void audit_created_expenses(Connection& conn, std::span<const Expense> expenses);

}  // namespace tavio::db::recurring
