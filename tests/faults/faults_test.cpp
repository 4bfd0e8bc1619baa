// Injected I/O faults at every step of the writes that must survive them: a backup, a restore, a
// JSON document and a confirmed statement import. Each step (an open, write, fsync, rename or
// remove through the file seam; an open, write, sync, truncate or delete of SQLite) is failed once
// in turn; after each call the data on disk is the old state or the new one, and the answer says
// which: success with the new state, a refusal with the old one. The same holds for the files as
// a crash right after the answer would leave them.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "db/migrations.hpp"
#include "data_root/json_store.hpp"
#include "support/dataset.hpp"
#include "faults/fault_seam.hpp"
#include "support/files.hpp"
#include "support/temp_dir.hpp"

using namespace tavio;
namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// Far more steps than any of these operations takes: a sweep that reaches it is stuck.
constexpr std::uint64_t kMaxSteps = 2000;

// The budget group names of the database file at `path` (with its log), read by a connection of
// its own; {"<unreadable: ...>"} when it cannot be read.
std::vector<std::string> groups_in(const fs::path& path) {
    auto c = db::Connection::open(path, db::OpenFlags{.create = false, .uri = false});
    if (!c) return {"<unreadable: " + c.error().message + ">"};
    auto st = c->prepare("SELECT name FROM budget_groups ORDER BY id");
    if (!st) return {"<unreadable: " + st.error().message + ">"};
    auto names = st->all([](const db::Row& r) { return r.get<std::string>(0); });
    if (!names) return {"<unreadable: " + names.error().message + ">"};
    return *names;
}

std::string integrity(const fs::path& path) {
    auto c = db::Connection::open(path, db::OpenFlags{.create = false, .uri = false});
    if (!c) return c.error().message;
    return c->query_value<std::string>("PRAGMA integrity_check").value_or("<unreadable>");
}

// The names in `dir` other than `keep`.
std::vector<std::string> others(const fs::path& dir, const std::vector<std::string>& keep) {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(dir)) {
        const auto name = e.path().filename().string();
        if (std::find(keep.begin(), keep.end(), name) == keep.end()) out.push_back(name);
    }
    return out;
}

class Faults : public test::Dataset {
protected:
    void SetUp() override {
        Dataset::SetUp();  // the dataset's connection is opened through the fault VFS
        app_.set_files(test::faulty_ops(plan_));
    }
    void TearDown() override {
        plan_.disarm();
        close_dataset();
        Dataset::TearDown();
    }
    // What a crash right after the last answer would leave of the open database.
    std::vector<std::string> groups_after_crash() {
        plan_.disarm();
        return groups_in(test::crash_copy(db_path(), scratch_.path() / "crash"));
    }
    std::string context(std::uint64_t n) const { return "step " + std::to_string(n) + " failed: " + plan_.failed_step(); }

    test::FaultPlan plan_;
    test::FaultVfs vfs_{plan_};
    test::TempDir scratch_;
};

}  // namespace

TEST_F(Faults, BackupLeavesTheDestinationOldOrComplete) {
    add_group("Kept");
    const fs::path dest = outside() / "tavio-backup.db";
    dialogs_->answer(dest);
    ASSERT_TRUE(call("export_backup").ok);
    const std::string old_bytes = test::slurp(dest);
    add_group("New");
    const std::vector<std::string> before{"Kept"}, after{"Kept", "New"};

    std::uint64_t n = 1;
    for (; n < kMaxSteps; ++n) {
        plan_.arm(n);
        dialogs_->answer(dest);
        const auto r = call("export_backup");
        plan_.disarm();
        if (!plan_.fired()) {
            EXPECT_TRUE(r.ok) << r.text;
            break;
        }
        SCOPED_TRACE(context(n));
        if (r.ok) {
            EXPECT_EQ(groups_in(dest), after);
            EXPECT_EQ(integrity(dest), "ok");
            std::ofstream(dest, std::ios::binary | std::ios::trunc) << old_bytes;  // the old state again
        } else {
            EXPECT_EQ(test::slurp(dest), old_bytes) << r.text;
        }
        EXPECT_EQ(others(outside(), {"tavio-backup.db"}), std::vector<std::string>{});
        // The open database is untouched either way.
        EXPECT_EQ(groups(), after);
        EXPECT_EQ(groups_after_crash(), after);
    }
    EXPECT_GT(n, 5u);
    EXPECT_LT(n, kMaxSteps);
}

TEST_F(Faults, RestoreLeavesTheOldDatabaseOrTheRestoredOne) {
    const fs::path backup = outside() / "picked.db";
    {
        auto c = db::Connection::open(backup).value();
        ASSERT_TRUE(db::run_migrations(c, db::migrations()));
        ASSERT_TRUE(c.execute_batch("INSERT INTO budget_groups (name) VALUES ('From backup')"));
    }
    const std::string backup_bytes = test::slurp(backup);
    add_group("Before");
    const std::vector<std::string> before{"Before"}, restored{"From backup"};

    std::uint64_t n = 1;
    for (; n < kMaxSteps; ++n) {
        plan_.arm(n);
        dialogs_->answer(backup);
        const auto r = call("import_backup");
        plan_.disarm();
        if (!plan_.fired()) {
            EXPECT_TRUE(r.ok) << r.text;
            EXPECT_EQ(groups(), restored);
            break;
        }
        SCOPED_TRACE(context(n));
        const auto& expected = r.ok ? restored : before;
        EXPECT_EQ(groups(), expected) << r.text;
        EXPECT_EQ(groups_after_crash(), expected) << r.text;
        EXPECT_EQ(groups_in(db_path()), expected) << r.text;
        EXPECT_EQ(integrity(db_path()), "ok");
        EXPECT_EQ(others(root(), {"tavio.db", "tavio.db-wal", "tavio.db-shm", "imports"}), std::vector<std::string>{});
        EXPECT_EQ(test::slurp(backup), backup_bytes);  // the picked file is only read
        if (r.ok) {
            exec("DELETE FROM budget_groups");
            add_group("Before");
        }
    }
    EXPECT_GT(n, 5u);
    EXPECT_LT(n, kMaxSteps);
}

TEST_F(Faults, ConfirmedImportStoresEveryRowOrNone) {
    const auto group = json::parse(ok("create_budget_group", {{"name", "Living"}}))["id"].get<std::int64_t>();
    const auto food =
        json::parse(ok("create_budget_category", {{"group_id", group}, {"name", "Food"}, {"target_cents", 1000}}))["id"]
            .get<std::int64_t>();
    constexpr std::int64_t kRows = 12;
    json rows = json::array();
    for (int i = 0; i < kRows; ++i)
        rows.push_back({{"merchant", "Store " + std::to_string(i)}, {"amount_cents", 100 + i},
                        {"budget_category_id", food}, {"date", "2026-03-04"}});
    const auto stored = [&](db::Connection& c) {
        return c.query_value<std::int64_t>("SELECT COUNT(*) FROM expenses").value_or(-1);
    };

    std::uint64_t n = 1;
    for (; n < kMaxSteps; ++n) {
        plan_.arm(n);
        const auto r = call("confirm_import", {{"transactions", rows}});
        plan_.disarm();
        if (!plan_.fired()) {
            EXPECT_EQ(r.text, R"({"imported_count":12})");
            break;
        }
        SCOPED_TRACE(context(n));
        const std::int64_t expected = r.ok ? kRows : 0;
        if (r.ok) {
            EXPECT_EQ(r.text, R"({"imported_count":12})");
        }
        EXPECT_EQ(stored(c()), expected) << r.text;
        {
            auto crashed = db::Connection::open(test::crash_copy(db_path(), scratch_.path() / "crash")).value();
            const std::int64_t after_crash = stored(crashed);
            if (!r.ok && plan_.failed_step().find("sqlite sync") != std::string::npos &&
                plan_.failed_step().ends_with("-wal")) {
                // SQLite's limit: when the flush of the log fails at the commit, the commit's
                // frames are already in the log file; a crash before the next write brings them
                // back on recovery (a clean close drops them). All or none still holds.
                EXPECT_TRUE(after_crash == 0 || after_crash == kRows) << after_crash;
            } else {
                EXPECT_EQ(after_crash, expected) << r.text;
            }
        }
        if (r.ok) exec("DELETE FROM expenses");
    }
    EXPECT_GT(n, 2u);
    EXPECT_LT(n, kMaxSteps);
}

TEST(FaultsJsonStore, EveryStepLeavesTheOldDocumentOrTheNewOne) {
    test::TempDir dir;
    test::FaultPlan plan;
    const files::Ops ops = test::faulty_ops(plan);
    const fs::path path = dir.path() / "profiles" / "doc.json";
    const nlohmann::ordered_json old_doc = {{"version", 1}, {"names", {"a", "b"}}};
    const nlohmann::ordered_json new_doc = {{"version", 2}, {"names", {"a", "b", "c"}}};

    using Write = Result<void> (*)(const fs::path&, const nlohmann::ordered_json&, const files::Ops&);
    const std::pair<const char*, Write> writers[] = {{"write_json_atomic", json_store::write_json_atomic},
                                                     {"write_json_atomic_unique", json_store::write_json_atomic_unique}};
    for (const auto& [name, write] : writers) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(json_store::write_json_atomic(path, old_doc));
        std::uint64_t n = 1;
        for (; n < kMaxSteps; ++n) {
            plan.arm(n);
            const auto r = write(path, new_doc, ops);
            plan.disarm();
            if (!plan.fired()) {
                EXPECT_TRUE(r) << r.error().message;
                break;
            }
            SCOPED_TRACE("step " + std::to_string(n) + " failed: " + plan.failed_step());
            const auto on_disk = nlohmann::ordered_json::parse(test::slurp(path), nullptr, false);
            EXPECT_EQ(on_disk, r ? new_doc : old_doc) << (r ? "ok" : r.error().message);
            if (std::string(name) == "write_json_atomic_unique") {
                EXPECT_EQ(others(path.parent_path(), {"doc.json"}), std::vector<std::string>{});
            }
            ASSERT_TRUE(json_store::write_json_atomic(path, old_doc));
        }
        EXPECT_GT(n, 3u);
        EXPECT_LT(n, kMaxSteps);
    }
}

// A create is two commits: the expense with its balance move, then its bookkeeping (the audit rows
// and the snapshot). Whichever step fails, the answer tells the truth: success when the expense and
// its move are stored (and survive a crash right after the answer), a refusal when neither is.
// A failure in the bookkeeping never turns a stored expense into a refusal.
TEST_F(Faults, ACreatedExpenseAndItsAnswerSurviveAFailedBookkeepingStep) {
    const auto group = json::parse(ok("create_budget_group", {{"name", "Living"}}))["id"].get<std::int64_t>();
    const auto food =
        json::parse(ok("create_budget_category", {{"group_id", group}, {"name", "Food"}, {"target_cents", 1000}}))["id"]
            .get<std::int64_t>();
    const std::int64_t bank = account("Bank", "chequing", 10000);
    const json input{{"merchant", "Market"}, {"amount_cents", 250}, {"budget_category_id", food},
                     {"date", "2026-03-04"}, {"account_id", bank}};
    // The stored expenses as "merchant amount" and the bank's balance.
    const auto state = [&](db::Connection& c) {
        const auto n = c.query_value<std::int64_t>("SELECT COUNT(*) FROM expenses").value_or(-1);
        const auto balance =
            c.query_value<std::int64_t>("SELECT balance_cents FROM accounts WHERE id = ?1", bank).value_or(-1);
        return std::to_string(n) + " expense(s), balance " + std::to_string(balance);
    };
    const std::string before = "0 expense(s), balance 10000", after = "1 expense(s), balance 9750";

    std::uint64_t n = 1;
    bool bookkeeping_failed = false;  // some step after the first commit was failed
    for (; n < kMaxSteps; ++n) {
        plan_.arm(n);
        const auto r = call("create_expense", input);
        plan_.disarm();
        if (!plan_.fired()) {
            EXPECT_TRUE(r.ok) << r.text;
            break;
        }
        SCOPED_TRACE(context(n));
        EXPECT_EQ(state(c()), r.ok ? after : before) << r.text;
        if (r.ok) {
            const json e = r.json();
            EXPECT_EQ(e["merchant"], "Market");
            EXPECT_EQ(e["amount_cents"], 250);
            EXPECT_EQ(c().query_value<std::string>("SELECT id || ' ' || merchant || ' ' || amount_cents FROM expenses")
                          .value_or("none"),
                      std::to_string(e["id"].get<std::int64_t>()) + " Market 250");
            // The bank's two rows from its set-up, then the expense's and its balance row unless
            // the failed step was in the bookkeeping.
            if (audit_rows().size() < 4) bookkeeping_failed = true;
        }
        {
            auto crashed = db::Connection::open(test::crash_copy(db_path(), scratch_.path() / "crash")).value();
            const std::string after_crash = state(crashed);
            if (!r.ok && plan_.failed_step().find("sqlite sync") != std::string::npos &&
                plan_.failed_step().ends_with("-wal")) {
                // SQLite's limit, as with the import above: a commit whose flush failed may come
                // back on recovery. Old or new, never in between.
                EXPECT_TRUE(after_crash == before || after_crash == after) << after_crash;
            } else {
                EXPECT_EQ(after_crash, r.ok ? after : before) << r.text;
            }
        }
        if (r.ok) {
            exec("DELETE FROM expenses");
            exec("UPDATE accounts SET balance_cents = 10000 WHERE id = " + std::to_string(bank));
        }
        exec("DELETE FROM audit_log WHERE entity_type = 'expense' OR action = 'balance_update' AND old_value = '10000'");
    }
    EXPECT_TRUE(bookkeeping_failed) << "no failed step fell between the two commits";
    EXPECT_GT(n, 2u);
    EXPECT_LT(n, kMaxSteps);
}
