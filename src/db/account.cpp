/*
 * Reads and writes the accounts table and works out how a credit or debit moves a balance. Input
 * is validated before any SQL runs, and inserts and updates read the row back so the caller gets
 * what the database holds. A balance move reads the account, computes the new value with overflow
 * and limit checks, and only then stores it. The resulting changes are later merged per account,
 * audited and followed by a net-worth snapshot, which belongs after the commit.
 */
#include "db/account.hpp"

#include <algorithm>
#include <limits>

#include <fmt/format.h>

#include "db/audit.hpp"
#include "db/net_worth.hpp"
#include "base/stored_values.hpp"
#include "base/text.hpp"

namespace tavio::db::account {

namespace {

// Both selects must list their columns in the same order, because `row_to_account` reads them by
// position.
constexpr std::string_view kSelectAll =
    "SELECT id, name, institution, account_type, currency, balance_cents, created_at, updated_at FROM accounts "
    "ORDER BY name";
constexpr std::string_view kSelectById =
    "SELECT id, name, institution, account_type, currency, balance_cents, created_at, updated_at FROM accounts "
    "WHERE id = ?1";
constexpr std::string_view kSetBalance =
    "UPDATE accounts SET balance_cents = ?1, updated_at = datetime('now') WHERE id = ?2";

// The first column that can't be read ends the conversion with its error, so a half-filled account
// is never answered.
Result<Account> row_to_account(const Row& r) {
    Account a;
    a.id = TRY(r.get<std::int64_t>(0));
    a.name = TRY(r.get<std::string>(1));
    a.institution = TRY(r.get<std::string>(2));
    a.account_type = TRY(r.get<std::string>(3));
    a.currency = TRY(r.get<std::string>(4));
    a.balance_cents = TRY(r.get<std::int64_t>(5));
    a.created_at = TRY(r.get<std::string>(6));
    a.updated_at = TRY(r.get<std::string>(7));
    return a;
}

template <std::size_t N>
bool one_of(const std::array<std::string_view, N>& list, std::string_view v) {
    return std::find(list.begin(), list.end(), v) != list.end();
}

AppError not_found() { return AppError::database("Account not found"); }

AppError amount_out_of_range() {
    return AppError::validation("Amount is too large for this account's balance", "amount_cents");
}

}  // namespace

// Name and institution are judged trimmed, so one made of spaces counts as missing. Type and
// currency must match a listed value exactly: "cad" or " CAD" is refused.
Result<void> validate_account_input(const CreateAccountInput& input) {
    if (text::trim_white_space(input.name).empty()) return fail(AppError::validation("Account name is required", "name"));
    TRY_VOID(text::check_line(text::trim_white_space(input.name), "name"));
    if (text::trim_white_space(input.institution).empty())
        return fail(AppError::validation("Institution is required", "institution"));
    TRY_VOID(text::check_line(text::trim_white_space(input.institution), "institution"));
    if (!one_of(kAccountTypes, input.account_type))
        return fail(AppError::validation(fmt::format("Invalid account type: {}", text::echo(input.account_type)), "account_type"));
    if (!one_of(kCurrencies, input.currency))
        return fail(AppError::validation(fmt::format("Invalid currency: {}", text::echo(input.currency)), "currency"));
    return {};
}

Result<std::vector<Account>> get_all_accounts(Connection& conn) {
    auto st = TRY(conn.prepare(kSelectAll));
    return st.all(row_to_account);
}

Result<Account> get_account_by_id(Connection& conn, std::int64_t id) {
    auto st = TRY(conn.prepare(kSelectById));
    st.bind(1, id);
    return st.one(row_to_account);
}

Result<Account> insert_account(Connection& conn, const CreateAccountInput& input) {
    TRY_VOID(validate_account_input(input));
    TRY(conn.execute("INSERT INTO accounts (name, institution, account_type, currency) VALUES (?1, ?2, ?3, ?4)",
                     text::trim_white_space(input.name), text::trim_white_space(input.institution),
                     input.account_type, input.currency));
    // The row id is the connection's latest insert, so no other insert may run on it in between.
    // The read back also picks up the values the table filled in.
    return get_account_by_id(conn, conn.last_insert_rowid());
}

Result<Account> update_account(Connection& conn, std::int64_t id, const CreateAccountInput& input) {
    TRY_VOID(validate_account_input(input));
    const auto changed = TRY(conn.execute(
        "UPDATE accounts SET name = ?1, institution = ?2, account_type = ?3, currency = ?4, "
        "updated_at = datetime('now') WHERE id = ?5",
        text::trim_white_space(input.name), text::trim_white_space(input.institution), input.account_type,
        input.currency, id));
    // SQLite counts a matched row as changed even when its values stay the same, so zero means
    // that no account has this id.
    if (changed == 0) return fail(not_found());
    return get_account_by_id(conn, id);
}

Result<void> delete_account(Connection& conn, std::int64_t id) {
    const auto changed = TRY(conn.execute("DELETE FROM accounts WHERE id = ?1", id));
    if (changed == 0) return fail(not_found());
    return {};
}

// SUM over no rows is NULL in SQL; COALESCE turns that into 0, so having no such account is not an
// error.
Result<std::int64_t> get_cad_tfsa_balance_cents(Connection& conn) {
    return conn.query_value<std::int64_t>(
        "SELECT COALESCE(SUM(balance_cents), 0) FROM accounts WHERE account_type = 'tfsa' AND currency = 'CAD'");
}

// The sign of a card balance doesn't matter here: cards at -500 and 300 add up to 800.
Result<std::int64_t> get_total_liabilities_cents(Connection& conn) {
    // SQLite's SUM and ABS refuse to overflow ("integer overflow") rather than wrap.
    return conn.query_value<std::int64_t>(
        "SELECT COALESCE(SUM(ABS(balance_cents)), 0) FROM accounts WHERE account_type = ?1 AND balance_cents != 0",
        kCreditCard);
}

// ---------------------------------------------------------------- balances

namespace {

// The move in 64 bits, before the money limit is applied.
Result<std::int64_t> raw_move(std::string_view account_type, std::int64_t old_balance, bool credit,
                              std::int64_t amount_cents) {
    std::int64_t out = 0;
    if (account_type != kCreditCard) {
        const bool overflow = credit ? __builtin_add_overflow(old_balance, amount_cents, &out)
                                     : __builtin_sub_overflow(old_balance, amount_cents, &out);
        if (overflow) return fail(amount_out_of_range());
        return out;
    }
    // The smallest 64-bit value has no positive counterpart, so negating it on the next line would
    // overflow.
    if (old_balance == std::numeric_limits<std::int64_t>::min()) return fail(amount_out_of_range());
    const std::int64_t debt = old_balance < 0 ? -old_balance : old_balance;
    std::int64_t m = 0;
    // The move works on the size of the debt and puts the sign back afterwards. From -5000, a
    // credit of 2000 leaves a debt of 3000, stored as -3000, and a debit of 2000 gives -7000. A
    // credit of 7000 makes `m` -2000, which is stored as 2000.
    const bool overflow = credit ? __builtin_sub_overflow(debt, amount_cents, &m)
                                 : __builtin_add_overflow(debt, amount_cents, &m);
    if (overflow) return fail(amount_out_of_range());
    if (old_balance >= 0) return m;
    // A credit larger than the debt can bring `m` down to the smallest 64-bit value, which can't
    // be negated either.
    if (m == std::numeric_limits<std::int64_t>::min()) return fail(amount_out_of_range());
    return -m;
}

}  // namespace

Result<std::int64_t> moved_balance(std::string_view account_type, std::int64_t old_balance, bool credit,
                                   std::int64_t amount_cents) {
    const std::int64_t out = TRY(raw_move(account_type, old_balance, credit, amount_cents));
    // Beyond the money limit only when the move goes further out: a balance an older build left
    // there may still come back towards zero.
    const auto magnitude = [](std::int64_t v) { return v < 0 ? -static_cast<__int128>(v) : static_cast<__int128>(v); };
    // Magnitudes are compared in 128 bits because the smallest 64-bit value can't be negated in
    // 64. With a balance 100 above the limit on a non-card account, a debit of 50 passes and a
    // credit of 50 is refused.
    if (!money::within_limit(out) && magnitude(out) > magnitude(old_balance)) return fail(amount_out_of_range());
    return out;
}

Result<BalanceChange> adjust_account_balance(Connection& conn, std::int64_t account_id, bool credit,
                                             std::int64_t amount_cents) {
    auto account = get_account_by_id(conn, account_id);
    if (!account) return fail(AppError::validation("Account not found", "account_id"));
    const std::int64_t old_balance = account->balance_cents;
    // A refused move returns here, before the UPDATE, so the stored balance stays as it was. The
    // new value rests on the balance just read, so no other writer may change it before the
    // update.
    const std::int64_t new_balance = TRY(moved_balance(account->account_type, old_balance, credit, amount_cents));
    TRY(conn.execute(kSetBalance, new_balance, account_id));
    return BalanceChange{account_id, old_balance, new_balance};
}

Result<BalanceSet> update_account_balance(Connection& conn, std::int64_t id, std::int64_t balance_cents) {
    TRY_VOID(money::check_limit(balance_cents, "balance_cents", "Balance is too large"));
    // The old balance has to be read before the UPDATE, as the account read back afterwards holds
    // only the new one.
    auto old_balance = conn.query_value<std::int64_t>("SELECT balance_cents FROM accounts WHERE id = ?1", id);
    if (!old_balance) return fail(not_found());
    TRY(conn.execute(kSetBalance, balance_cents, id));
    auto account = TRY(get_account_by_id(conn, id));
    return BalanceSet{*old_balance, std::move(account)};
}

// Relies on the changes being in the order they happened. Account 1 from 100 to 150, account 2
// from 0 to 20, then account 1 from 150 to 120 become account 1 from 100 to 120 and account 2 from
// 0 to 20.
std::vector<BalanceChange> merge_balance_changes(std::span<const BalanceChange> changes) {
    std::vector<BalanceChange> merged;
    for (const BalanceChange& c : changes) {
        // Only single changes are tested: 100 to 150 and back to 100 stays in the result as 100 to
        // 100 and still gets its audit row.
        if (c.old_balance_cents == c.new_balance_cents) continue;
        auto it = std::find_if(merged.begin(), merged.end(),
                               [&](const BalanceChange& m) { return m.account_id == c.account_id; });
        if (it == merged.end()) merged.push_back(c);
        else it->new_balance_cents = c.new_balance_cents;
    }
    return merged;
}

bool audit_balance_changes(Connection& conn, std::span<const BalanceChange> changes) {
    const auto merged = merge_balance_changes(changes);
    for (const BalanceChange& c : merged) {
        audit::write_after_commit(conn, "account", c.account_id, "balance_update", audit::cents_text(c.old_balance_cents),
                                  audit::cents_text(c.new_balance_cents));
    }
    return !merged.empty();
}

// The audit rows come first, and their answer decides on the snapshot: if no change remained, net
// worth didn't move and none is recorded.
void record_balance_changes(Connection& conn, std::span<const BalanceChange> changes) {
    if (audit_balance_changes(conn, changes)) net_worth::record_snapshot_after_commit(conn);
}

}  // namespace tavio::db::account
