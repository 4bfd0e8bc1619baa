// The balance move rule, the set, the sums, and the helper money writers call after a commit.
#include <gtest/gtest.h>

#include <limits>

#include "db/account.hpp"
#include "support/migrated_db.hpp"
#include "support/log_capture.hpp"

using namespace tavio;
using namespace tavio::db;
using namespace tavio::records;
using account::BalanceChange;

namespace {

// Adds account helpers to the migrated database that the base fixture opens and hands out through
// c().
class Accounts : public test::MigratedDb {
protected:
    // Stores an account with `balance` and answers its id. The balance is written directly, since
    // moves can take a stored balance past what the setter accepts.
    std::int64_t account(const std::string& name, const std::string& type, std::int64_t balance = 0,
                         const std::string& currency = "CAD") {
        auto created = account::insert_account(c(), CreateAccountInput{name, "Bank", type, currency});
        EXPECT_TRUE(created) << created.error().message;
        // An ASSERT cannot be used in a function that returns a value, so the failure is recorded
        // by the EXPECT above and the helper leaves early instead of reading an id that does not
        // exist.
        if (!created) return 0;
        if (balance != 0) set_balance(created->id, balance);
        return created->id;
    }
    void set_balance(std::int64_t id, std::int64_t balance) {
        EXPECT_TRUE(c().execute("UPDATE accounts SET balance_cents = ?1 WHERE id = ?2", balance, id));
    }
};

// The ends of the signed 64-bit range. They are not symmetric: kMin is one further from zero than
// kMax, so -kMin cannot be represented while -kMax can.
constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();

}  // namespace

// Each case moves 1000 once as a credit and once as a debit. For a card at -500 the debt is 500; a
// credit makes it 500 - 1000 = -500, and the kept negative sign turns that into a stored 500. The
// debit makes it 1500, stored as -1500.
TEST_F(Accounts, MoveRuleTable) {
    struct Case {
        const char* type;
        std::int64_t old_balance;
        std::int64_t after_credit;
        std::int64_t after_debit;
    };
    const Case cases[] = {
        // Cards: the debt is the absolute value and the stored sign is kept (zero counts as positive).
        {"credit_card", -5000, -4000, -6000},
        {"credit_card", 5000, 4000, 6000},
        {"credit_card", 0, -1000, 1000},
        {"credit_card", -500, 500, -1500},
        {"credit_card", 500, -500, 1500},
        {"credit_card", -1000, 0, -2000},
        // Every other type: plain addition, overdrafts allowed.
        {"savings", -5000, -4000, -6000},
        {"savings", 0, 1000, -1000},
        {"chequing", 300, 1300, -700},
        {"tfsa", 500, 1500, -500},
    };
    for (const auto& tc : cases) {
        const std::string label = std::string(tc.type) + " " + std::to_string(tc.old_balance);
        const auto id = account(label, tc.type, tc.old_balance);
        for (bool credit : {true, false}) {
            // The credit pass has already changed the stored balance, so it is reset before the
            // debit pass.
            set_balance(id, tc.old_balance);
            auto change = account::adjust_account_balance(c(), id, credit, 1000);
            ASSERT_TRUE(change) << label << ": " << change.error().message;
            const std::int64_t expected = credit ? tc.after_credit : tc.after_debit;
            EXPECT_EQ(*change, (BalanceChange{id, tc.old_balance, expected})) << label << (credit ? " credit" : " debit");
            // The returned change and the stored row are checked separately, since callers audit
            // the first and later reads see the second.
            EXPECT_EQ(account::get_account_by_id(c(), id)->balance_cents, expected) << label;
        }
    }
}

TEST_F(Accounts, MovesThatLeaveSixtyFourBitsAreRefusedOnTheAmount) {
    struct Case {
        const char* type;
        std::int64_t old_balance;
        bool credit;
        std::int64_t amount;
    };
    // Each case leaves the range in its own way. Savings step past either end by 1. A card at kMax
    // or -kMax has a debt of kMax, to which a debit adds 1. In the last case the amount itself is
    // the problem, as 5 minus kMin exceeds kMax.
    const Case cases[] = {
        {"savings", kMax, true, 1},
        {"savings", kMin, false, 1},
        {"credit_card", kMax, false, 1},
        {"credit_card", kMin, true, 1},  // its debt has no 64-bit value
        {"credit_card", -kMax, false, 1},
        {"credit_card", 5, true, kMin},
    };
    for (const auto& tc : cases) {
        const auto id = account(std::string(tc.type) + std::to_string(tc.old_balance), tc.type, tc.old_balance);
        auto r = account::adjust_account_balance(c(), id, tc.credit, tc.amount);
        ASSERT_FALSE(r) << tc.type << " " << tc.old_balance;
        EXPECT_EQ(r.error().to_object_text(),
                  R"({"field":"amount_cents","message":"Amount is too large for this account's balance","type":"validation"})");
        // A refused move must not write anything, so the row still holds the balance it started
        // with.
        EXPECT_EQ(account::get_account_by_id(c(), id)->balance_cents, tc.old_balance);
    }
}

TEST_F(Accounts, MoveRunsInTheCallersTransactionAndKnowsNoUnknownAccount) {
    const auto id = account("Main", "chequing", 1000);
    // TRY leaves the lambda with the error, which makes in_transaction roll back. The first debit
    // had brought the account to 600 by then, so finding 1000 afterwards shows that the move
    // joined the caller's transaction and did not commit by itself.
    auto rolled_back = in_transaction(c(), [&](Connection& tx) -> Result<void> {
        TRY(account::adjust_account_balance(tx, id, false, 400));
        TRY(account::adjust_account_balance(tx, 999, false, 400));  // the second move fails the write
        return {};
    });
    EXPECT_EQ(rolled_back.error().to_object_text(),
              R"({"field":"account_id","message":"Account not found","type":"validation"})");
    EXPECT_EQ(account::get_account_by_id(c(), id)->balance_cents, 1000);

    // The set on an unknown id is a database error instead, and the set applies no card rule.
    EXPECT_EQ(account::update_account_balance(c(), 999, 5).error().to_object_text(),
              R"({"message":"Account not found","type":"database"})");
    const auto card = account("Card", "credit_card", 200);
    // The set stores the figure exactly as given, including a sign opposite to the one before, and
    // also returns the old balance.
    auto set = account::update_account_balance(c(), card, -700).value();
    EXPECT_EQ(set.old_balance_cents, 200);
    EXPECT_EQ(set.account.balance_cents, -700);
}

TEST_F(Accounts, BalanceChangesMergePerAccountAfterDroppingStillOnes) {
    struct Case {
        const char* what;
        std::vector<BalanceChange> changes;
        std::vector<BalanceChange> merged;
    };
    // Changes whose old and new balance are equal are dropped first; then each account keeps its
    // first old and last new value. Because of that order 5000 to 6000 to 5000 survives as 5000 to
    // 5000: each step moved something. In the fourth case account 1 comes after account 2, since
    // its first entry was dropped and its place is that of the first one left.
    const Case cases[] = {
        {"expense moved from A to B", {{1, 5000, 6000}, {2, 300, -700}}, {{1, 5000, 6000}, {2, 300, -700}}},
        {"amount changed on one account", {{1, 5000, 6000}, {1, 6000, 4500}}, {{1, 5000, 4500}}},
        {"same amount, same account: still audited", {{1, 5000, 6000}, {1, 6000, 5000}}, {{1, 5000, 5000}}},
        {"a change that moved nothing is dropped", {{1, 0, 0}, {2, 10, 20}, {1, 0, 5}}, {{2, 10, 20}, {1, 0, 5}}},
        {"nothing moved", {{1, 7, 7}}, {}},
    };
    for (const auto& tc : cases) EXPECT_EQ(account::merge_balance_changes(tc.changes), tc.merged) << tc.what;
}

TEST_F(Accounts, RecordBalanceChangesAuditsMergedChangesThenSnapshots) {
    // The snapshot is stored under the current date, so the clock is fixed to make that date
    // predictable.
    pin_utc(std::chrono::sys_days{std::chrono::year{2025} / 4 / 30});
    const auto a = account("A", "savings");
    const auto b = account("B", "credit_card");
    // Empties both tables after the accounts are set up, so that the rows read below can only come
    // from the call under test.
    ASSERT_TRUE(c().execute_batch("DELETE FROM audit_log; DELETE FROM net_worth_snapshots;"));

    // An expense edit that moved from A to B, as the expense writer would collect it.
    std::vector<BalanceChange> changes;
    auto r = in_transaction(c(), [&](Connection& tx) -> Result<void> {
        // Account A goes from 0 to 1000 and then to -500, which merges into one change from 0 to
        // -500. The card B goes from 0 to a debt of 1500.
        changes.push_back(TRY(account::adjust_account_balance(tx, a, true, 1000)));
        changes.push_back(TRY(account::adjust_account_balance(tx, a, false, 1500)));
        changes.push_back(TRY(account::adjust_account_balance(tx, b, false, 1500)));
        return {};
    });
    ASSERT_TRUE(r);
    // Called once the transaction has committed, with the changes gathered inside it.
    account::record_balance_changes(c(), changes);

    const std::string sa = std::to_string(a), sb = std::to_string(b);
    EXPECT_EQ(audit_rows(), (std::vector<std::string>{"account|" + sa + "|balance_update|0|-500",
                                                      "account|" + sb + "|balance_update|0|1500"}));
    ASSERT_EQ(snapshots().size(), 1u);
    // Net worth is -500 for the savings account minus the card's debt of 1500, so -2000. The first
    // 17 characters cover the date, that figure and the spaces; the rest of the row is not
    // checked.
    EXPECT_EQ(snapshots()[0].substr(0, 17), "2025-04-30 -2000 ");

    // Nothing moved: no audit row, no snapshot.
    ASSERT_TRUE(c().execute_batch("DELETE FROM audit_log; DELETE FROM net_worth_snapshots;"));
    // Equal old and new values count as no movement. With nothing left after merging, the snapshot
    // is skipped as well as the audit rows.
    const BalanceChange still[] = {{a, 10, 10}};
    account::record_balance_changes(c(), still);
    EXPECT_TRUE(audit_rows().empty());
    EXPECT_TRUE(snapshots().empty());
}

TEST_F(Accounts, RecordBalanceChangesNeverFailsTheWrite) {
    test::LogCapture log;
    const auto a = account("A", "savings");
    // Without these tables each audit insert and the snapshot fails, which is the simplest way to
    // reach all the error paths.
    ASSERT_TRUE(c().execute_batch("DROP TABLE audit_log; DROP TABLE net_worth_snapshots;"));
    // Two different ids, so merging keeps both. The two audit errors expected below show that a
    // failed row stops neither the next one nor the snapshot.
    const BalanceChange changes[] = {{a, 0, 10}, {a + 1, 0, 20}};
    // The call has no result to check: the money is already committed by the time it normally
    // runs, so a failure here is reported only through the log.
    account::record_balance_changes(c(), changes);
    EXPECT_EQ(log.messages("ERROR"),
              (std::vector<std::string>{"Failed to write audit log: Database error: no such table: audit_log",
                                        "Failed to write audit log: Database error: no such table: audit_log",
                                        "Failed to record snapshot: Database error: no such table: net_worth_snapshots"}));
}

TEST_F(Accounts, SumsReadCardsByAbsoluteValueAndOnlyCadTfsa) {
    // With no matching rows the sums must be 0, whereas a bare SQL SUM over nothing gives NULL.
    EXPECT_EQ(account::get_cad_tfsa_balance_cents(c()).value(), 0);
    EXPECT_EQ(account::get_total_liabilities_cents(c()).value(), 0);
    account("T1", "tfsa", 10000);
    account("T2", "tfsa", -2000);
    account("T3", "tfsa", 5000, "USD");
    account("C1", "credit_card", -50000);
    account("C2", "credit_card", 30000);
    account("C3", "credit_card", 0);
    // 10000 - 2000 = 8000: a negative balance counts with its sign, and the USD account is left
    // out.
    EXPECT_EQ(account::get_cad_tfsa_balance_cents(c()).value(), 8000);
    // 50000 + 30000 + 0 = 80000. Adding the signed balances would give -20000, because a card's
    // debt can be stored with either sign.
    EXPECT_EQ(account::get_total_liabilities_cents(c()).value(), 80000);

    // A sum that leaves 64 bits is SQLite's error, never a wrapped figure.
    account("C4", "credit_card", kMax);
    EXPECT_EQ(account::get_total_liabilities_cents(c()).error().message, "integer overflow");
}
