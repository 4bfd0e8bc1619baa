// The schema a new database has at the latest version, and the rules it enforces.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "db/mod.hpp"
#include "support/migrated_db.hpp"

using namespace tavio;
using namespace tavio::db;

namespace {

// Works on a database that has been through the migrations, so the expectations describe their
// combined result and not any single step.
class Schema : public test::MigratedDb {
protected:
    std::vector<std::string> strings(std::string_view sql, std::string_view param) {
        auto st = c().prepare(sql).value();
        st.bind(1, param);
        return st.all([](const Row& r) { return r.get<std::string>(0); }).value();
    }
};

}  // namespace

TEST_F(Schema, TablesHaveTheirColumnsAndForeignKeys) {
    // Each value is the full list of column names in table order, joined by spaces, so a column
    // that is added, dropped, renamed or moved fails the comparison. Only the tables named here
    // are looked at: a new table needs its own entry to be covered.
    const std::map<std::string, std::string> columns = {
        {"schema_version", "version applied_at"},
        {"config", "key value"},
        {"audit_log", "id entity_type entity_id action old_value new_value created_at"},
        {"accounts", "id name institution account_type currency balance_cents created_at updated_at"},
        {"passive_assets", "id name asset_type value_cents created_at updated_at"},
        {"net_worth_snapshots", "id total_cents snapshot_date breakdown_json created_at"},
        {"budget_groups", "id name sort_order created_at deleted_at"},
        {"budget_categories", "id group_id name target_cents sort_order created_at deleted_at"},
        {"expenses", "id merchant amount_cents budget_category_id date source created_at account_id"},
        {"merchant_category_hints",
         "id merchant budget_category_id confidence_score usage_count last_updated created_at"},
        {"recurring_expense_templates",
         "id merchant amount_cents budget_category_id day_of_month is_active created_at updated_at"},
        {"income_sources", "id name income_type created_at updated_at"},
        {"income_entries",
         "id source_id amount_cents date month created_at updated_at account_id recurring_income_template_id"},
        {"recurring_income_templates",
         "id source_id amount_cents day_of_month account_id is_active created_at updated_at"},
        {"chat_conversations", "id title created_at updated_at agent_id"},
        {"chat_messages", "id conversation_id role content created_at message_type"},
        {"vehicles", "id nickname make model year odometer_km created_at updated_at"},
        {"maintenance_tasks",
         "id vehicle_id task_type_key interval_km interval_months last_service_date last_service_odometer_km "
         "created_at updated_at custom_task_name"},
        {"maintenance_service_logs",
         "id vehicle_id task_id custom_service_name service_date odometer_km notes created_at"},
        {"projects", "id name target_cents target_date priority icon color archived_at created_at updated_at"},
        {"project_contributions", "id project_id account_id amount_cents source date created_at"},
        {"project_images",
         "project_id image_bytes mime_type original_filename byte_size uploaded_at thumbnail_bytes thumbnail_mime"},
    };
    // Written as column>table:rule and sorted by that text. The rule says what deleting the parent
    // does. SET NULL keeps the row and clears the link, CASCADE deletes the row too, and RESTRICT
    // and NO ACTION refuse the delete while a row still refers to the parent. A table missing from
    // this map must have no foreign keys at all.
    const std::map<std::string, std::string> foreign_keys = {
        {"budget_categories", "group_id>budget_groups:NO ACTION"},
        {"expenses", "account_id>accounts:SET NULL, budget_category_id>budget_categories:NO ACTION"},
        {"merchant_category_hints", "budget_category_id>budget_categories:NO ACTION"},
        {"recurring_expense_templates", "budget_category_id>budget_categories:NO ACTION"},
        {"income_entries",
         "account_id>accounts:SET NULL, recurring_income_template_id>recurring_income_templates:SET NULL, "
         "source_id>income_sources:CASCADE"},
        {"recurring_income_templates", "account_id>accounts:SET NULL, source_id>income_sources:CASCADE"},
        {"chat_messages", "conversation_id>chat_conversations:NO ACTION"},
        {"maintenance_tasks", "vehicle_id>vehicles:CASCADE"},
        {"maintenance_service_logs", "task_id>maintenance_tasks:CASCADE, vehicle_id>vehicles:CASCADE"},
        {"project_contributions", "account_id>accounts:RESTRICT, project_id>projects:CASCADE"},
        {"project_images", "project_id>projects:CASCADE"},
    };

    // Walks the column map, so a table named only in the foreign key map would not be checked.
    for (const auto& [table, want] : columns) {
        SCOPED_TRACE(table);
        std::string got;
        for (const auto& n : strings("SELECT name FROM pragma_table_info(?1) ORDER BY cid", table))
            got += (got.empty() ? "" : " ") + n;
        EXPECT_EQ(got, want);

        // "from" and "table" are SQL keywords and need the double quotes to be read as column
        // names.
        auto fks = strings("SELECT \"from\" || '>' || \"table\" || ':' || on_delete FROM pragma_foreign_key_list(?1)",
                           table);
        std::sort(fks.begin(), fks.end());
        std::string joined;
        for (const auto& f : fks) joined += (joined.empty() ? "" : ", ") + f;
        auto it = foreign_keys.find(table);
        EXPECT_EQ(joined, it == foreign_keys.end() ? "" : it->second);
    }
    // budget ids restart at 1 after every row is gone: no AUTOINCREMENT on these two.
    for (const char* t : {"budget_groups", "budget_categories"}) {
        // sqlite_master keeps the CREATE statement as text, so the keyword can be searched for.
        // Without it SQLite picks the largest existing id plus one, which is 1 in an empty table.
        // The size check comes first because sql[0] is read next.
        auto sql = strings("SELECT sql FROM sqlite_master WHERE name = ?1", t);
        ASSERT_EQ(sql.size(), 1u);
        EXPECT_EQ(sql[0].find("AUTOINCREMENT"), std::string::npos) << t;
    }
}

TEST_F(Schema, ConstraintsRefuseBadRowsWithSqliteText) {
    // The seed gives each later statement something to collide with or refer to. Account 1 has a
    // project contribution and account 2 only an expense, which is why deleting the first is
    // refused and deleting the second is accepted. Project 1 already has an image, for the
    // one-image-per-project case.
    ASSERT_TRUE(c().execute_batch(R"sql(
        INSERT INTO budget_groups (id, name) VALUES (1, 'Home');
        INSERT INTO budget_categories (id, group_id, name, target_cents) VALUES (1, 1, 'Rent', 100000);
        INSERT INTO accounts (id, name, institution, account_type) VALUES (1, 'Chequing', 'Bank', 'chequing');
        INSERT INTO accounts (id, name, institution, account_type) VALUES (2, 'Savings', 'Bank', 'savings');
        INSERT INTO expenses (id, merchant, amount_cents, budget_category_id, date, account_id)
            VALUES (1, 'Landlord', 100000, 1, '2025-01-01', 2);
        INSERT INTO projects (id, name, target_cents) VALUES (1, 'Trip', 500000);
        INSERT INTO project_contributions (project_id, account_id, amount_cents, source, date)
            VALUES (1, 1, 1000, 'manual', '2025-01-02');
        INSERT INTO project_images (project_id, image_bytes, mime_type, original_filename, byte_size)
            VALUES (1, x'89504e47', 'image/png', 'a.png', 4);
        INSERT INTO chat_conversations (id) VALUES (1);
        INSERT INTO vehicles (id, nickname) VALUES (1, 'Car'), (2, 'Van');
        INSERT INTO maintenance_tasks (id, vehicle_id, task_type_key) VALUES (1, 1, 'oil');
        INSERT INTO income_sources (id, name, income_type) VALUES (1, 'Job', 'employment');
    )sql"));
    // A second project with no image, so the bad images below fail on their own CHECK and not on
    // the unique project_id.
    ASSERT_TRUE(c().execute("INSERT INTO projects (id, name, target_cents) VALUES (2, 'Car', 1)"));

    // The message is only the start of the expected text, since SQLite may add detail after it.
    struct Case {
        const char* sql;
        const char* message;
    };
    // Each statement is meant to break one rule. The oversized image is one byte more than 4 MiB
    // (4 × 1024 × 1024 = 4194304) and declares its true size, so the size-match check is
    // satisfied. The empty image declares 0, which also matches, leaving only the positive-size
    // check. A service log needs either a task or a custom name: having both, having neither and a
    // name of blanks are all refused. The foreign key cases also need enforcement to be on, which
    // SQLite leaves to each connection by default.
    const Case refused[] = {
        {"INSERT INTO project_images (project_id, image_bytes, mime_type, original_filename, byte_size) "
         "VALUES (2, zeroblob(4194305), 'image/png', 'big.png', 4194305)",
         "CHECK constraint failed: project_images_byte_size_ceiling"},
        {"INSERT INTO project_images (project_id, image_bytes, mime_type, original_filename, byte_size) "
         "VALUES (2, x'0102', 'image/png', 'a.png', 3)",
         "CHECK constraint failed: project_images_byte_size_matches_payload"},
        {"INSERT INTO project_images (project_id, image_bytes, mime_type, original_filename, byte_size) "
         "VALUES (2, x'0102', 'image/gif', 'a.gif', 2)",
         "CHECK constraint failed: project_images_mime_allowed"},
        {"INSERT INTO project_images (project_id, image_bytes, mime_type, original_filename, byte_size) "
         "VALUES (2, x'', 'image/png', 'a.png', 0)",
         "CHECK constraint failed: project_images_byte_size_positive"},
        {"INSERT INTO project_images (project_id, image_bytes, mime_type, original_filename, byte_size) "
         "VALUES (1, x'01', 'image/png', 'b.png', 1)",
         "UNIQUE constraint failed: project_images.project_id"},
        {"INSERT INTO expenses (merchant, amount_cents, budget_category_id, date) VALUES ('x', 0, 1, '2025-01-01')",
         "CHECK constraint failed: amount_cents > 0"},
        {"INSERT INTO income_sources (name, income_type) VALUES ('x', 'salary')", "CHECK constraint failed"},
        {"INSERT INTO chat_messages (conversation_id, role, content) VALUES (1, 'system', 'x')",
         "CHECK constraint failed"},
        {"INSERT INTO maintenance_service_logs (vehicle_id, task_id, custom_service_name, service_date, odometer_km) "
         "VALUES (1, 1, 'Wash', '2025-01-01', 10)",
         "CHECK constraint failed"},
        {"INSERT INTO maintenance_service_logs (vehicle_id, service_date, odometer_km) VALUES (1, '2025-01-01', 10)",
         "CHECK constraint failed"},
        {"INSERT INTO maintenance_service_logs (vehicle_id, custom_service_name, service_date, odometer_km) "
         "VALUES (1, '   ', '2025-01-01', 10)",
         "CHECK constraint failed"},
        {"INSERT INTO vehicles (nickname, year) VALUES ('Old', 1899)", "CHECK constraint failed"},
        {"INSERT INTO vehicles (nickname, year) VALUES ('Future', 2101)", "CHECK constraint failed"},
        {"INSERT INTO maintenance_tasks (vehicle_id, task_type_key) VALUES (1, 'oil')",
         "UNIQUE constraint failed: maintenance_tasks.vehicle_id, maintenance_tasks.task_type_key"},
        {"DELETE FROM budget_groups WHERE id = 1", "FOREIGN KEY constraint failed"},
        {"DELETE FROM budget_categories WHERE id = 1", "FOREIGN KEY constraint failed"},
        {"DELETE FROM accounts WHERE id = 1", "FOREIGN KEY constraint failed"},
        {"INSERT INTO expenses (merchant, amount_cents, budget_category_id, date) VALUES ('x', 1, 99, '2025-01-01')",
         "FOREIGN KEY constraint failed"},
    };
    // A refused statement changes nothing, so all the cases can share one seed and do not depend
    // on each other's order.
    for (const Case& k : refused) {
        SCOPED_TRACE(k.sql);
        auto r = c().execute(k.sql);
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error().kind, AppError::Kind::Database);
        // rfind with position 0 can match only at the very start, so this is a prefix test.
        EXPECT_EQ(r.error().message.rfind(k.message, 0), 0u) << r.error().message;
    }

    // Counterparts of the refused rows: the same task key on another vehicle, a service log with
    // only a custom name, and a year of NULL, which passes because a CHECK fails only when its
    // result is false. The income entry and the deletion of account 2 also prepare the checks that
    // follow the loop.
    const char* accepted[] = {
        "INSERT INTO maintenance_tasks (vehicle_id, task_type_key) VALUES (2, 'oil')",
        "INSERT INTO vehicles (nickname, year) VALUES ('Unknown', NULL)",
        "INSERT INTO maintenance_service_logs (vehicle_id, custom_service_name, service_date, odometer_km) "
        "VALUES (1, 'Wash', '2025-01-01', 10)",
        "INSERT INTO chat_messages (conversation_id, role, content) VALUES (1, 'user', 'hi')",
        "INSERT INTO income_entries (source_id, amount_cents, date, month) VALUES (1, 5, '2025-01-01', '2025-01')",
        "DELETE FROM accounts WHERE id = 2",
    };
    for (const char* sql : accepted) EXPECT_TRUE(c().execute(sql)) << sql;

    // The accepted insert gave no message_type, so this value is the column's default.
    EXPECT_EQ(c().query_value<std::string>("SELECT message_type FROM chat_messages").value(), "chat");
    // Deleting account 2 kept the expense and cleared its link. The optional type is needed to
    // read that NULL as a value.
    EXPECT_EQ(c().query_value<std::optional<std::int64_t>>("SELECT account_id FROM expenses WHERE id = 1").value(),
              std::nullopt);
    // The entry added in the accepted list hangs on this source and must go with it.
    ASSERT_TRUE(c().execute("DELETE FROM income_sources WHERE id = 1"));
    EXPECT_EQ(c().query_value<std::int64_t>("SELECT count(*) FROM income_entries").value(), 0);
}

// Follows a constraint's name from SQLite through the shared state and with_db to the JSON text of
// the error, since callers can tell the image rules apart only by that name.
TEST_F(Schema, NamedCheckFailureReachesTheCallerThroughTheState) {
    DbState state;
    {
        // The inner block ends the guard's life, so the lock is released before with_db is given
        // the same state.
        auto g = state.lock().value();
        g->id = "default";
        // The fixture's connection is moved into the state, so the fixture's c() must not be used
        // after this. The c inside the lambda is its own parameter.
        g->conn = std::move(*conn_);
    }
    auto r = with_db(state, [](Connection& c) -> Result<std::int64_t> {
        // The project has to exist first, or the image would also break its foreign key. TRY
        // leaves the lambda with the error if this insert fails, and the message check below would
        // then show it.
        TRY(c.execute("INSERT INTO projects (id, name, target_cents) VALUES (1, 'Trip', 1)"));
        auto st = TRY(c.prepare("INSERT INTO project_images (project_id, image_bytes, mime_type, original_filename, "
                                "byte_size) VALUES (?1, ?2, ?3, ?4, ?5)"));
        // Three bytes with a declared size of 3, so the size checks pass and the GIF type is the
        // only thing wrong.
        st.bind_all(1, Blob{1, 2, 3}, "image/gif", "a.gif", 3);
        return st.run();
    });
    ASSERT_FALSE(r);
    // Compared as whole text, which fixes the key names, their order and the lower-case type as
    // well as the message.
    EXPECT_EQ(r.error().to_object_text(),
              R"({"message":"CHECK constraint failed: project_images_mime_allowed","type":"database"})");
}
