/*
 * Stores monthly expense templates and turns them into expenses, either as a catch-up to a given
 * day or for one chosen month. Both paths load the active templates and call
 * try_apply_template_for_month, which places the occurrence with occurrence_date and looks for a
 * matching expense before it writes one. A run can therefore be repeated without doubling its
 * expenses. New expenses are collected as they are written and audited together when the run ends,
 * also when it ends early on a failed template.
 */
#include "db/recurring.hpp"

#include <charconv>

#include <fmt/format.h>

#include "base/date.hpp"
#include "db/audit.hpp"
#include "db/expense.hpp"
#include "db/money_write.hpp"
#include "base/log.hpp"
#include "base/money.hpp"
#include "base/stored_values.hpp"
#include "base/text.hpp"

TAVIO_LOG_TARGET("tavio_lib::db::recurring");

namespace tavio::db::recurring {

namespace {

using namespace std::chrono;

// The three selects list the same eight columns in the same order, because row_to_template reads
// them by position; a column added or moved here must change there too.
constexpr std::string_view kSelectById =
    "SELECT id, merchant, amount_cents, budget_category_id, day_of_month, is_active, created_at, updated_at\n"
    "         FROM recurring_expense_templates\n"
    "         WHERE id = ?1";
constexpr std::string_view kSelectActive =
    "SELECT id, merchant, amount_cents, budget_category_id, day_of_month, is_active, created_at, updated_at\n"
    "         FROM recurring_expense_templates\n"
    "         WHERE is_active = 1\n"
    "         ORDER BY merchant ASC";
constexpr std::string_view kSelectAll =
    "SELECT id, merchant, amount_cents, budget_category_id, day_of_month, is_active, created_at, updated_at\n"
    "         FROM recurring_expense_templates\n"
    "         ORDER BY merchant ASC";
// is_active, created_at and updated_at are left to the table's defaults. created_at matters later:
// the catch-up takes the template's start date from it.
constexpr std::string_view kInsert =
    "INSERT INTO recurring_expense_templates (merchant, amount_cents, budget_category_id, day_of_month)\n"
    "         VALUES (?1, ?2, ?3, ?4)";
constexpr std::string_view kUpdate =
    "UPDATE recurring_expense_templates\n"
    "         SET merchant = ?1, amount_cents = ?2, budget_category_id = ?3, day_of_month = ?4, is_active = ?5, "
    "updated_at = datetime('now')\n"
    "         WHERE id = ?6";
constexpr std::string_view kDelete = "DELETE FROM recurring_expense_templates WHERE id = ?1";
constexpr std::string_view kOccurrenceExists =
    "SELECT COUNT(*) FROM expenses\n"
    "         WHERE merchant = ?1 AND date = ?2 AND amount_cents = ?3";

Result<RecurringExpenseTemplate> row_to_template(const Row& r) {
    RecurringExpenseTemplate t;
    t.id = TRY(r.get<std::int64_t>(0));
    t.merchant = TRY(r.get<std::string>(1));
    t.amount_cents = TRY(r.get<std::int64_t>(2));
    t.budget_category_id = TRY(r.get<std::int64_t>(3));
    t.day_of_month = TRY(r.get<int>(4));
    t.is_active = TRY(r.get<std::int64_t>(5)) != 0;
    t.created_at = TRY(r.get<std::string>(6));
    t.updated_at = TRY(r.get<std::string>(7));
    return t;
}

AppError template_not_found() { return AppError::database("Recurring template not found"); }

// Compares whole months and ignores the day: against any day in December 2024, January 2025 is
// after it and December 2024 is not, so the catch-up loop still visits the current month.
bool month_after(int y, unsigned m, year_month_day day) {
    const int ty = static_cast<int>(day.year());
    const unsigned tm = static_cast<unsigned>(day.month());
    return y > ty || (y == ty && m > tm);
}

}  // namespace

// ---------------------------------------------------------------- templates

Result<RecurringExpenseTemplate> get_template_by_id(Connection& conn, std::int64_t id) {
    auto st = TRY(conn.prepare(kSelectById));
    st.bind(1, id);
    return st.one(row_to_template);
}

Result<std::vector<RecurringExpenseTemplate>> get_active_templates(Connection& conn) {
    auto st = TRY(conn.prepare(kSelectActive));
    return st.all(row_to_template);
}

Result<std::vector<RecurringExpenseTemplate>> get_all_templates(Connection& conn) {
    auto st = TRY(conn.prepare(kSelectAll));
    return st.all(row_to_template);
}

// The empty test and the line check look at the trimmed merchant because that is the text
// insert_template and update_template store. Both call this before they touch the table.
Result<void> validate_template(std::string_view merchant, std::int64_t amount_cents, std::int32_t day_of_month) {
    if (text::trim_white_space(merchant).empty())
        return fail(AppError::validation("Merchant name is required", "merchant"));
    TRY_VOID(text::check_line(text::trim_white_space(merchant), "merchant"));
    if (amount_cents <= 0) return fail(AppError::validation("Amount must be greater than $0", "amount_cents"));
    TRY_VOID(money::check_limit(amount_cents, "amount_cents", "Amount must be at most $999,999,999,999.99"));
    if (day_of_month < 1 || day_of_month > 31)
        return fail(AppError::validation("Day of month must be between 1 and 31", "day_of_month"));
    return {};
}

Result<RecurringExpenseTemplate> insert_template(Connection& conn, std::string_view merchant,
                                                 std::int64_t amount_cents, std::int64_t budget_category_id,
                                                 std::int32_t day_of_month) {
    TRY_VOID(validate_template(merchant, amount_cents, day_of_month));
    TRY(conn.execute(kInsert, text::trim_white_space(merchant), amount_cents, budget_category_id, day_of_month));
    // The rowid has to be read before another insert on this connection replaces it. Reading the
    // row back also picks up the values the table filled in.
    return get_template_by_id(conn, conn.last_insert_rowid());
}

Result<RecurringExpenseTemplate> update_template(Connection& conn, std::int64_t id, std::string_view merchant,
                                                 std::int64_t amount_cents, std::int64_t budget_category_id,
                                                 std::int32_t day_of_month, bool is_active) {
    TRY_VOID(validate_template(merchant, amount_cents, day_of_month));
    const auto changed = TRY(conn.execute(kUpdate, text::trim_white_space(merchant), amount_cents, budget_category_id,
                                          day_of_month, is_active, id));
    // SQLite counts a matched row as changed even when the new values equal the old ones, so zero
    // means the id is unknown, not that nothing differed.
    if (changed == 0) return fail(template_not_found());
    return get_template_by_id(conn, id);
}

Result<void> delete_template(Connection& conn, std::int64_t id) {
    if (TRY(conn.execute(kDelete, id)) == 0) return fail(template_not_found());
    return {};
}

// ---------------------------------------------------------------- the calendar

Result<year_month_day> parse_template_start_date(std::string_view created_at) {
    const auto day = date::parse(date::date_part(created_at));
    if (!day) {
        const std::string_view why = day.error() == date::kOutOfRange ? "no such calendar date" : "expected YYYY-MM-DD";
        return fail(AppError::database(fmt::format("Invalid template created_at date: {} in {}", why,
                                                   debug_quoted(created_at))));
    }
    return *day;
}

// Clamps the day from both sides: below 1 becomes 1, and past the month's end becomes its last
// day, so 31 gives 2024-02-29, 2023-02-28 and 2024-04-30. The month must already be 1 to 12, as
// nothing here tests it.
year_month_day occurrence_date(std::int32_t y, std::uint32_t m, std::int32_t day_of_month) {
    const year_month_day_last last{year{y}, month_day_last{month{m}}};
    const unsigned wanted = static_cast<unsigned>(std::max(day_of_month, 1));
    return year_month_day{year{y}, month{m}, std::min(day{wanted}, last.day())};
}

std::string date_text(year_month_day d) { return date::text(d); }

// ---------------------------------------------------------------- applying

Result<std::optional<Expense>> try_apply_template_for_month(Connection& conn, const RecurringExpenseTemplate& t,
                                                            std::int32_t year, std::uint32_t month) {
    // One text serves both the lookup and the new row, so the next run finds what this one wrote.
    // Two templates with equal merchant, amount and date share one expense: the second finds the
    // first one's row and makes nothing.
    const std::string date = date_text(occurrence_date(year, month, t.day_of_month));
    if (TRY(conn.query_value<std::int64_t>(kOccurrenceExists, t.merchant, date, t.amount_cents)) > 0)
        return std::optional<Expense>{};
    const records::CreateExpenseInput input{t.merchant, t.amount_cents, t.budget_category_id, std::nullopt, date};
    auto written = TRY(expense::insert_expense_with_source_with_balance_changes(conn, input, "recurring"));
    return std::optional<Expense>{std::move(written.record)};
}

Result<CatchUp> apply_due_recurring_expenses(Connection& conn, year_month_day today) {
    const auto templates = TRY(get_active_templates(conn));
    CatchUp out;
    for (const auto& t : templates) {
        const auto failed = [&](AppError e) {
            LOG_ERROR("Recurring template {} skipped: {}", t.id, e.to_string());
            out.skipped.push_back({t.id, std::move(e)});
        };
        const auto start = parse_template_start_date(t.created_at);
        if (!start) {
            failed(start.error());
            continue;
        }
        int y = static_cast<int>(start->year());
        unsigned m = static_cast<unsigned>(start->month());
        // The second half of the step reads the m just set: December gives 12 % 12 + 1 = 1 and the
        // year goes up, while November gives 12 and the year stays. The continue below runs this
        // step too, so a month that is not due does not stall the loop.
        for (; !month_after(y, m, today); m = m % 12 + 1, y += (m == 1)) {
            const auto due = occurrence_date(y, m, t.day_of_month);
            // Both ends count as due. A template created on 2024-01-20 with day 15 skips January
            // and starts on 2024-02-15; if today is 2024-03-10, the March occurrence waits for a
            // later run.
            if (sys_days{due} < sys_days{*start} || sys_days{due} > sys_days{today}) continue;
            auto made = try_apply_template_for_month(conn, t, y, m);
            if (!made) {
                failed(std::move(made).error());
                // Gives up only this template's remaining months. What it made before stays in
                // out.created, and the next run walks again from the start date and retries the
                // month that failed.
                break;
            }
            if (*made) out.created.push_back(std::move(**made));
        }
    }
    audit_created_expenses(conn, out.created);
    return out;
}

Result<std::vector<Expense>> apply_recurring_for_month(Connection& conn, std::int32_t year, std::uint32_t month) {
    // Checked before any template is read, because occurrence_date needs a real month. Neither the
    // start date nor today is consulted, so past and future months are accepted alike.
    TRY_VOID(date::check_year(year));
    TRY_VOID(date::check_month(month));
    const auto templates = TRY(get_active_templates(conn));
    std::vector<Expense> created;
    for (const auto& t : templates) {
        auto made = try_apply_template_for_month(conn, t, year, month);
        if (!made) {
            // What was committed before the failure is still recorded.
            audit_created_expenses(conn, created);
            return fail(std::move(made).error());
        }
        if (*made) created.push_back(std::move(**made));
    }
    audit_created_expenses(conn, created);
    return created;
}

void audit_created_expenses(Connection& conn, std::span<const Expense> expenses) {
    // A run that made nothing returns before a FollowUps is built.
    if (expenses.empty()) return;
    money_write::FollowUps after(conn);  // the rows of one run in one commit
    for (const auto& e : expenses) after.audit("expense", e.id, "create", std::nullopt, money_write::record_json(e));
}

}  // namespace tavio::db::recurring
