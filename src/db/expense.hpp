// The expense store: single expenses written with their account's balance move, the reads by id,
// latest and month, and the search.
//
// Every operation takes the open connection; the caller holds the database lock. A write moves the
// linked account's balance inside the same transaction as the expense row and answers the moves;
// nothing here writes an audit row or records a snapshot (the commands run the writes through
// db::money_write, which does both after the commit).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "db/account.hpp"
#include "db/money_write.hpp"
#include "db/sqlite.hpp"
#include "base/error.hpp"
#include "base/money.hpp"
#include "records/expense.hpp"

namespace tavio::db::expense {

using records::CreateExpenseInput;
using records::Expense;

// The largest amount accepted (the one money limit; statement import rows use it too).
inline constexpr std::int64_t kMaxAmountCents = money::kMaxCents;

// A write's stored expense and the balance moves it made, in order.
using ExpenseWrite = money_write::Written<Expense>;

// The field checks of an insert and an update, first failure only: "Merchant name is required"
// (merchant, checked trimmed), "Amount must be greater than 0" (amount_cents), an amount above
// money::kMaxCents (amount_cents). The date is the caller's business.
Result<void> validate_expense_fields(const CreateExpenseInput& input);

// "Account not found" on account_id when an id is given and no account has it.
Result<void> validate_account_id(Connection& conn, std::optional<std::int64_t> account_id);

// The one writer of new single expenses. Checks the fields, then an empty date ("Date is
// required", date); in one transaction: the category must be active ("Budget category not found"
// on budget_category_id), the account must exist, the row is stored with the trimmed merchant and
// the date as received, and the account (if any) is debited by the amount.
Result<ExpenseWrite> insert_expense_with_source_with_balance_changes(Connection& conn, const CreateExpenseInput& input,
                                                                     std::string_view source);
// The same with source "manual", the balance moves dropped.
Result<Expense> insert_expense(Connection& conn, const CreateExpenseInput& input);

// Replaces merchant, amount, category, account and date (source and created_at stay). An empty
// date is refused as on insert. In one transaction: unknown id "Query returned no rows"; the new
// category must be active; the old account (if any) is credited the old amount, then the new
// account (if any) debited the new amount, also when both are the same.
Result<ExpenseWrite> update_expense(Connection& conn, std::int64_t id, const CreateExpenseInput& input);

// Removes the expense and credits its account back. Unknown id: "Query returned no rows".
Result<std::vector<account::BalanceChange>> delete_expense(Connection& conn, std::int64_t id);

// No such expense: "Query returned no rows".
Result<Expense> get_expense_by_id(Connection& conn, std::int64_t id);
// The greatest date, then the greatest id; none on an empty table.
Result<std::optional<Expense>> get_latest_expense(Connection& conn);
// Dates from the first to the last day of the month (text, both included); newest date first,
// then latest created_at. A year outside 0..9999 is "Year must be between 0 and 9999" (year), a
// month outside 1..12 "Month must be between 1 and 12" (month).
Result<std::vector<Expense>> get_expenses_by_month(Connection& conn, std::int32_t year, std::uint32_t month);

// ---------------------------------------------------------------- search

struct ExpenseSearchFilters {
    std::optional<std::string> date_from;  // date >= it, as text
    std::optional<std::string> date_to;    // date <= it, as text
    std::optional<std::string> merchant;   // merchant contains it (ASCII letters in any case)
    std::optional<std::int64_t> budget_category_id;
    std::optional<std::string> category_name;  // the category's name contains it
    std::optional<std::int64_t> limit;         // 50 when absent, else clamped to 1..100
    std::optional<std::string> sort;           // exactly "date_asc": oldest first; else newest first
};

struct ExpenseSearchResult {
    std::int64_t id = 0;
    std::string merchant;
    std::int64_t amount_cents = 0;
    std::string category_name;
    std::string date;
    std::string source;
    bool operator==(const ExpenseSearchResult&) const = default;
};

// The LIKE pattern (ESCAPE '\') that matches any text containing `text` literally.
std::string like_contains_pattern(std::string_view text);
// The number of rows a search answers at most for the given limit.
std::int64_t effective_search_limit(std::optional<std::int64_t> limit);
// Expenses of any category (soft-deleted ones too) matching every given filter, in date order.
Result<std::vector<ExpenseSearchResult>> search_expenses(Connection& conn, const ExpenseSearchFilters& filters);

}  // namespace tavio::db::expense
