/*
 * Stores income sources and their dated entries, and keeps linked account balances in step with
 * those entries. Entry writes check amount and date first, then open a transaction in which the
 * row and its balance moves succeed or fail together. The month column is derived from the date on
 * each write and is not taken from the input. Inserts and updates read the row back before
 * answering, through the same query and mapper as the lookups. The entry reads share one SELECT
 * and one ordering, so their columns and the mapper's indexes must change together.
 */
#include "db/income.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "base/date.hpp"
#include "base/stored_values.hpp"
#include "base/text.hpp"

namespace tavio::db::income {

namespace {

// row_to_source reads these columns by position, so a column added or moved here needs the same
// change there.
constexpr std::string_view kSelectSource =
    "SELECT id, name, income_type, created_at, updated_at FROM income_sources WHERE id = ?1";

// The latest month of a source is the greatest `month` among its entries; its figure is that
// month's sum.
constexpr std::string_view kSelectSourcesWithLastEntry =
    "SELECT s.id, s.name, s.income_type, s.created_at, s.updated_at, latest.total_cents, latest.month "
    "FROM income_sources s "
    "LEFT JOIN ("
    "SELECT source_id, month, SUM(amount_cents) AS total_cents FROM income_entries "
    "GROUP BY source_id, month "
    "HAVING month = (SELECT MAX(e2.month) FROM income_entries e2 WHERE e2.source_id = income_entries.source_id)"
    ") latest ON latest.source_id = s.id "
    "ORDER BY s.name";

// Ends without a WHERE so that each reader can append its own filter. The source's name and type
// come from the join, so renaming a source changes what its older entries show.
constexpr std::string_view kSelectEntry =
    "SELECT e.id, e.source_id, s.name, s.income_type, e.amount_cents, e.date, e.month, e.account_id, "
    "e.created_at, e.updated_at FROM income_entries e JOIN income_sources s ON s.id = e.source_id";

// The leading space matters because this is glued directly onto the text before it. The id breaks
// ties: of two entries with the same date, the one with the higher id comes first.
constexpr std::string_view kNewest = " ORDER BY e.date DESC, e.id DESC";

// Each TRY leaves at the first column that cannot be read, so a half-filled source is never
// answered.
Result<IncomeSource> row_to_source(const Row& r) {
    IncomeSource s;
    s.id = TRY(r.get<std::int64_t>(0));
    s.name = TRY(r.get<std::string>(1));
    s.income_type = TRY(r.get<std::string>(2));
    s.created_at = TRY(r.get<std::string>(3));
    s.updated_at = TRY(r.get<std::string>(4));
    return s;
}

// The last two columns come from a LEFT JOIN and are NULL for a source without entries, hence the
// optionals. Reading them as plain values would make one unused source fail the whole list.
Result<IncomeSourceWithLastEntry> row_to_source_with_last_entry(const Row& r) {
    IncomeSourceWithLastEntry s;
    s.id = TRY(r.get<std::int64_t>(0));
    s.name = TRY(r.get<std::string>(1));
    s.income_type = TRY(r.get<std::string>(2));
    s.created_at = TRY(r.get<std::string>(3));
    s.updated_at = TRY(r.get<std::string>(4));
    s.last_amount_cents = TRY(r.get<std::optional<std::int64_t>>(5));
    s.last_month = TRY(r.get<std::optional<std::string>>(6));
    return s;
}

// The indexes follow the column order of kSelectEntry. Only the account may be NULL, which means
// the entry is not linked to any account.
Result<IncomeEntry> row_to_entry(const Row& r) {
    IncomeEntry e;
    e.id = TRY(r.get<std::int64_t>(0));
    e.source_id = TRY(r.get<std::int64_t>(1));
    e.source_name = TRY(r.get<std::string>(2));
    e.income_type = TRY(r.get<std::string>(3));
    e.amount_cents = TRY(r.get<std::int64_t>(4));
    e.date = TRY(r.get<std::string>(5));
    e.month = TRY(r.get<std::string>(6));
    e.account_id = TRY(r.get<std::optional<std::int64_t>>(7));
    e.created_at = TRY(r.get<std::string>(8));
    e.updated_at = TRY(r.get<std::string>(9));
    return e;
}

// The name is checked before the type, so an input with both wrong reports only the name.
Result<void> validate_source(const CreateIncomeSourceInput& input) {
    if (text::trim_white_space(input.name).empty())
        return fail(AppError::validation("Income source name is required", "name"));
    TRY_VOID(text::check_line(text::trim_white_space(input.name), "name"));
    // The comparison is exact, without trimming or case folding: "Employment" and "employment "
    // are both refused.
    if (std::find(kIncomeTypes.begin(), kIncomeTypes.end(), input.income_type) == kIncomeTypes.end())
        return fail(AppError::validation(fmt::format("Invalid income type: {}", text::echo(input.income_type)), "income_type"));
    return {};
}

AppError source_not_found() { return AppError::database("Income source not found"); }

// The amount and date checks of every entry write; answers the entry's month.
Result<std::string> checked_entry_month(const CreateIncomeEntryInput& input) {
    TRY_VOID(validate_amount(input.amount_cents));
    // Tested ahead of the format check so that an empty date gets its own message.
    if (input.date.empty()) return fail(AppError::validation("Date is required", "date"));
    // Must stay ahead of the next line, which dereferences the parse result without testing it and
    // depends on this check having refused unreadable dates.
    TRY_VOID(date::check_stored(input.date, "date"));
    return date::month_text(*date::parse(input.date));
}

// The entries dated `first` to `last`, both included, compared as text.
Result<std::vector<IncomeEntry>> entries_between(Connection& conn, const std::string& first, const std::string& last) {
    // Comparing text gives calendar order because stored dates have the fixed-width form
    // YYYY-MM-DD.
    auto st = TRY(conn.prepare(std::string(kSelectEntry) + " WHERE e.date >= ?1 AND e.date <= ?2" + std::string(kNewest)));
    st.bind_all(first, last);
    return st.all(row_to_entry);
}

}  // namespace

// Zero is refused along with negative amounts, so 1 cent is the smallest amount accepted. The
// direction of a balance move is passed to adjust_account_balance as a separate flag, so an amount
// never needs a sign.
Result<void> validate_amount(std::int64_t amount_cents) {
    if (amount_cents <= 0) return fail(AppError::validation("Amount must be greater than $0", "amount_cents"));
    return money::check_limit(amount_cents, "amount_cents", "Amount is too large");
}

// ---------------------------------------------------------------- sources

Result<std::vector<IncomeSourceWithLastEntry>> get_all_income_sources(Connection& conn) {
    auto st = TRY(conn.prepare(kSelectSourcesWithLastEntry));
    return st.all(row_to_source_with_last_entry);
}

// Also serves as the read-back for inserts and updates of sources.
Result<IncomeSource> get_income_source_by_id(Connection& conn, std::int64_t id) {
    auto st = TRY(conn.prepare(kSelectSource));
    st.bind(1, id);
    return st.one(row_to_source);
}

Result<IncomeSource> insert_income_source(Connection& conn, const CreateIncomeSourceInput& input) {
    TRY_VOID(validate_source(input));
    TRY(conn.execute("INSERT INTO income_sources (name, income_type) VALUES (?1, ?2)",
                     text::trim_white_space(input.name), input.income_type));
    // The rowid belongs to the connection's latest insert, so it has to be read before anything
    // else inserts. Reading the row back supplies the id and timestamps that the INSERT does not
    // set.
    return get_income_source_by_id(conn, conn.last_insert_rowid());
}

Result<IncomeSource> update_income_source(Connection& conn, std::int64_t id, const CreateIncomeSourceInput& input) {
    TRY_VOID(validate_source(input));
    const auto changed = TRY(conn.execute(
        "UPDATE income_sources SET name = ?1, income_type = ?2, updated_at = datetime('now') WHERE id = ?3",
        text::trim_white_space(input.name), input.income_type, id));
    // SQLite counts a matched row even when the new values equal the old ones, so 0 means that the
    // id does not exist, not that nothing differed.
    if (changed == 0) return fail(source_not_found());
    return get_income_source_by_id(conn, id);
}

Result<void> delete_income_source(Connection& conn, std::int64_t id) {
    // The count covers only the source row itself, as SQLite leaves cascaded deletions out of it.
    // A source with 20 entries still gives 1.
    const auto changed = TRY(conn.execute("DELETE FROM income_sources WHERE id = ?1", id));
    if (changed == 0) return fail(source_not_found());
    return {};
}

// ---------------------------------------------------------------- entries

Result<void> validate_account_id(Connection& conn, std::optional<std::int64_t> account_id) {
    // No account is a valid choice and passes without a query.
    if (!account_id) return {};
    const bool exists = TRY(conn.query_value<bool>("SELECT EXISTS(SELECT 1 FROM accounts WHERE id = ?1)", *account_id));
    if (!exists) return fail(AppError::validation("Account not found", "account_id"));
    return {};
}

Result<IncomeEntry> get_income_entry_by_id(Connection& conn, std::int64_t id) {
    auto st = TRY(conn.prepare(std::string(kSelectEntry) + " WHERE e.id = ?1"));
    st.bind(1, id);
    return st.one(row_to_entry);
}

Result<EntryWrite> insert_income_entry_from_template(Connection& conn, const CreateIncomeEntryInput& input,
                                                     std::optional<std::int64_t> template_id) {
    const std::string month = TRY(checked_entry_month(input));
    // The result is examined without TRY, so a failed read and an absent source lead to the same
    // "Income source not found" error.
    auto source = conn.query_optional_value<std::int64_t>("SELECT id FROM income_sources WHERE id = ?1", input.source_id);
    if (!source || !*source) return fail(source_not_found());

    return in_transaction(conn, [&](Connection& c) -> Result<EntryWrite> {
        // Checked inside the transaction, so the account that was found is the one the insert and
        // the credit then use.
        TRY_VOID(validate_account_id(c, input.account_id));
        TRY(c.execute("INSERT INTO income_entries (source_id, amount_cents, date, month, account_id, "
                      "recurring_income_template_id) VALUES (?1, ?2, ?3, ?4, ?5, ?6)",
                      input.source_id, input.amount_cents, input.date, month, input.account_id, template_id));
        // Taken straight after the insert, before the balance adjustment runs statements of its
        // own on the same connection.
        const std::int64_t id = c.last_insert_rowid();
        EntryWrite out;
        if (input.account_id) {
            // The flag `true` adds the amount to the account; updates and deletions pass `false`
            // to take it back. An entry without an account leaves `moves` empty.
            out.moves.push_back(TRY(account::adjust_account_balance(c, *input.account_id, true, input.amount_cents)));
        }
        out.record = TRY(get_income_entry_by_id(c, id));
        return out;
    });
}

Result<EntryWrite> update_income_entry(Connection& conn, std::int64_t id, const CreateIncomeEntryInput& input) {
    const std::string month = TRY(checked_entry_month(input));

    return in_transaction(conn, [&](Connection& c) -> Result<EntryWrite> {
        // The old account and amount must be read before the UPDATE overwrites them, since undoing
        // the earlier credit depends on both.
        const IncomeEntry current = TRY(get_income_entry_by_id(c, id));
        TRY_VOID(validate_account_id(c, input.account_id));
        EntryWrite out;
        // The old credit is undone in full and the new one applied in full, even when the account
        // stays the same. Changing 5000 to 7000 on one account records -5000 and then +7000, a net
        // +2000; moving the entry to another account debits the first by 5000 and credits the
        // second by 7000. Linking or unlinking an account makes just one of the two moves.
        if (current.account_id) {
            out.moves.push_back(
                TRY(account::adjust_account_balance(c, *current.account_id, false, current.amount_cents)));
        }
        const auto changed = TRY(c.execute(
            "UPDATE income_entries SET source_id = ?1, amount_cents = ?2, date = ?3, month = ?4, account_id = ?5, "
            "updated_at = datetime('now') WHERE id = ?6",
            input.source_id, input.amount_cents, input.date, month, input.account_id, id));
        // Leaving with an error here ends the transaction as failed, so the debit made above does
        // not remain.
        if (changed == 0) return fail(AppError::database("Income entry not found"));
        if (input.account_id) {
            out.moves.push_back(TRY(account::adjust_account_balance(c, *input.account_id, true, input.amount_cents)));
        }
        out.record = TRY(get_income_entry_by_id(c, id));
        return out;
    });
}

Result<std::vector<account::BalanceChange>> delete_income_entry(Connection& conn, std::int64_t id) {
    return in_transaction(conn, [&](Connection& c) -> Result<std::vector<account::BalanceChange>> {
        // Read first because the account and amount needed for the debit are gone once the row is
        // deleted. A missing entry already fails here, before any balance is touched.
        const IncomeEntry current = TRY(get_income_entry_by_id(c, id));
        std::vector<account::BalanceChange> changes;
        if (current.account_id) {
            changes.push_back(TRY(account::adjust_account_balance(c, *current.account_id, false, current.amount_cents)));
        }
        const auto changed = TRY(c.execute("DELETE FROM income_entries WHERE id = ?1", id));
        if (changed == 0) return fail(AppError::database("Income entry not found"));
        return changes;
    });
}

Result<std::vector<IncomeEntry>> get_income_entries(Connection& conn, std::optional<std::int64_t> source_id) {
    // Without a source id the WHERE clause is left out altogether, so there is no parameter to
    // bind.
    if (!source_id) {
        auto st = TRY(conn.prepare(std::string(kSelectEntry) + std::string(kNewest)));
        return st.all(row_to_entry);
    }
    auto st = TRY(conn.prepare(std::string(kSelectEntry) + " WHERE e.source_id = ?1" + std::string(kNewest)));
    st.bind(1, *source_id);
    return st.all(row_to_entry);
}

Result<std::vector<IncomeEntry>> get_income_entries_by_month(Connection& conn, std::int32_t year, std::uint32_t month) {
    TRY_VOID(date::check_year(year));
    TRY_VOID(date::check_month(month));
    // The year and month checks come first so that the range is built only from values already
    // accepted. The filter uses the entry's date, not its stored month column.
    const auto range = date::month_range(year, month);
    return entries_between(conn, range.first_day, range.last_day);
}

Result<IncomeTotal> get_income_total(Connection& conn, std::int32_t year, std::uint32_t month) {
    TRY_VOID(date::check_year(year));
    TRY_VOID(date::check_month(month));
    // Built from the same range as the month's entry list, so the total covers exactly the entries
    // that list answers.
    const auto range = date::month_range(year, month);
    // SQLite's SUM refuses to overflow ("integer overflow") rather than wrap.
    const auto total = TRY(conn.query_value<std::int64_t>(
        "SELECT COALESCE(SUM(amount_cents), 0) FROM income_entries WHERE date >= ?1 AND date <= ?2", range.first_day,
        range.last_day));
    // Zero padding keeps the text in the stored month format: year 7 and month 3 give "0007-03".
    return IncomeTotal{total, fmt::format("{:04}-{:02}", year, month)};
}

Result<std::vector<IncomeSourceYearTotal>> get_income_source_year_totals(Connection& conn, std::int32_t year) {
    TRY_VOID(date::check_year(year));
    // The year runs from the first day of January to the last day of December, both included, so
    // one range query replaces twelve monthly ones.
    const std::string from = date::month_range(year, 1).first_day;
    const std::string to = date::month_range(year, 12).last_day;
    // A group exists only where there is at least one entry, so a source without entries in the
    // year has no row, and SUM needs no COALESCE as it does in the month total.
    auto st = TRY(conn.prepare(
        "SELECT source_id, SUM(amount_cents) FROM income_entries WHERE date >= ?1 AND date <= ?2 GROUP BY source_id"));
    st.bind_all(from, to);
    // The query does not select the year; the captured argument is copied into each row instead.
    return st.all([year](const Row& r) -> Result<IncomeSourceYearTotal> {
        return IncomeSourceYearTotal{TRY(r.get<std::int64_t>(0)), year, TRY(r.get<std::int64_t>(1))};
    });
}

}  // namespace tavio::db::income
