// delete_all_data through the dispatcher: what goes, what stays, and a failure that deletes nothing.
#include <gtest/gtest.h>

#include <fstream>

#include "db/danger_zone.hpp"
#include "db/migrations.hpp"
#include "db/sidecar.hpp"
#include "support/dataset.hpp"
#include "support/log_capture.hpp"

using namespace tavio;
namespace fs = std::filesystem;

namespace {

// The base setup leaves an empty dataset open, and the inserts below count on that because they
// refer to rows by the ids 1, 2 and 3.
class DeleteAllData : public test::Dataset {
protected:
    // Rows in most data tables, counted so the log line can be checked exactly.
    void fill() {
        // Parents are inserted before the rows that refer to them. Visa is the third account and
        // is removed at the end, so two accounts remain while id 3 has already been used. The two
        // config rows are settings that the reset must keep.
        exec(R"sql(
            INSERT INTO accounts (name, institution, account_type) VALUES ('Chequing', 'Bank', 'chequing'),
                                                                        ('Savings', 'Bank', 'savings'),
                                                                        ('Visa', 'Bank', 'credit_card');
            INSERT INTO budget_groups (name) VALUES ('Home'), ('Food');
            INSERT INTO budget_categories (group_id, name, target_cents) VALUES (1, 'Rent', 150000),
                                                                                (2, 'Groceries', 60000);
            INSERT INTO expenses (merchant, budget_category_id, amount_cents, date, account_id)
                VALUES ('Landlord', 1, 150000, '2025-03-01', 1), ('Grocer', 2, 4550, '2025-03-02', 3);
            INSERT INTO income_sources (name, income_type) VALUES ('Salary', 'employment');
            INSERT INTO income_entries (source_id, amount_cents, date, month) VALUES (1, 400000, '2025-03-01', '2025-03');
            INSERT INTO audit_log (entity_type, entity_id, action) VALUES ('account', 1, 'create'),
                                                                         ('account', 2, 'create');
            INSERT INTO config (key, value) VALUES ('onboarding_completed', 'true'), ('ai_provider', 'openai');
            DELETE FROM accounts WHERE id = 3;
        )sql");
    }
    // In order: accounts, groups, categories, expenses, income source, income entry and audit
    // rows, 12 in all. Config rows are left out because they are not wiped. A row added to fill()
    // in a wiped table must be added here too.
    static constexpr int kFilledRows = 2 + 2 + 2 + 2 + 1 + 1 + 2;  // Visa was deleted before the reset
};

}  // namespace

TEST_F(DeleteAllData, EmptiesTheDataAndKeepsSettingsSchemaAndCounters) {
    fill();
    // Enough chat history to make the file large.
    exec(R"sql(
        INSERT INTO chat_conversations (title) VALUES ('Budget help');
        WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 2000)
        INSERT INTO chat_messages (conversation_id, role, content) SELECT 1, 'user', printf('%.500c', 'x') FROM n;
        PRAGMA wal_checkpoint(TRUNCATE);
    )sql");
    // Measured after the checkpoint, which moved the chat rows from the log into the main file.
    // The 2000 messages of 500 characters make about 1 MB, enough for the shrinking to show.
    const auto size_before = fs::file_size(db_path());
    fs::create_directories(root() / "profiles" / "p1");
    std::ofstream(root() / "profiles" / "p1" / "profile.json") << "{}";
    // The imports folder is the counterpart to profiles: it lies beside it and must survive.
    fs::create_directories(root() / "imports");
    std::ofstream(root() / "imports" / "statement.csv") << "x";
    // Another dataset keeps its data.
    open("other");
    add_group("Other's group");
    open("default");

    // Capturing starts after the setup, so the lines compared below come from the command.
    test::LogCapture log;
    auto a = call("delete_all_data");
    ASSERT_TRUE(a.ok) << a.text;
    EXPECT_EQ(a.text, "null");
    // The 2001 extra rows are one conversation and 2000 messages, so the line must report 12 +
    // 2001 = 2013.
    EXPECT_EQ(log.messages("INFO"),
              std::vector<std::string>{fmt::format("Danger Zone wipe complete: {} rows deleted", kFilledRows + 2001)});
    EXPECT_TRUE(log.messages("WARN").empty());

    // Walks the same list the reset uses, so a table added there is checked here as well.
    for (std::string_view table : db::danger_zone::kWipedTables) EXPECT_EQ(rows(std::string(table)), 0) << table;
    EXPECT_EQ(rows("config"), 2);
    EXPECT_EQ(rows("schema_version"), db::kLatestSchemaVersion);
    EXPECT_FALSE(fs::exists(root() / "profiles"));
    EXPECT_TRUE(fs::exists(root() / "imports" / "statement.csv"));
    // The freed pages went back to the file system and the log is empty.
    EXPECT_LT(fs::file_size(db_path()), size_before / 4);
    EXPECT_EQ(fs::file_size(db::backup::with_suffix(db_path(), "-wal")), 0u);

    auto status = call("check_onboarding_status");
    // The kept config row still says that onboarding was completed, so it is not asked for again,
    // while the emptied data counts as incomplete setup.
    EXPECT_EQ(status.text, R"({"needs_onboarding":false,"setup_incomplete":true})");

    // Accounts keep counting; budget groups start again at 1.
    exec("INSERT INTO accounts (name, institution, account_type) VALUES ('New', 'Bank', 'chequing')");
    exec("INSERT INTO budget_groups (name) VALUES ('New')");
    // Id 3 was given to Visa, which was gone before the reset, so the next account gets 4. A
    // counter worked out from the remaining rows would have given 3, and a cleared one 1.
    EXPECT_EQ(rows("accounts WHERE id = 4"), 1);
    EXPECT_EQ(rows("budget_groups WHERE id = 1"), 1);

    open("other");
    EXPECT_EQ(groups(), std::vector<std::string>{"Other's group"});
}

// Neither rows nor a profiles folder exist here; the command must still succeed and report a count
// of 0.
TEST_F(DeleteAllData, AnEmptyDatasetWithoutProfilesIsFine) {
    test::LogCapture log;
    auto a = call("delete_all_data");
    ASSERT_TRUE(a.ok) << a.text;
    EXPECT_EQ(log.messages("INFO"), std::vector<std::string>{"Danger Zone wipe complete: 0 rows deleted"});
}

TEST_F(DeleteAllData, AFailureDeletesNothing) {
    fill();
    fs::create_directories(root() / "profiles");
    // The last table of the list is missing: every earlier delete must be undone.
    exec("DROP TABLE audit_log");
    test::LogCapture log;
    auto a = call("delete_all_data");
    EXPECT_FALSE(a.ok);
    EXPECT_EQ(a.text, R"({"message":"no such table: audit_log","type":"database"})");
    // These are the counts fill() left, so the deletes made before the missing table was reached
    // have been rolled back.
    EXPECT_EQ(rows("accounts"), 2);
    EXPECT_EQ(rows("budget_groups"), 2);
    EXPECT_EQ(rows("expenses"), 2);
    // The folder cannot be restored by a rollback, so it must still be there after the database
    // part has failed.
    EXPECT_TRUE(fs::exists(root() / "profiles"));
    EXPECT_TRUE(log.messages("INFO").empty());
}
