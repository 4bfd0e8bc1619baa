// Accounts: the table's SQL, input validation, the two balance operations, and the helper every
// money writer calls after its commit.
//
// Nothing here opens a transaction, takes a lock, writes an audit row or records a snapshot on
// its own, except record_balance_changes, which does the last two after a commit for a writer that
// keeps its own bookkeeping (money writes now use money_write's follow-up commit instead).
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "db/sqlite.hpp"
#include "base/error.hpp"
#include "base/money.hpp"
#include "records/account.hpp"

namespace tavio::db::account {

using records::Account;
using records::CreateAccountInput;

inline constexpr std::array<std::string_view, 8> kAccountTypes = {
    "chequing", "savings", "tfsa", "rrsp", "fhsa", "non_registered", "crypto", "credit_card"};
inline constexpr std::array<std::string_view, 2> kCurrencies = {"CAD", "USD"};
inline constexpr std::string_view kCreditCard = "credit_card";

// Field checks of an insert or update, first failure only; names are checked trimmed.
Result<void> validate_account_input(const CreateAccountInput& input);

// Every account, by name (SQLite's byte-wise order).
Result<std::vector<Account>> get_all_accounts(Connection& conn);
// No such account: the database error "Query returned no rows".
Result<Account> get_account_by_id(Connection& conn, std::int64_t id);
// Validates, stores the trimmed name and institution with a zero balance, answers the new row.
Result<Account> insert_account(Connection& conn, const CreateAccountInput& input);
// Validates first; no such account: the database error "Account not found". The balance is kept.
Result<Account> update_account(Connection& conn, std::int64_t id, const CreateAccountInput& input);
// No such account: the database error "Account not found".
Result<void> delete_account(Connection& conn, std::int64_t id);

// CAD TFSA balances, negative ones included (the TFSA contribution room reads it).
Result<std::int64_t> get_cad_tfsa_balance_cents(Connection& conn);
// The absolute values of the non-zero credit-card balances; 0 or more.
Result<std::int64_t> get_total_liabilities_cents(Connection& conn);

// ---------------------------------------------------------------- balances

// One balance moved by a write, in cents.
struct BalanceChange {
    std::int64_t account_id = 0;
    std::int64_t old_balance_cents = 0;
    std::int64_t new_balance_cents = 0;
    bool operator==(const BalanceChange&) const = default;
};

// What setting a balance outright answers.
struct BalanceSet {
    std::int64_t old_balance_cents = 0;
    Account account;
};

// The move rule. Other accounts: credit adds, debit subtracts. Credit cards hold a debt whose
// amount is the balance's absolute value: a credit lowers the debt, a debit raises it, and the
// result keeps the sign the balance had (zero counts as positive), so a credit larger than the debt
// flips the stored sign. A result outside 64 bits, or beyond money::kMaxCents either way and further
// from zero than the old balance, is the validation error "Amount is too large for this account's
// balance" on "amount_cents".
Result<std::int64_t> moved_balance(std::string_view account_type, std::int64_t old_balance, bool credit,
                                   std::int64_t amount_cents);

// Moves an account's balance by the rule above, inside the caller's transaction. An unreadable or
// missing account is the validation error "Account not found" on "account_id".
Result<BalanceChange> adjust_account_balance(Connection& conn, std::int64_t account_id, bool credit,
                                             std::int64_t amount_cents);

// Sets a balance outright, with no card rule. A balance beyond money::kMaxCents either way is the
// validation error "Balance is too large" on "balance_cents" (nothing written); no such account:
// the database error "Account not found".
Result<BalanceSet> update_account_balance(Connection& conn, std::int64_t id, std::int64_t balance_cents);

// The changes of one write as they are audited: changes that moved nothing dropped, then the rest
// merged per account (first old balance, last new balance) in order of first appearance.
std::vector<BalanceChange> merge_balance_changes(std::span<const BalanceChange> changes);

// The "balance_update" audit rows of the merged changes (below), failures logged; answers whether
// any change remained.
bool audit_balance_changes(Connection& conn, std::span<const BalanceChange> changes);

// Call after a committed money write, on the same connection and still under the database lock,
// with the write's balance changes in the order they happened. Writes one "balance_update" audit
// row per merged change and, when at least one remained, records the day's net-worth snapshot.
// Failures are logged ("Failed to write audit log: {}", "Failed to record snapshot: {}") and
// never fail the write. A writer of one record uses db::money_write (db/money_write.hpp), which
// calls this after the record's own audit row.
void record_balance_changes(Connection& conn, std::span<const BalanceChange> changes);

}  // namespace tavio::db::account
