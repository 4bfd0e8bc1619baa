// Onboarding status, its completion and the database status, through the dispatcher.
#include <gtest/gtest.h>

#include "db/migrations.hpp"
#include "support/dataset.hpp"

using namespace tavio;
using nlohmann::json;

namespace {

class Onboarding : public test::Dataset {};

// EXPECT rather than ASSERT, because gtest's ASSERT macros return without a value and can't be
// used in a function that returns json. A refused answer is recorded as a failure with its text,
// and the function still goes on to read it.
json answer_json(const test::Answer& a) {
    EXPECT_TRUE(a.ok) << a.text;
    return a.json();
}

}  // namespace

TEST_F(Onboarding, StatusFollowsTheSettingAndTheBudget) {
    // One row of the table: the state to set up and the two flags expected from it.
    struct Case {
        const char* what;
        std::string sql;  // run on an empty dataset
        bool needs_onboarding;
        bool setup_incomplete;
    };
    // The flag counts only when its value is exactly 'true'; 'TRUE', '1' and 'true ' read as not
    // completed. Any row in budget_groups, even a soft-deleted one, also ends onboarding.
    // setup_incomplete is expected only for the flag without a group, so a new dataset gives true,
    // false and the flag alone gives false, true.
    const Case cases[] = {
        {"a new dataset", "", true, false},
        {"wizard completed, no budget yet", "INSERT INTO config VALUES ('onboarding_completed', 'true')", false, true},
        {"budget made without the wizard", "INSERT INTO budget_groups (name) VALUES ('Home')", false, false},
        {"both", "INSERT INTO config VALUES ('onboarding_completed', 'true'); INSERT INTO budget_groups (name) VALUES ('Home')",
         false, false},
        {"only soft-deleted groups", "INSERT INTO budget_groups (name, deleted_at) VALUES ('Old', '2025-01-01')", false,
         false},
        {"another case", "INSERT INTO config VALUES ('onboarding_completed', 'TRUE')", true, false},
        {"another text", "INSERT INTO config VALUES ('onboarding_completed', '1')", true, false},
        {"padded", "INSERT INTO config VALUES ('onboarding_completed', 'true ')", true, false},
    };
    for (const auto& c : cases) {
        // Both tables are emptied first, since a flag or group left by the case before would
        // decide this one's answer. An empty sql leaves just the two deletes.
        exec("DELETE FROM config; DELETE FROM budget_groups;" + c.sql);
        auto a = call("check_onboarding_status");
        ASSERT_TRUE(a.ok) << c.what << ": " << a.text;
        // Field order is part of the answer.
        EXPECT_EQ(a.text, fmt::format(R"({{"needs_onboarding":{},"setup_incomplete":{}}})", c.needs_onboarding,
                                      c.setup_incomplete))
            << c.what;
    }
}

TEST_F(Onboarding, CompletingIsRecordedOnceAndPerDataset) {
    EXPECT_EQ(call("complete_onboarding").text, "null");
    EXPECT_EQ(call("complete_onboarding").text, "null");
    // Two completions must leave a single row: this count checks the key and value, the next that
    // config holds nothing else.
    EXPECT_EQ(rows("config WHERE key = 'onboarding_completed' AND value = 'true'"), 1);
    EXPECT_EQ(rows("config"), 1);
    // The flag is set but no group exists yet, so setup is still incomplete; adding a group below
    // changes that field alone.
    EXPECT_EQ(answer_json(call("check_onboarding_status")),
              (json{{"needs_onboarding", false}, {"setup_incomplete", true}}));
    add_group("Home");
    EXPECT_EQ(answer_json(call("check_onboarding_status")),
              (json{{"needs_onboarding", false}, {"setup_incomplete", false}}));

    // Another dataset starts without it.
    open("other");
    EXPECT_EQ(answer_json(call("check_onboarding_status")),
              (json{{"needs_onboarding", true}, {"setup_incomplete", false}}));

    // A failing read of the budget is the command's failure.
    exec("DROP TABLE budget_categories; DROP TABLE budget_groups");
    // config is still in place, so only the read of the budget can fail here.
    auto a = call("check_onboarding_status");
    EXPECT_FALSE(a.ok);
    EXPECT_EQ(a.text, R"({"message":"no such table: budget_groups","type":"database"})");
}

TEST_F(Onboarding, DbStatusDescribesTheOpenDataset) {
    // The whole text is compared, so the expected path is dumped through json to get the same
    // quotes and escapes.
    auto a = call("get_db_status");
    ASSERT_TRUE(a.ok) << a.text;
    // Field order is part of the answer.
    EXPECT_EQ(a.text, fmt::format(R"({{"db_path":{},"wal_mode":true,"schema_version":{},"migrations_applied":{}}})",
                                  json((root() / "tavio.db").string()).dump(), db::kLatestSchemaVersion,
                                  db::kLatestSchemaVersion));

    // Another dataset: its own folder under datasets.
    open("3f0c9d1e-7a52-4c1b-9e8f-2d6a4b1c0e55");
    EXPECT_EQ(answer_json(call("get_db_status"))["db_path"],
              (root() / "datasets" / "3f0c9d1e-7a52-4c1b-9e8f-2d6a4b1c0e55" / "tavio.db").string());

    // Figures as recorded, whatever they are.
    exec("PRAGMA journal_mode=DELETE; DELETE FROM schema_version WHERE version > 20");
    // With the rows above 20 gone, the highest version left is 20 and versions 1 to 20 make 20
    // rows, so both figures agree. Leaving WAL mode turns wal_mode false.
    EXPECT_EQ(answer_json(call("get_db_status")),
              (json{{"db_path", (root() / "datasets" / "3f0c9d1e-7a52-4c1b-9e8f-2d6a4b1c0e55" / "tavio.db").string()},
                    {"wal_mode", false},
                    {"schema_version", 20},
                    {"migrations_applied", 20}}));
}

TEST_F(Onboarding, EveryCommandNeedsAHealthyLockAndAnOpenDataset) {
    const char* commands[] = {"get_db_status", "check_onboarding_status", "complete_onboarding", "delete_all_data"};
    // With no dataset open, even delete_all_data must give the same refusal as the reads.
    close_dataset();
    for (const char* name : commands) {
        auto a = call(name);
        EXPECT_FALSE(a.ok) << name;
        EXPECT_EQ(a.text, test::kNotConfigured) << name;
    }

    // A dataset is opened again first, so that the refusals below come from the poisoned lock and
    // not from a missing dataset.
    open("default");
    poison();
    for (const char* name : {"get_db_status", "check_onboarding_status", "complete_onboarding", "delete_all_data",
                             "export_backup"}) {
        auto a = call(name);
        EXPECT_EQ(a.text, test::kPoisoned) << name;
    }
}
