// The audited write: the store write, then the record's audit row, the balance rows and the
// snapshot, in that order, for each form of store answer and each snapshot rule.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include "db/account.hpp"
#include "db/money_write.hpp"
#include "support/log_capture.hpp"
#include "support/migrated_db.hpp"

using namespace tavio;
using namespace tavio::db;
using namespace tavio::records;
using account::BalanceChange;
using money_write::Snapshot;
using money_write::Written;

namespace {

// Gives each test a migrated database, a fixed date and one account, bank_, holding 10000 cents.
// The helpers build the store writes and the audit text that the tests compare.
class MoneyWrite : public test::MigratedDb {
protected:
    // The base class must be set up first, since the lines below use its connection. The pinned
    // date makes the snapshot's date predictable.
    void SetUp() override {
        MigratedDb::SetUp();
        pin_utc(std::chrono::sys_days{std::chrono::year{2025} / 6 / 2});
        // The account is made with the store functions directly, not through money_write, so the
        // audit log and the snapshots are still empty when a test begins.
        bank_ = account::insert_account(c(), CreateAccountInput{"Bank", "B", "chequing", "CAD"})->id;
        ASSERT_TRUE(account::update_account_balance(c(), bank_, 10000));
    }

    // The JSON of an account as audit rows hold it.
    std::string json_of(std::int64_t id) { return *money_write::record_json_of(account::get_account_by_id(c(), id)); }
    // The reader that change() uses to get the old JSON of the record by its id.
    static constexpr auto read_json = money_write::json_by_id<account::get_account_by_id>;
    // A store write that renames `id` and moves the bank's balance by `debits` (in one transaction).
    Result<Written<Account>> rename_and_debit(Connection& c, std::int64_t id, std::vector<std::int64_t> debits) {
        // The rename and the moves commit together. If one of them fails, TRY returns its error
        // and none of them is kept.
        return in_transaction(c, [&](Connection& tx) -> Result<Written<Account>> {
            Written<Account> w;
            w.record = TRY(account::update_account(tx, id, CreateAccountInput{"Renamed", "B", "chequing", "CAD"}));
            // A positive number lowers the balance and a negative one raises it; the store takes a
            // direction flag and an amount without sign. {2500, -1000} takes 10000 to 7500 and
            // then to 8500.
            for (auto d : debits) w.moves.push_back(TRY(account::adjust_account_balance(tx, bank_, d < 0, d < 0 ? -d : d)));
            return w;
        });
    }
    // The audit row expected for a balance change, in the form entity, id, action, old value and
    // new value.
    std::string bank_row(std::int64_t before, std::int64_t after) {
        return "account|" + std::to_string(bank_) + "|balance_update|" + std::to_string(before) + "|" +
               std::to_string(after);
    }

    std::int64_t bank_ = 0;
};

}  // namespace

TEST_F(MoneyWrite, CreateAuditsTheNewRecordThenItsMovesThenOneSnapshot) {
    auto created = money_write::create(c(), {"account", "create"}, [&](Connection& c) -> Result<Written<Account>> {
        auto a = TRY(account::insert_account(c, CreateAccountInput{"New", "B", "savings", "CAD"}));
        // The answer carries the new record and the balance change it caused. The audit rows are
        // made from these two.
        return Written<Account>{a, {TRY(account::adjust_account_balance(c, bank_, false, 2500))}};
    });
    ASSERT_TRUE(created) << created.error().message;
    // The old value is NULL because the record did not exist before. Its own row comes ahead of
    // the row for the bank's balance, 10000 - 2500 = 7500.
    EXPECT_EQ(audit_rows(), (std::vector<std::string>{"account|" + std::to_string(created->id) + "|create|NULL|" +
                                                          json_of(created->id),
                                                      bank_row(10000, 7500)}));
    // An ASSERT, because the next line reads the first element.
    ASSERT_EQ(snapshots().size(), 1u);
    // The first 16 characters are the date, a space, 7500 and a space. The figures after them are
    // not compared.
    EXPECT_EQ(snapshots()[0].substr(0, 16), "2025-06-02 7500 ");
}

TEST_F(MoneyWrite, ChangeReadsTheRecordBeforeTheStoreWrite) {
    // Must be read before the change, which overwrites the name and the balance.
    const std::string before = json_of(bank_);
    auto changed = money_write::change(c(), {"account", "update"}, bank_, read_json,
                                       [&](Connection& c) { return rename_and_debit(c, bank_, {2500, -1000}); });
    ASSERT_TRUE(changed) << changed.error().message;
    EXPECT_EQ(changed->name, "Renamed");
    // The JSON after is the record the store answered. The two moves of one account merge into one
    // row: first balance before, last balance after.
    EXPECT_EQ(audit_rows(), (std::vector<std::string>{"account|" + std::to_string(bank_) + "|update|" + before + "|" +
                                                          money_write::record_json(*changed),
                                                      bank_row(10000, 8500)}));
    EXPECT_EQ(snapshots().size(), 1u);
}

TEST_F(MoneyWrite, DeletesAnswerNothingAndAuditNoJsonAfter) {
    // A second account to delete, so that the bank is still there to receive the move.
    const auto other = account::insert_account(c(), CreateAccountInput{"Other", "B", "savings", "CAD"})->id;
    const std::string before = json_of(other);
    // A delete that moved a balance answers its moves; one that moved nothing answers no value.
    auto moved = money_write::change(c(), {"thing", "delete"}, 41, [&](Connection&, std::int64_t) { return before; },
                                     [&](Connection& c) -> Result<std::vector<BalanceChange>> {
                                         // `true` raises the balance, so the bank goes from 10000
                                         // to 10005.
                                         return std::vector{TRY(account::adjust_account_balance(c, bank_, true, 5))};
                                     });
    // The moves serve the bookkeeping and are not passed on: the caller learns whether the delete
    // succeeded and nothing more.
    static_assert(std::is_same_v<decltype(moved), Result<void>>);
    ASSERT_TRUE(moved);
    // This delete moves no balance, so Snapshot::Always is what asks for a snapshot here.
    auto plain = money_write::change(c(), {"account", "delete", Snapshot::Always}, other, read_json,
                                     [&](Connection& c) { return account::delete_account(c, other); });
    ASSERT_TRUE(plain);
    EXPECT_EQ(audit_rows(), (std::vector<std::string>{"thing|41|delete|" + before + "|NULL", bank_row(10000, 10005),
                                                      "account|" + std::to_string(other) + "|delete|" + before +
                                                          "|NULL"}));
    EXPECT_EQ(snapshots().size(), 1u);  // one row per date, written by both writes
}

TEST_F(MoneyWrite, SnapshotRules) {
    struct Case {
        const char* what;
        Snapshot rule;
        std::vector<std::int64_t> debits;
        // Balance rows expected in addition to the record's own row.
        std::size_t balance_rows;
        bool snapshot;
    };
    // In the first case the balance goes 10000, 9900, 10000. The net change is zero, yet the
    // merged row is written and counts as a move for the snapshot rule.
    const Case cases[] = {
        {"moves that cancel are still audited and snapshot", Snapshot::IfBalancesMoved, {100, -100}, 1, true},
        {"no moves, no snapshot", Snapshot::IfBalancesMoved, {}, 0, false},
        {"always: a snapshot without moves", Snapshot::Always, {}, 0, true},
        {"never: moves audited, no snapshot", Snapshot::Never, {100}, 1, false},
    };
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.what);
        // The cases share one database, so the rows of the case before have to go before this one
        // is counted.
        ASSERT_TRUE(c().execute_batch("DELETE FROM audit_log; DELETE FROM net_worth_snapshots;"));
        auto r = money_write::change(c(), {"account", "update", tc.rule}, bank_, read_json,
                                     [&](Connection& c) { return rename_and_debit(c, bank_, tc.debits); });
        ASSERT_TRUE(r) << r.error().message;
        // The 1 is the row for the rename, which is written under each of these rules.
        EXPECT_EQ(audit_rows().size(), 1 + tc.balance_rows);
        EXPECT_EQ(snapshots().size(), tc.snapshot ? 1u : 0u);
    }
}

TEST_F(MoneyWrite, AFailedStoreWriteAuditsNothingAndAnUnreadableRecordIsNull) {
    // No account has the id 999, so the rename fails before the bank is touched. Snapshot::Always
    // is given to show that even this rule records nothing after a failed write.
    auto refused = money_write::change(c(), {"account", "update", Snapshot::Always}, 999, read_json,
                                       [&](Connection& c) { return rename_and_debit(c, 999, {100}); });
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message, "Account not found");
    EXPECT_TRUE(audit_rows().empty());
    EXPECT_TRUE(snapshots().empty());

    // The record cannot be read before the write: the row's old value is NULL.
    auto r = money_write::change(c(), {"account", "update", Snapshot::Never}, bank_,
                                 [](Connection&, std::int64_t) { return std::optional<std::string>(); },
                                 [&](Connection& c) { return rename_and_debit(c, bank_, {}); });
    ASSERT_TRUE(r);
    // The new value comes from the store's answer, so it is present although the old one could not
    // be read.
    EXPECT_EQ(audit_rows(), (std::vector<std::string>{"account|" + std::to_string(bank_) + "|update|NULL|" +
                                                      json_of(bank_)}));
}

TEST_F(MoneyWrite, BookkeepingFailuresAreLoggedAndTheWriteStands) {
    test::LogCapture log;
    // Takes away both tables that the bookkeeping writes to, while the accounts stay usable.
    ASSERT_TRUE(c().execute_batch("DROP TABLE audit_log; DROP TABLE net_worth_snapshots;"));
    auto r = money_write::change(c(), {"account", "update"}, bank_, read_json,
                                 [&](Connection& c) { return rename_and_debit(c, bank_, {100}); });
    ASSERT_TRUE(r) << r.error().message;
    // The debit of 100 was committed before the bookkeeping began: 10000 - 100 = 9900.
    EXPECT_EQ(account::get_account_by_id(c(), bank_)->balance_cents, 9900);
    // Three steps were tried: the record's row, the balance row and the snapshot. The failure of
    // one did not stop the next.
    EXPECT_EQ(log.messages("ERROR"),
              (std::vector<std::string>{"Failed to write audit log: Database error: no such table: audit_log",
                                        "Failed to write audit log: Database error: no such table: audit_log",
                                        "Failed to record snapshot: Database error: no such table: net_worth_snapshots"}));
}

namespace {
// Counts the commits on a connection while alive.
class CommitCount {
public:
    // SQLite holds one commit hook per connection, so this replaces any other hook on it. It keeps
    // the address of this object, which must therefore stay in place while registered.
    explicit CommitCount(Connection& c) : c_(c) { sqlite3_commit_hook(c_.handle(), &CommitCount::hook, this); }
    // Removes the hook, so that a later commit does not call into an object that is gone.
    ~CommitCount() { sqlite3_commit_hook(c_.handle(), nullptr, nullptr); }
    int commits() const { return n_; }

private:
    // Static because SQLite calls it through a plain function pointer; the object comes back as
    // the argument given at registration.
    static int hook(void* self) {
        ++static_cast<CommitCount*>(self)->n_;
        // Zero lets the commit go ahead. Any other value would turn it into a rollback.
        return 0;
    }
    Connection& c_;
    int n_ = 0;
};
}  // namespace

TEST_F(MoneyWrite, TheWriteAndItsBookkeepingAreTwoCommits) {
    // The record, its balance row and the snapshot follow the write in one commit of their own.
    CommitCount count(c());
    auto created = money_write::create(c(), {"account", "create"}, [&](Connection& c) -> Result<Written<Account>> {
        // Without this transaction the insert and the balance change would commit separately, and
        // the count below would be higher.
        return in_transaction(c, [&](Connection& tx) -> Result<Written<Account>> {
            auto a = TRY(account::insert_account(tx, CreateAccountInput{"New", "B", "savings", "CAD"}));
            return Written<Account>{a, {TRY(account::adjust_account_balance(tx, bank_, false, 2500))}};
        });
    });
    ASSERT_TRUE(created) << created.error().message;
    // One commit for the store write and one for all of its bookkeeping.
    EXPECT_EQ(count.commits(), 2);
    EXPECT_EQ(audit_rows().size(), 2u);
    EXPECT_EQ(snapshots().size(), 1u);
    EXPECT_FALSE(c().in_transaction());

    // Bookkeeping opened inside a caller's own transaction joins it.
    ASSERT_TRUE(c().execute_batch("BEGIN"));
    // Called directly, without a store write, to test the bookkeeping inside a transaction that
    // the caller holds.
    money_write::after_commit(c(), {"account", "touch", Snapshot::Never}, bank_, std::nullopt, std::nullopt);
    // The caller's transaction must still be open: the bookkeeping may not commit work that
    // belongs to the caller.
    EXPECT_TRUE(c().in_transaction());
    ASSERT_TRUE(c().execute_batch("ROLLBACK"));
    // Still the two rows from the create. The rollback took the "touch" row with it, so that row
    // had not been committed on its own.
    EXPECT_EQ(audit_rows().size(), 2u);
}

TEST_F(MoneyWrite, AFailingStepIsRolledBackAloneAndTheOthersCommit) {
    // Each case makes one step fail; every other step of the bookkeeping still commits.
    struct Case {
        const char* what;
        const char* trigger;  // the failing step
        // Rows expected to remain after the failure. The rename and the debit write two when
        // nothing fails, so refusing one leaves 1.
        std::size_t audit_rows;
        std::size_t snapshots;
        std::vector<std::string> logged;
    };
    // The triggers are temporary objects of this connection. RAISE(ABORT) undoes the statement
    // that fired it and leaves the surrounding transaction open, so the later steps can still run.
    const Case cases[] = {
        {"the record's row",
         "CREATE TEMP TRIGGER fail BEFORE INSERT ON audit_log WHEN NEW.action = 'update' "
         "BEGIN SELECT RAISE(ABORT, 'refused'); END",
         1, 1, {"Failed to write audit log: Database error: refused"}},
        {"a balance row",
         "CREATE TEMP TRIGGER fail BEFORE INSERT ON audit_log WHEN NEW.action = 'balance_update' "
         "BEGIN SELECT RAISE(ABORT, 'refused'); END",
         1, 1, {"Failed to write audit log: Database error: refused"}},
        // The snapshot's row is written, then refused: its savepoint takes the row back.
        {"the snapshot after its row",
         "CREATE TEMP TRIGGER fail AFTER INSERT ON net_worth_snapshots BEGIN SELECT RAISE(ABORT, 'refused'); END", 2,
         0, {"Failed to record snapshot: Database error: refused"}},
    };
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.what);
        ASSERT_TRUE(c().execute_batch("DELETE FROM audit_log; DELETE FROM net_worth_snapshots;"));
        ASSERT_TRUE(c().execute_batch(tc.trigger));
        // Read anew for each case, because the debits add up: the cases start at 10000, 9900 and
        // 9800.
        const std::int64_t before = account::get_account_by_id(c(), bank_)->balance_cents;
        test::LogCapture log;
        auto r = money_write::change(c(), {"account", "update"}, bank_, read_json,
                                     [&](Connection& c) { return rename_and_debit(c, bank_, {100}); });
        // The next case creates a trigger with the same name, so this one has to be dropped first.
        ASSERT_TRUE(c().execute_batch("DROP TRIGGER temp.fail"));
        ASSERT_TRUE(r) << r.error().message;
        EXPECT_EQ(r->name, "Renamed");  // the answer is the record as stored
        EXPECT_EQ(account::get_account_by_id(c(), bank_)->balance_cents, before - 100);
        EXPECT_EQ(audit_rows().size(), tc.audit_rows);
        EXPECT_EQ(snapshots().size(), tc.snapshots);
        // The full list is compared, so a second error from another step would fail the case too.
        EXPECT_EQ(log.messages("ERROR"), tc.logged);
        // A failed step must not leave the bookkeeping's transaction open on the connection.
        EXPECT_FALSE(c().in_transaction());
    }
}
