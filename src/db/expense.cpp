/*
 * Keeps expense rows and account balances in step. A write checks its input first, then opens a
 * transaction in which it checks the category and account, changes the row and moves the balance,
 * so an error at any step undoes the earlier ones. Update and delete first load the stored
 * expense, since its old account and amount decide what is credited back. Reads share one column
 * order and one mapper, while the search builds its SQL from the filters given and maps its own
 * shorter rows.
 */
#include "db/expense.hpp"

#include <algorithm>
#include <variant>

#include <fmt/format.h>

#include "base/date.hpp"
#include "base/stored_values.hpp"
#include "base/text.hpp"

namespace tavio::db::expense {

namespace {

// This query, kSelectLatest and kSelectMonth list the same columns in the same order because
// row_to_expense reads all three by index; change them together.
constexpr std::string_view kSelectById =
    "SELECT id, merchant, amount_cents, budget_category_id, account_id, date, source, created_at\n"
    "         FROM expenses\n"
    "         WHERE id = ?1";
constexpr std::string_view kSelectLatest =
    "SELECT id, merchant, amount_cents, budget_category_id, account_id, date, source, created_at\n"
    "         FROM expenses\n"
    "         ORDER BY date DESC, id DESC\n"
    "         LIMIT 1";
constexpr std::string_view kSelectMonth =
    "SELECT id, merchant, amount_cents, budget_category_id, account_id, date, source, created_at\n"
    "         FROM expenses\n"
    "         WHERE date >= ?1 AND date <= ?2\n"
    "         ORDER BY date DESC, created_at DESC";
// EXISTS answers exactly one row, 0 or 1, even for an unknown id, so query_value has a row to read
// and a missing category comes out as false rather than as an error.
constexpr std::string_view kActiveCategory =
    "SELECT EXISTS(SELECT 1 FROM budget_categories WHERE id = ?1 AND deleted_at IS NULL)";
constexpr std::string_view kAccountExists = "SELECT EXISTS(SELECT 1 FROM accounts WHERE id = ?1)";
constexpr std::string_view kInsert =
    "INSERT INTO expenses (merchant, amount_cents, budget_category_id, account_id, date, source)\n"
    "         VALUES (?1, ?2, ?3, ?4, ?5, ?6)";
constexpr std::string_view kUpdate =
    "UPDATE expenses\n"
    "         SET merchant = ?1, amount_cents = ?2, budget_category_id = ?3, account_id = ?4, date = ?5\n"
    "         WHERE id = ?6";
constexpr std::string_view kDelete = "DELETE FROM expenses WHERE id = ?1";

Result<Expense> row_to_expense(const Row& r) {
    Expense e;
    e.id = TRY(r.get<std::int64_t>(0));
    e.merchant = TRY(r.get<std::string>(1));
    e.amount_cents = TRY(r.get<std::int64_t>(2));
    e.budget_category_id = TRY(r.get<std::int64_t>(3));
    e.account_id = TRY(r.get<std::optional<std::int64_t>>(4));
    e.date = TRY(r.get<std::string>(5));
    e.source = TRY(r.get<std::string>(6));
    e.created_at = TRY(r.get<std::string>(7));
    return e;
}

// An empty date gets its own message before check_stored looks at the text.
Result<void> check_date(const CreateExpenseInput& input) {
    if (input.date.empty()) return fail(AppError::validation("Date is required", "date"));
    return date::check_stored(input.date, "date");
}

// An unknown category and a soft-deleted one give the same error. As update_expense calls this
// too, an expense whose category was deleted can be edited only by moving it to an active one.
Result<void> check_active_category(Connection& conn, std::int64_t category_id) {
    if (!TRY(conn.query_value<bool>(kActiveCategory, category_id)))
        return fail(AppError::validation("Budget category not found", "budget_category_id"));
    return {};
}

AppError expense_not_found() { return AppError::database("Expense not found"); }

}  // namespace

Result<void> validate_expense_fields(const CreateExpenseInput& input) {
    if (text::trim_white_space(input.merchant).empty())
        return fail(AppError::validation("Merchant name is required", "merchant"));
    // The check runs on the trimmed text because that is what the writes store; white space around
    // the name is not held against it.
    TRY_VOID(text::check_line(text::trim_white_space(input.merchant), "merchant"));
    if (input.amount_cents <= 0) return fail(AppError::validation("Amount must be greater than 0", "amount_cents"));
    return money::check_limit(input.amount_cents, "amount_cents", "Amount must be at most $999,999,999,999.99");
}

Result<void> validate_account_id(Connection& conn, std::optional<std::int64_t> account_id) {
    // An expense without an account is allowed: nothing is looked up and no balance moves.
    if (!account_id) return {};
    if (!TRY(conn.query_value<bool>(kAccountExists, *account_id)))
        return fail(AppError::validation("Account not found", "account_id"));
    return {};
}

Result<ExpenseWrite> insert_expense_with_source_with_balance_changes(Connection& conn, const CreateExpenseInput& input,
                                                                     std::string_view source) {
    // These checks need no database, so bad input is refused before a transaction is opened.
    TRY_VOID(validate_expense_fields(input));
    TRY_VOID(check_date(input));
    return in_transaction(conn, [&](Connection& c) -> Result<ExpenseWrite> {
        TRY_VOID(check_active_category(c, input.budget_category_id));
        TRY_VOID(validate_account_id(c, input.account_id));
        TRY(c.execute(kInsert, text::trim_white_space(input.merchant), input.amount_cents, input.budget_category_id,
                      input.account_id, input.date, source));
        // Taken before the balance move, since any later insert on the connection would change
        // what last_insert_rowid answers.
        const std::int64_t id = c.last_insert_rowid();
        ExpenseWrite out;
        // The false flag debits the account and true credits it: an expense of 2500 cents lowers
        // the balance by 2500 here, and delete_expense passes true with the same amount to restore
        // it.
        if (input.account_id)
            out.moves.push_back(TRY(account::adjust_account_balance(c, *input.account_id, false, input.amount_cents)));
        // Read back rather than copied from the input, so the record carries the trimmed merchant
        // and the created_at that the INSERT does not set.
        out.record = TRY(get_expense_by_id(c, id));
        return out;
    });
}

Result<Expense> insert_expense(Connection& conn, const CreateExpenseInput& input) {
    auto written = TRY(insert_expense_with_source_with_balance_changes(conn, input, "manual"));
    return std::move(written.record);
}

Result<ExpenseWrite> update_expense(Connection& conn, std::int64_t id, const CreateExpenseInput& input) {
    TRY_VOID(validate_expense_fields(input));
    TRY_VOID(check_date(input));
    return in_transaction(conn, [&](Connection& c) -> Result<ExpenseWrite> {
        // Must come before the UPDATE, which overwrites the account and amount needed for the
        // credit. An unknown id ends here, before any balance is touched.
        const Expense old = TRY(get_expense_by_id(c, id));
        TRY_VOID(check_active_category(c, input.budget_category_id));
        TRY_VOID(validate_account_id(c, input.account_id));
        ExpenseWrite out;
        // The old amount is returned in full before the new one is taken. Changing 1000 to 1500
        // cents on one account credits 1000 and then debits 1500: a net fall of 500, reported as
        // two moves in that order.
        if (old.account_id)
            out.moves.push_back(TRY(account::adjust_account_balance(c, *old.account_id, true, old.amount_cents)));
        const auto changed = TRY(c.execute(kUpdate, text::trim_white_space(input.merchant), input.amount_cents,
                                           input.budget_category_id, input.account_id, input.date, id));
        // A backstop: the row was read in this same transaction, so zero changed rows is not
        // expected. Failing here also undoes the credit already made.
        if (changed == 0) return fail(expense_not_found());
        if (input.account_id)
            out.moves.push_back(TRY(account::adjust_account_balance(c, *input.account_id, false, input.amount_cents)));
        out.record = TRY(get_expense_by_id(c, id));
        return out;
    });
}

Result<std::vector<account::BalanceChange>> delete_expense(Connection& conn, std::int64_t id) {
    return in_transaction(conn, [&](Connection& c) -> Result<std::vector<account::BalanceChange>> {
        // The row is loaded first because its account and amount are gone once it is deleted.
        const Expense old = TRY(get_expense_by_id(c, id));
        std::vector<account::BalanceChange> changes;
        if (old.account_id)
            changes.push_back(TRY(account::adjust_account_balance(c, *old.account_id, true, old.amount_cents)));
        if (TRY(c.execute(kDelete, id)) == 0) return fail(expense_not_found());
        return changes;
    });
}

Result<Expense> get_expense_by_id(Connection& conn, std::int64_t id) {
    auto st = TRY(conn.prepare(kSelectById));
    st.bind(1, id);
    return st.one(row_to_expense);
}

Result<std::optional<Expense>> get_latest_expense(Connection& conn) {
    auto st = TRY(conn.prepare(kSelectLatest));
    // An empty table is a normal answer here, hence optional, where get_expense_by_id treats a
    // missing row as an error.
    return st.optional(row_to_expense);
}

Result<std::vector<Expense>> get_expenses_by_month(Connection& conn, std::int32_t year, std::uint32_t month) {
    TRY_VOID(date::check_year(year));
    TRY_VOID(date::check_month(month));
    const auto range = date::month_range(year, month);
    auto st = TRY(conn.prepare(kSelectMonth));
    st.bind(1, range.first_day).bind(2, range.last_day);
    return st.all(row_to_expense);
}

// ---------------------------------------------------------------- search

std::string like_contains_pattern(std::string_view text) {
    std::string out = "%";
    out.reserve(text.size() + 2);
    for (const char ch : text) {
        // Escapes the two LIKE wildcards and the escape character itself, so 50%_a becomes
        // %50\%\_a% and matches only that literal text. An empty text gives %%, which matches
        // every name.
        if (ch == '\\' || ch == '%' || ch == '_') out += '\\';
        out += ch;
    }
    out += '%';
    return out;
}

std::int64_t effective_search_limit(std::optional<std::int64_t> limit) {
    // Zero and negative limits become 1 and 500 becomes 100. The lower bound matters because
    // SQLite reads a negative LIMIT as no limit.
    return limit ? std::clamp<std::int64_t>(*limit, 1, 100) : 50;
}

Result<std::vector<ExpenseSearchResult>> search_expenses(Connection& conn, const ExpenseSearchFilters& filters) {
    // WHERE 1=1 lets every optional condition begin with AND, whichever filter comes first.
    std::string sql =
        "SELECT e.id, e.merchant, e.amount_cents, bc.name, e.date, e.source\n"
        "         FROM expenses e\n"
        "         CROSS JOIN budget_categories bc ON e.budget_category_id = bc.id\n"
        "         WHERE 1=1";
    // The expenses stay the outer loop (CROSS JOIN, an inner join in SQLite's words that fixes the
    // order): newest first along the date index, stopping at the limit, instead of fetching every
    // expense of every category row by row. Only fixed texts join the SQL; every outside value is
    // bound, in the order of the conditions.
    using Value = std::variant<std::string, std::int64_t>;
    std::vector<Value> values;
    // The value is pushed before the text is formatted, so the new size is its parameter number:
    // with only date_to and merchant set, they become ?1 and ?2. Each condition must hold exactly
    // one {} placeholder and no other braces.
    const auto add = [&](std::string_view condition, Value v) {
        values.push_back(std::move(v));
        sql += fmt::format(fmt::runtime(condition), values.size());
    };
    if (filters.date_from) add(" AND e.date >= ?{}", *filters.date_from);
    if (filters.date_to) add(" AND e.date <= ?{}", *filters.date_to);
    if (filters.merchant) add(" AND e.merchant LIKE ?{} ESCAPE '\\'", like_contains_pattern(*filters.merchant));
    if (filters.budget_category_id) add(" AND e.budget_category_id = ?{}", *filters.budget_category_id);
    if (filters.category_name) add(" AND bc.name LIKE ?{} ESCAPE '\\'", like_contains_pattern(*filters.category_name));
    sql += " ORDER BY ";
    // An absent sort compares unequal to the text and so falls to newest first, as does any
    // unknown value.
    sql += filters.sort == "date_asc" ? "e.date ASC, e.created_at ASC" : "e.date DESC, e.created_at DESC";
    sql += fmt::format(" LIMIT {}", effective_search_limit(filters.limit));

    auto st = TRY(conn.prepare(sql));
    // SQLite counts parameters from 1, so values[0] goes to ?1. The visit passes each value on as
    // its real type, keeping the category id a number and the rest text.
    for (std::size_t i = 0; i < values.size(); ++i)
        std::visit([&](const auto& v) { st.bind(static_cast<int>(i + 1), v); }, values[i]);
    // row_to_expense does not fit here: this SELECT has six columns, with the category's name at
    // index 3 in place of its id.
    return st.all([](const Row& r) -> Result<ExpenseSearchResult> {
        ExpenseSearchResult s;
        s.id = TRY(r.get<std::int64_t>(0));
        s.merchant = TRY(r.get<std::string>(1));
        s.amount_cents = TRY(r.get<std::int64_t>(2));
        s.category_name = TRY(r.get<std::string>(3));
        s.date = TRY(r.get<std::string>(4));
        s.source = TRY(r.get<std::string>(5));
        return s;
    });
}

}  // namespace tavio::db::expense
