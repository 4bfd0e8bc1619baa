// Opening dataset databases, the migration runner, and the database state: how commands reach
// the open connection, and the poisoned lock.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <stdexcept>
#include <thread>

#include "app.hpp"
#include "db/mod.hpp"
#include "db/sidecar.hpp"
#include "support/answers.hpp"
#include "support/files.hpp"
#include "support/log_capture.hpp"
#include "support/temp_dir.hpp"

using namespace tavio;
using namespace tavio::db;
using tavio::test::kNotConfigured;
using tavio::test::kPoisoned;
using tavio::test::mode_of;
using tavio::test::slurp;

namespace {

// Reads the recorded versions in ascending order. Comparing the whole list with range() catches a
// gap or a repeated row, which a check of the highest version alone would miss.
std::vector<std::int64_t> versions(Connection& c) {
    auto st = c.prepare("SELECT version FROM schema_version ORDER BY version").value();
    return st.all([](const Row& r) { return r.get<std::int64_t>(0); }).value();
}

// Both ends are included: range(1, 3) gives 1, 2, 3. A `from` above `to` gives an empty list.
std::vector<std::int64_t> range(int from, int to) {
    std::vector<std::int64_t> out;
    for (int v = from; v <= to; ++v) out.push_back(v);
    return out;
}

// Lists schema objects of one type, sorted so that the answer can be compared with a literal list.
// The filter drops the indexes SQLite makes by itself for UNIQUE and PRIMARY KEY constraints, but
// other internal objects still come through, such as the table sqlite_sequence.
std::vector<std::string> names(Connection& c, const char* type) {
    auto st = c.prepare("SELECT name FROM sqlite_master WHERE type = ?1 AND name NOT LIKE 'sqlite_autoindex%' "
                        "ORDER BY name")
                  .value();
    st.bind(1, type);
    return st.all([](const Row& r) { return r.get<std::string>(0); }).value();
}

// A database built by the first `n` migrations only, as an older build left it.
void build_old_database(const std::filesystem::path& path, size_t n) {
    // Connection::open runs no migrations, unlike open_configured, so the file stays at the
    // version the caller asks for.
    auto c = Connection::open(path).value();
    // WAL mode is stored in the file and outlasts this connection, while foreign_keys holds for
    // this connection alone and starts afresh on the next one.
    ASSERT_TRUE(c.execute_batch("PRAGMA journal_mode=WAL; PRAGMA foreign_keys=ON;"));
    // An ASSERT in a void helper returns from the helper and not from the test, so a failure here
    // is recorded and the calling test still runs on.
    ASSERT_TRUE(run_migrations(c, migrations().first(n)));
}

}  // namespace

// Runs init_db on a folder that does not exist yet and checks what it leaves: the full schema, the
// connection settings, the file modes and the log.
TEST(OpenDatabase, NewFileReachesTheLatestVersionPrivately) {
    test::TempDir dir;
    test::LogCapture log;
    ::umask(022);
    // The path that init_db is expected to choose inside the folder it is given. Neither `sub` nor
    // the file exists at this point.
    auto path = dir.path() / "sub" / "tavio.db";

    auto conn = init_db(dir.path() / "sub");
    ASSERT_TRUE(conn) << conn.error().message;
    Connection& c = *conn;

    // 29 is the newest version here. A new migration changes this number, the expected table and
    // index lists, and the log counts in these tests.
    EXPECT_EQ(versions(c), range(1, 29));
    EXPECT_EQ(c.query_value<std::string>("PRAGMA journal_mode").value(), "wal");
    EXPECT_EQ(c.query_value<std::int64_t>("PRAGMA foreign_keys").value(), 1);
    EXPECT_EQ(c.query_value<std::string>("SELECT applied_at FROM schema_version WHERE version = 29").value().size(),
              19u);  // YYYY-MM-DD HH:MM:SS

    // The full list is compared, so a table that is missing and one that was left behind both
    // fail. SQLite adds sqlite_sequence itself once a table uses AUTOINCREMENT.
    EXPECT_EQ(names(c, "table"),
              (std::vector<std::string>{"accounts", "audit_log", "budget_categories", "budget_groups",
                                        "chat_conversations", "chat_messages", "config", "expenses",
                                        "income_entries", "income_sources", "maintenance_service_logs",
                                        "maintenance_tasks", "merchant_category_hints", "net_worth_snapshots",
                                        "passive_assets", "project_contributions", "project_images", "projects",
                                        "recurring_expense_templates", "recurring_income_templates",
                                        "schema_version", "sqlite_sequence", "vehicles"}));
    // These are the indexes created by name. One that was lost while a migration rebuilt its table
    // would show up here.
    EXPECT_EQ(names(c, "index"),
              (std::vector<std::string>{"idx_audit_log_created_at",
                                        "idx_audit_log_entity",
                                        "idx_budget_categories_deleted_at",
                                        "idx_budget_categories_group_id",
                                        "idx_budget_groups_deleted_at",
                                        "idx_chat_conversations_agent_id",
                                        "idx_chat_messages_conversation_id",
                                        "idx_expenses_account_id",
                                        "idx_expenses_budget_category_id",
                                        "idx_expenses_date",
                                        "idx_expenses_date_amount",
                                        "idx_expenses_year_month",
                                        "idx_income_entries_account_id",
                                        "idx_income_entries_date",
                                        "idx_income_entries_month",
                                        "idx_income_entries_recurring_template",
                                        "idx_income_entries_source_id",
                                        "idx_maintenance_tasks_vehicle",
                                        "idx_merchant_hints_merchant",
                                        "idx_net_worth_snapshots_date",
                                        "idx_project_contributions_account_id",
                                        "idx_project_contributions_project_id",
                                        "idx_recurring_income_templates_active",
                                        "idx_recurring_income_templates_source_id",
                                        "idx_recurring_templates_active",
                                        "idx_service_logs_task",
                                        "idx_service_logs_vehicle"}));

    // The database and the sidecars SQLite made beside it are private to the user.
    EXPECT_EQ(mode_of(dir.path() / "sub"), 0700u);
    // With the umask of 022 set above, a file created with SQLite's default mode would be 0644, so
    // 0600 has to come from the opening code.
    EXPECT_EQ(mode_of(path), 0600u);
    // `conn` must still be open here, because SQLite normally removes the -wal and -shm files when
    // the last connection closes.
    EXPECT_EQ(mode_of(backup::with_suffix(path, "-wal")), 0600u);
    EXPECT_EQ(mode_of(backup::with_suffix(path, "-shm")), 0600u);

    auto info = log.messages("INFO");
    // 31 is one line for the opening, 29 for the migrations and one for the end. This is an ASSERT
    // because the lines below index into the list.
    ASSERT_EQ(info.size(), 31u);
    EXPECT_EQ(info.front(), "Database opened at " + quoted_path(path));
    // The opening line is at index 0, so the line for version v is at index v.
    for (int v = 1; v <= 29; ++v) EXPECT_EQ(info[v], "Applied migration v" + std::to_string(v));
    EXPECT_EQ(info.back(), "Migrations complete. Current schema version: 29");
}

TEST(OpenDatabase, UpToDateFileAppliesNothing) {
    test::TempDir dir;
    auto path = dir.path() / "tavio.db";
    { ASSERT_TRUE(open_configured(path)); }
    // Capture starts after the first open, so the 29 migration lines of that open are not in the
    // list.
    test::LogCapture log;
    auto c = open_configured(path);
    ASSERT_TRUE(c);
    EXPECT_EQ(versions(*c), range(1, 29));
    // The closing line is logged even when there was nothing to apply.
    EXPECT_EQ(log.messages("INFO"), (std::vector<std::string>{"Database opened at " + quoted_path(path),
                                                               "Migrations complete. Current schema version: 29"}));
}

TEST(OpenDatabase, OlderDatabaseIsBroughtUpAndKeepsItsRows) {
    test::TempDir dir;
    auto path = dir.path() / "tavio.db";
    // At version 11 an income entry is stored by month, and the insert below gives no date.
    build_old_database(path, 11);
    {
        auto c = Connection::open(path).value();
        // The source row comes first because the entry refers to it through source_id.
        ASSERT_TRUE(c.execute_batch(
            "INSERT INTO income_sources (id, name, income_type) VALUES (1, 'Job', 'employment');"
            "INSERT INTO income_entries (id, source_id, amount_cents, month) VALUES (7, 1, 500000, '2024-03');"));
    }
    {
        auto c = open_configured(path);
        ASSERT_TRUE(c);
        EXPECT_EQ(versions(*c), range(1, 29));
        // Reads the old entry back through the upgraded schema, where it has a date.
        auto st = c->prepare("SELECT id, date, month FROM income_entries").value();
        auto row = st.one([](const Row& r) -> Result<std::string> {
            return std::to_string(TRY(r.get<std::int64_t>(0))) + " " + TRY(r.get<std::string>(1)) + " " +
                   TRY(r.get<std::string>(2));
        });
        // The entry keeps its id 7, and its month 2024-03 has become the date 2024-03-01, the
        // first day of that month.
        EXPECT_EQ(row.value(), "7 2024-03-01 2024-03");
        // The one-entry-per-month rule is gone.
        EXPECT_TRUE(c->execute("INSERT INTO income_entries (source_id, amount_cents, date, month) "
                               "VALUES (1, 100, '2024-03-15', '2024-03')"));
    }

    // A database at version 18 holding a service log keeps it through the rebuild of version 19.
    auto path18 = dir.path() / "v18.db";
    build_old_database(path18, 18);
    {
        auto c = Connection::open(path18).value();
        ASSERT_TRUE(c.execute_batch(
            "INSERT INTO vehicles (id, nickname) VALUES (3, 'Car');"
            "INSERT INTO maintenance_tasks (id, vehicle_id, task_type_key) VALUES (4, 3, 'oil');"
            "INSERT INTO maintenance_service_logs (id, vehicle_id, task_id, service_date, odometer_km) "
            "VALUES (5, 3, 4, '2024-01-02', 1000);"));
    }
    // Created after the version 18 file was built and filled, so it holds the messages of this one
    // upgrade.
    test::LogCapture log;
    auto c = open_configured(path18);
    ASSERT_TRUE(c);
    auto row = c->prepare("SELECT task_id, custom_service_name FROM maintenance_service_logs WHERE id = 5")
                   .value()
                   .one([](const Row& r) -> Result<std::string> {
                       // Read as an optional because the column is NULL for a log that names a
                       // task. The lambda then writes the word null, which gives "4null" for task
                       // 4.
                       auto name = TRY(r.get<std::optional<std::string>>(1));
                       return std::to_string(TRY(r.get<std::int64_t>(0))) + (name ? *name : "null");
                   });
    EXPECT_EQ(row.value(), "4null");
    auto info = log.messages("INFO");
    // 13 is the opening line, 11 migrations (19 to 29) and the closing line.
    ASSERT_EQ(info.size(), 13u);
    // Version 19 is at index 1 and version 29 at index 11, hence v - 18.
    for (int v = 19; v <= 29; ++v) EXPECT_EQ(info[v - 18], "Applied migration v" + std::to_string(v));
}

TEST(OpenDatabase, FailingMigrationKeepsEarlierOnesAndIsRetried) {
    test::TempDir dir;
    auto path = dir.path() / "tavio.db";
    build_old_database(path, 10);
    {
        // Migration 11 creates income_sources, then fails on a table that is already there.
        auto c = Connection::open(path).value();
        // The table takes the name that migration 11 wants, so its CREATE TABLE fails after an
        // earlier statement of the same migration has already run.
        ASSERT_TRUE(c.execute_batch("CREATE TABLE income_entries (x)"));
    }
    auto failed = open_configured(path);
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().to_object_text(),
              R"({"message":"table income_entries already exists","type":"database"})");
    {
        auto c = Connection::open(path).value();
        // Version 11 must not be recorded, or the next open would skip it and leave the schema
        // without its tables.
        EXPECT_EQ(versions(c), range(1, 10));
        // Nothing of migration 11 remains, not even its first statement.
        EXPECT_EQ(c.query_value<std::int64_t>("SELECT count(*) FROM sqlite_master WHERE name = 'income_sources'")
                      .value(),
                  0);
        // With the blocking table gone, the next open can start again at migration 11 and run
        // through to 29.
        ASSERT_TRUE(c.execute_batch("DROP TABLE income_entries"));
    }
    auto retried = open_configured(path);
    ASSERT_TRUE(retried) << retried.error().message;
    EXPECT_EQ(versions(*retried), range(1, 29));
}

// An existing database commits each migration on its own: the ones before a failure stay.
TEST(OpenDatabase, ExistingDatabaseKeepsEachMigrationBeforeAFailure) {
    test::TempDir dir;
    auto path = dir.path() / "tavio.db";
    build_old_database(path, 21);
    {
        // Migration 22 applies; 23 creates a table that is already there.
        auto c = Connection::open(path).value();
        ASSERT_TRUE(c.execute_batch("CREATE TABLE recurring_income_templates (x)"));
    }
    // The first attempt starts at version 21, applies 22 and fails at 23. The second starts at 22
    // and fails at once, which shows that a repeated failure neither loses version 22 nor moves
    // past it.
    for (int attempt = 0; attempt < 2; ++attempt) {
        auto failed = open_configured(path);
        ASSERT_FALSE(failed);
        EXPECT_EQ(failed.error().to_object_text(),
                  R"({"message":"table recurring_income_templates already exists","type":"database"})");
        auto c = Connection::open(path).value();
        EXPECT_EQ(versions(c), range(1, 22)) << "attempt " << attempt;
        // The runner's own reading of the version has to agree with the rows in the table.
        EXPECT_EQ(schema_version(c).value(), 22);
    }
    {
        auto c = Connection::open(path).value();
        ASSERT_TRUE(c.execute_batch("DROP TABLE recurring_income_templates"));
    }
    auto retried = open_configured(path);
    ASSERT_TRUE(retried) << retried.error().message;
    EXPECT_EQ(versions(*retried), range(1, 29));
}

// Three files that cannot be used are opened in turn. Each must be refused with its own message
// and keep its exact bytes.
TEST(OpenDatabase, RefusesBadFilesWithoutTouchingThem) {
    test::TempDir dir;

    // Not a database at all.
    auto text = dir.path() / "notes.db";
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // the file is read.
    std::ofstream(text) << std::string(2000, 'x');

    // A database whose schema page is damaged.
    auto corrupt = dir.path() / "corrupt.db";
    { ASSERT_TRUE(open_configured(corrupt)); }
    {
        // Opening for both reading and writing keeps the content. With `out` alone the file would
        // be emptied first.
        std::fstream f(corrupt, std::ios::in | std::ios::out | std::ios::binary);
        // The first 100 bytes of an SQLite file are its header. Leaving them whole means the file
        // is still recognised as a database, and the damage shows when the schema page behind the
        // header is read.
        f.seekp(100);
        f << std::string(200, '\xee');
    }

    // A database from a newer build.
    auto newer = dir.path() / "newer.db";
    {
        auto c = open_configured(newer).value();
        // 30 is one above the newest known version, the smallest number that has to be refused.
        ASSERT_TRUE(c.execute("INSERT INTO schema_version (version, applied_at) VALUES (30, datetime('now'))"));
    }

    struct Case {
        std::filesystem::path path;
        std::string message;
    };
    for (const Case& k : {Case{text, "file is not a database"}, Case{corrupt, "database disk image is malformed"},
                          Case{newer,
                               "This database was created by a newer version of Tavio (schema version 30; this "
                               "version supports up to 29). Update Tavio to open it."}}) {
        SCOPED_TRACE(k.path.filename().string());
        // Taken before the open, so that it can be compared with the bytes afterwards.
        const std::string before = slurp(k.path);
        auto r = open_configured(k.path);
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error().kind, AppError::Kind::Database);
        EXPECT_EQ(r.error().message, k.message);
        EXPECT_EQ(slurp(k.path), before);
    }
    // No write-ahead log may appear next to a file that is not a database.
    EXPECT_FALSE(std::filesystem::exists(backup::with_suffix(text, "-wal")));

    // Uses the plain open, since open_configured refuses this file.
    auto c = Connection::open(newer).value();
    EXPECT_EQ(c.query_value<std::int64_t>("SELECT MAX(version) FROM schema_version").value(), 30);
}

TEST(OpenDatabase, UnopenableFolderIsAFileError) {
    test::TempDir dir;
    // A regular file stands where a parent folder is needed, so creating `child` beneath it must
    // fail.
    std::ofstream(dir.path() / "plain") << "x";
    auto r = init_db(dir.path() / "plain" / "child");
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().kind, AppError::Kind::File);
    // Finding the text at position 0 means the message starts with it. The rest comes from the
    // system and is not compared.
    EXPECT_EQ(r.error().message.rfind("Failed to create app data directory: ", 0), 0u) << r.error().message;
}

// ---------------------------------------------------------------- the database state

namespace {

// Needs no tables, so it works on an empty in-memory database and succeeds once a connection is
// reached.
Result<std::int64_t> select_one(Connection& c) { return c.query_value<std::int64_t>("SELECT 1"); }

// Installs the connection through with_active, which hands over the dataset even when nothing is
// open. with_db could not do this, as it answers "not configured" until a connection exists.
void open_memory(DbState& state, const char* id) {
    auto r = with_active(state, [&](ActiveDataset& a) -> Result<void> {
        a.id = id;
        a.conn = TRY(Connection::open_in_memory());
        return {};
    });
    ASSERT_TRUE(r);
}

}  // namespace

// Goes from an empty state to an open one, first on the state directly and then through the
// application.
TEST(DbState, NoOpenDatasetAnswersNotConfigured) {
    DbState state;
    auto r = with_db(state, select_one);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().to_object_text(), kNotConfigured);

    // Through the application: neither an unregistered nor an empty state reaches a connection.
    App app(App::Hooks{}, 1);
    EXPECT_EQ(with_db(app, select_one).error().to_object_text(), kNotConfigured);
    // The test keeps its own pointer to the state it registers, so it can open a dataset there
    // later without going through the application.
    auto registered = std::make_shared<DbState>();
    app.manage(registered);
    EXPECT_EQ(with_db(app, select_one).error().to_object_text(), kNotConfigured);

    open_memory(*registered, "default");
    // The connection was opened through the test's pointer after registration, so an answer here
    // shows that the application uses the same state and not a copy.
    EXPECT_EQ(with_db(app, select_one).value(), 1);
    auto id = with_active(app, [](ActiveDataset& a) -> Result<std::string> { return *a.id; });
    EXPECT_EQ(id.value(), "default");
}

TEST(DbState, AFaultInsideTheLockPoisonsItForGood) {
    DbState state;
    open_memory(state, "default");

    // An error value is an ordinary answer and leaves the lock healthy.
    auto err = with_db(state, [](Connection&) -> Result<void> { return fail(AppError::validation("no")); });
    EXPECT_EQ(err.error().message, "no");
    EXPECT_FALSE(state.poisoned());

    // A fault that unwinds through the lock, on another thread, poisons it.
    std::thread worker([&] {
        // An exception that leaves a thread's function ends the process, so it is caught here,
        // after it has already unwound through with_db and its lock.
        try {
            (void)with_db(state, [](Connection&) -> Result<void> { throw std::logic_error("bug"); });
        } catch (const std::logic_error&) {
        }
    });
    // Joining first makes sure the fault has happened before the flag is read.
    worker.join();
    EXPECT_TRUE(state.poisoned());

    // Repeated calls show that a refusal does not clear the poison. with_active is refused as
    // well, so it is no way around it.
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(with_db(state, select_one).error().to_object_text(), kPoisoned);
        auto active = with_active(state, [](ActiveDataset&) -> Result<void> { return {}; });
        EXPECT_EQ(active.error().to_object_text(), kPoisoned);
    }
    // The mutex itself was released: taking it again does not block.
    EXPECT_FALSE(state.lock().has_value());
}

TEST(DbState, CommandsAreSerialised) {
    DbState state;
    open_memory(state, "default");
    ASSERT_TRUE(with_db(state, [](Connection& c) { return c.execute_batch("CREATE TABLE n (v INTEGER)"); }));
    ASSERT_TRUE(with_db(state, [](Connection& c) { return c.execute("INSERT INTO n VALUES (0)"); }));

    // Read-modify-write from several threads on a connection without SQLite's own mutex.
    std::vector<std::thread> threads;
    // Four threads add 1 two hundred times each to a value that starts at 0.
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 200; ++i) {
                // The read and the update share one with_db call, so the lock covers both. Split
                // over two calls, two threads could read the same value and one addition would be
                // lost.
                auto r = with_db(state, [](Connection& c) -> Result<void> {
                    auto v = TRY(c.query_value<std::int64_t>("SELECT v FROM n"));
                    TRY(c.execute("UPDATE n SET v = ?1", v + 1));
                    return {};
                });
                // A failed ASSERT returns from this lambda, which ends this thread's loop but not
                // the others.
                ASSERT_TRUE(r);
            }
        });
    }
    for (auto& t : threads) t.join();
    // 4 x 200 = 800. A lower number would mean that a thread overwrote another's addition.
    EXPECT_EQ(with_db(state, [](Connection& c) { return c.query_value<std::int64_t>("SELECT v FROM n"); }).value(), 800);
}
