/*
 * Keeps monthly income templates and fills in the entries they owe up to a given day. Inserts and
 * updates check their input first and answer with the row read back through the joined select that
 * the other reads use. The catch-up loads the active templates once; apply_template then walks
 * each one month by month, asks occurrence_already_applied whether the month is covered and
 * otherwise hands the entry to the income writer. The templates of a run append to one shared
 * result, so what was written before a failure is still answered.
 */
#include "db/recurring_income.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "base/clock.hpp"
#include "base/date.hpp"
#include "db/income.hpp"
#include "db/recurring.hpp"
#include "base/log.hpp"

TAVIO_LOG_TARGET("tavio_lib::db::recurring_income");

namespace tavio::db::recurring_income {

namespace {

// The inner join leaves out a template whose source row does not exist. The text ends without a
// blank, so each tail added to it must begin with one, and row_to_template relies on this column
// order.
constexpr std::string_view kSelect =
    "SELECT t.id, t.source_id, s.name, s.income_type, t.amount_cents, t.day_of_month, t.account_id, t.is_active, "
    "t.created_at, t.updated_at FROM recurring_income_templates t JOIN income_sources s ON s.id = t.source_id";

Result<RecurringIncomeTemplate> row_to_template(const Row& r) {
    RecurringIncomeTemplate t;
    t.id = TRY(r.get<std::int64_t>(0));
    t.source_id = TRY(r.get<std::int64_t>(1));
    t.source_name = TRY(r.get<std::string>(2));
    t.income_type = TRY(r.get<std::string>(3));
    t.amount_cents = TRY(r.get<std::int64_t>(4));
    t.day_of_month = TRY(r.get<int>(5));
    t.account_id = TRY(r.get<std::optional<std::int64_t>>(6));
    t.is_active = TRY(r.get<bool>(7));
    t.created_at = TRY(r.get<std::string>(8));
    t.updated_at = TRY(r.get<std::string>(9));
    return t;
}

Result<std::vector<RecurringIncomeTemplate>> select_all(Connection& conn, std::string_view tail) {
    auto st = TRY(conn.prepare(std::string(kSelect) + std::string(tail)));
    return st.all(row_to_template);
}

// The amount and day checks need no database and go first; the source and account checks take the
// connection.
Result<void> validate(Connection& conn, const TemplateInput& input) {
    TRY_VOID(income::validate_amount(input.amount_cents));
    TRY_VOID(validate_day_of_month(input.day_of_month));
    TRY_VOID(validate_source_id(conn, input.source_id));
    return income::validate_account_id(conn, input.account_id);
}

AppError not_found() { return AppError::database("Recurring income template not found"); }

// The due occurrences of one template, oldest first; stops at its first failure.
Result<void> apply_template(Connection& conn, const RecurringIncomeTemplate& t, date::Date today,
                            AppliedRecurringIncome& out) {
    const date::Date start = TRY(recurring::parse_template_start_date(t.created_at));
    const date::YearMonth last = today.year() / today.month();
    // Steps by year and month without a day, so a start date on the 31st skips no shorter month,
    // and December carries into January of the next year.
    for (date::YearMonth ym = start.year() / start.month(); ym <= last; ym += std::chrono::months{1}) {
        // Tested before the cast below, which would turn a negative day into a huge unsigned
        // number.
        if (t.day_of_month < 1) {
            return fail(AppError::database(fmt::format("Invalid recurring income date: {}-{}-{}",
                                                       static_cast<int>(ym.year()), static_cast<unsigned>(ym.month()),
                                                       t.day_of_month)));
        }
        const date::Date day = date::clamped_day(ym, static_cast<unsigned>(t.day_of_month));
        // The first and last months may be only partly due: created on 2024-03-20 with day 5, a
        // template gets its first entry on 2024-04-05.
        if (day < start || day > today) continue;
        const std::string day_text = date::text(day);
        const std::string month_text = date::month_text(ym);
        // A covered month is passed over and the walk goes on, so a gap between existing entries
        // is still filled.
        if (TRY(occurrence_already_applied(conn, t.id, month_text, t.source_id, day_text, t.amount_cents))) continue;
        auto written = TRY(income::insert_income_entry_from_template(
            conn, records::CreateIncomeEntryInput{t.source_id, t.amount_cents, day_text, t.account_id}, t.id));
        // Collected as soon as it is written, so a failure in a later month loses neither this
        // entry nor its balance changes.
        out.entries.push_back(std::move(written.record));
        out.changes.insert(out.changes.end(), written.moves.begin(), written.moves.end());
    }
    return {};
}

}  // namespace

Result<void> validate_day_of_month(std::int32_t day_of_month) {
    if (day_of_month < 1 || day_of_month > 31)
        return fail(AppError::validation("Day of month must be between 1 and 31", "day_of_month"));
    return {};
}

Result<void> validate_source_id(Connection& conn, std::int64_t source_id) {
    const bool exists =
        TRY(conn.query_value<bool>("SELECT EXISTS(SELECT 1 FROM income_sources WHERE id = ?1)", source_id));
    if (!exists) return fail(AppError::validation("Income source not found", "source_id"));
    return {};
}

Result<std::vector<RecurringIncomeTemplate>> get_all_templates(Connection& conn) {
    return select_all(conn, " ORDER BY s.name ASC, t.id ASC");
}

Result<RecurringIncomeTemplate> get_template_by_id(Connection& conn, std::int64_t id) {
    auto st = TRY(conn.prepare(std::string(kSelect) + " WHERE t.id = ?1"));
    st.bind(1, id);
    return st.one(row_to_template);
}

Result<RecurringIncomeTemplate> insert_template(Connection& conn, const TemplateInput& input) {
    TRY_VOID(validate(conn, input));
    TRY(conn.execute("INSERT INTO recurring_income_templates (source_id, amount_cents, day_of_month, account_id) "
                     "VALUES (?1, ?2, ?3, ?4)",
                     input.source_id, input.amount_cents, input.day_of_month, input.account_id));
    return get_template_by_id(conn, conn.last_insert_rowid());
}

Result<RecurringIncomeTemplate> update_template(Connection& conn, std::int64_t id, const TemplateInput& input,
                                                bool is_active) {
    TRY_VOID(validate(conn, input));
    const auto changed = TRY(conn.execute(
        "UPDATE recurring_income_templates SET source_id = ?1, amount_cents = ?2, day_of_month = ?3, account_id = ?4, "
        "is_active = ?5, updated_at = datetime('now') WHERE id = ?6",
        input.source_id, input.amount_cents, input.day_of_month, input.account_id, is_active, id));
    // The input has passed its checks by now, so zero rows can only mean that no template has this
    // id.
    if (changed == 0) return fail(not_found());
    return get_template_by_id(conn, id);
}

Result<void> delete_template(Connection& conn, std::int64_t id) {
    const auto changed = TRY(conn.execute("DELETE FROM recurring_income_templates WHERE id = ?1", id));
    if (changed == 0) return fail(not_found());
    return {};
}

// ---------------------------------------------------------------- catch-up

Result<bool> occurrence_already_applied(Connection& conn, std::int64_t template_id, std::string_view month,
                                        std::int64_t source_id, std::string_view date, std::int64_t amount_cents) {
    // The first half keeps an edited template from paying twice: with May's entry on the 10th,
    // moving the day to the 20th adds no second May entry. The second half catches entries without
    // that link, such as one typed by hand with the same source, date and amount.
    const auto n = TRY(conn.query_value<std::int64_t>(
        "SELECT COUNT(*) FROM income_entries WHERE (recurring_income_template_id = ?1 AND month = ?2) "
        "OR (source_id = ?3 AND date = ?4 AND amount_cents = ?5)",
        template_id, month, source_id, date, amount_cents));
    return n > 0;
}

Result<AppliedRecurringIncome> apply_due_recurring_income_as_of(Connection& conn, date::Date today) {
    // The whole list is read before the first entry is written. The id breaks ties between
    // templates of one source, which keeps the order of creation fixed.
    const auto templates = TRY(select_all(conn, " WHERE t.is_active = 1 ORDER BY s.name ASC, t.id ASC"));
    AppliedRecurringIncome out;
    for (const RecurringIncomeTemplate& t : templates) {
        auto applied = apply_template(conn, t, today, out);
        if (!applied) LOG_ERROR("Skipping recurring income template {}: {}", t.id, applied.error().diagnostic());
    }
    return out;
}

Result<AppliedRecurringIncome> apply_due_recurring_income(Connection& conn) {
    // The start date is a UTC date but today is local, so they can differ by a day. A template
    // created at 02:00 UTC on 1 May, while it is still 30 April locally, starts after today and
    // makes nothing yet.
    return apply_due_recurring_income_as_of(conn, date::local_today(conn.clock()));
}

}  // namespace tavio::db::recurring_income
