// export_backup and import_backup through the dispatcher: round trip, dialogs, the source rule,
// refused files and faults during a restore.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <functional>
#include <future>
#include <iterator>
#include <map>
#include <set>
#include <thread>

#include "base/clock.hpp"
#include "commands/mod.hpp"
#include "data_root/datasets.hpp"
#include "db/backup.hpp"
#include "db/migrations.hpp"
#include "secrets/credentials.hpp"
#include "secrets/session_store.hpp"
#include "support/base64url.hpp"
#include "support/dataset.hpp"
#include "support/files.hpp"
#include "support/log_capture.hpp"

using namespace tavio;
namespace fs = std::filesystem;
using nlohmann::json;
using tavio::test::slurp;

namespace {

using test::kNotConfigured;
// The one answer for a picked file whose content is refused. The particular reason goes to the
// WARN log, which is why the tests of refused files compare both.
const std::string kInvalid = R"({"message":"Invalid backup file","type":"file"})";
// Given for a source that belongs to a profile other than the open one, as judged by where the
// path really leads.
const std::string kOtherProfile = R"({"message":"Cannot restore from a file inside another profile's data","type":"file"})";
// Kept apart from the refusal for other profiles: here the picked file is the very database that
// the restore would replace.
const std::string kOwnDatabase =
    R"({"message":"This is the open profile's own database: pick a backup file to restore from","type":"file"})";

// A database as a build left it after the first `migrations` migrations, plus `sql`.
void make_database(const fs::path& path, size_t migrations, const std::string& sql = "") {
    // The parent may be a dataset folder that does not exist yet. A failed ASSERT in this helper
    // leaves the helper alone, and the calling test goes on.
    fs::create_directories(path.parent_path());
    auto c = db::Connection::open(path).value();
    // The tests write these files by the dozen, and none has to survive a power cut, so the waits
    // for the disk are skipped.
    ASSERT_TRUE(c.execute_batch("PRAGMA synchronous=OFF"));
    // Running a prefix of the migrations gives a true older schema. With 0 the schema_version
    // table exists and the application's tables do not; one of the refused files below relies on
    // that to insert a version by hand.
    ASSERT_TRUE(db::run_migrations(c, db::migrations().first(migrations)));
    if (!sql.empty()) {
        auto r = c.execute_batch(sql);
        ASSERT_TRUE(r) << r.error().message;
    }
}

// A current backup holding the one budget group "From backup".
void make_backup(const fs::path& path) {
    make_database(path, db::kLatestSchemaVersion, "INSERT INTO budget_groups (name) VALUES ('From backup')");
}

// Files a restore leaves behind when it does not clean up after itself.
std::vector<std::string> leftovers(const fs::path& dir) {
    // Both patterns are needed, because ".pre-restore" does not contain ".restore". Searching
    // inside the name also finds companions such as a leftover "-wal".
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(dir)) {
        const auto name = e.path().filename().string();
        if (name.find(".pre-restore") != std::string::npos || name.find(".restore") != std::string::npos)
            out.push_back(name);
    }
    return out;
}

// The same schema as the earlier installation could spell it: other line breaks and indentation,
// keyword case and spacing, and quoted names ("x", `x`, [x]).
const char* const kRespell =
    "UPDATE sqlite_master SET sql = replace(replace(replace(replace(sql, char(10), char(10) || '    '), "
    "'NOT NULL', 'not   null'), 'REFERENCES budget_groups(id)', 'REFERENCES \"budget_groups\" ( [id] )'), "
    "'CREATE TABLE accounts', 'CREATE TABLE `accounts`') WHERE sql IS NOT NULL;"
    "UPDATE sqlite_master SET sql = replace(sql, 'CREATE INDEX idx_expenses_date_amount ON expenses(date, amount_cents)', "
    "'create index \"idx_expenses_date_amount\" on \"expenses\" ( date ,amount_cents )') WHERE type = 'index';";

std::string respelled(const std::string& more = "") {
    // SQLite accepts changes to sqlite_master only while writable_schema is on. It is switched off
    // before `more`, which then runs as ordinary SQL.
    return std::string("PRAGMA writable_schema=ON;") + kRespell + "PRAGMA writable_schema=OFF;" + more;
}

// Adds to the dataset fixture the two moves these tests repeat: importing a given file, and
// putting faults or probes into the copy and rename of a backup operation.
class Backup : public test::Dataset {
protected:
    // The answer is queued before the call because the command asks for its file while it runs.
    test::Answer import_from(const fs::path& p) {
        dialogs_->answer(p);
        return call("import_backup");
    }
    // Replaces the file operations of restores and exports.
    // The file seam with `copy` and `rename` replaced.
    void use_ops(std::function<std::error_code(const fs::path&, const fs::path&)> copy,
                 std::function<std::error_code(const fs::path&, const fs::path&)> rename) {
        // Starting from the real operations leaves those not named here unchanged. The replacement
        // stays in force until the next call, so a test that wants a working disk again has to put
        // the real ones back.
        files::Ops ops = files::os();
        ops.copy = std::move(copy);
        ops.rename = std::move(rename);
        app_.set_files(std::move(ops));
    }
};

}  // namespace

TEST_F(Backup, ExportThenRestoreRoundTrips) {
    test::LogCapture log;
    // The suggested file name takes the clock's date, 2025-03-07 here. The instant is the real one
    // and the date is fixed separately.
    pin_clock(std::make_shared<FixedClock>(std::chrono::system_clock::now(),
                                           std::chrono::year_month_day{std::chrono::year{2025}, std::chrono::March,
                                                                       std::chrono::day{7}}));
    add_group("Groceries");
    add_group("Housing");
    exec("INSERT INTO config (key, value) VALUES ('onboarding_completed', 'true')");

    // The space in the name checks that the path reaches the answer, the file and the log
    // unchanged.
    const fs::path dest = outside() / "my backup.db";
    dialogs_->answer(dest);
    auto exported = call("export_backup");
    ASSERT_TRUE(exported.ok) << exported.text;
    EXPECT_EQ(exported.json(), (json{{"path", dest.string()}}));

    // One question per export. The empty title and the single "db" filter are what the dialog is
    // given, so changing either is a visible change.
    const auto calls = dialogs_->calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].kind, "save");
    EXPECT_EQ(calls[0].title, "");
    EXPECT_EQ(calls[0].suggested, "tavio-backup-2025-03-07.db");
    ASSERT_EQ(calls[0].filters.size(), 1u);
    EXPECT_EQ(calls[0].filters[0].name, "SQLite Database");
    EXPECT_EQ(calls[0].filters[0].extensions, std::vector<std::string>{"db"});
    // The dialog is asked on another thread than the one that called the command.
    EXPECT_NE(calls[0].thread, std::this_thread::get_id());

    // The backup is one private file, complete without sidecars.
    struct stat st {};
    // Mode 0600 lets the owner alone read and write the file; a backup holds the profile's whole
    // financial data.
    ASSERT_EQ(::stat(dest.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_FALSE(fs::exists(db::backup::with_suffix(dest, "-wal")));
    // A directory listing includes names that start with a dot, so a temporary file left beside
    // the backup would show up here.
    std::vector<std::string> hidden;
    for (const auto& e : fs::directory_iterator(outside())) hidden.push_back(e.path().filename().string());
    EXPECT_EQ(hidden, std::vector<std::string>{"my backup.db"});

    // Later changes are undone by the restore.
    add_group("Added later");
    // Together with the added group and the changed setting this covers an insert, a delete and an
    // update. A restore that merged the backup into the database would leave at least one of them
    // standing.
    exec("DELETE FROM budget_groups WHERE name = 'Groceries'");
    exec("UPDATE config SET value = 'no' WHERE key = 'onboarding_completed'");

    auto restored = import_from(dest);
    ASSERT_TRUE(restored.ok) << restored.text;
    // A restore answers true; a cancelled one answers false.
    EXPECT_EQ(restored.text, "true");
    EXPECT_EQ(groups(), (std::vector<std::string>{"Groceries", "Housing"}));
    EXPECT_EQ(rows("config WHERE value = 'true'"), 1);
    EXPECT_EQ(dialogs_->calls().back().kind, "pick");
    EXPECT_TRUE(dialogs_->calls().back().suggested.empty());

    // The restored database is the open one and takes writes; nothing of the restore is left.
    add_group("After restore");
    // The write goes through the connection opened after the restore, so it would fail or vanish
    // if the application were still on the old file.
    EXPECT_EQ(groups().back(), "After restore");
    EXPECT_TRUE(leftovers(root()).empty());
    EXPECT_TRUE(fs::exists(dest));

    // Both outcomes are logged with the path. The absence of WARN and ERROR shows that no step
    // failed and was quietly worked around.
    auto info = log.messages("INFO");
    EXPECT_NE(std::find(info.begin(), info.end(), "Database backup exported to " + dest.string()), info.end());
    EXPECT_NE(std::find(info.begin(), info.end(), "Database restored from " + dest.string()), info.end());
    EXPECT_TRUE(log.messages("WARN").empty());
    EXPECT_TRUE(log.messages("ERROR").empty());
}

// A database moved from the earlier installation spells its schema otherwise; its structure is ours,
// so its backups restore, and a backup of it round-trips.
TEST_F(Backup, ARespelledSchemaRestoresAndRoundTrips) {
    test::LogCapture log;
    // Rewrites the schema text of the open profile itself, so the spelling is tested first in the
    // database that is exported and restored into, and later in the picked file.
    exec(respelled());
    // An open connection keeps the schema it has already parsed. Closing and opening again makes
    // SQLite read the respelled statements.
    close_dataset();
    open("default");
    // SQL replace() leaves the text alone when it finds nothing, so a pattern that no longer
    // matched would turn this into a test of the ordinary schema. These three checks stop the test
    // in that case.
    ASSERT_GT(count("SELECT count(*) FROM sqlite_master WHERE sql LIKE '%not   null%'"), 0);
    ASSERT_GT(count("SELECT count(*) FROM sqlite_master WHERE sql LIKE '%\"budget_groups\" ( [id] )%'"), 0);
    ASSERT_EQ(count("SELECT count(*) FROM sqlite_master WHERE sql LIKE 'create index \"idx_expenses_date_amount\"%'"), 1);
    add_group("Moved");

    const fs::path dest = outside() / "moved.db";
    dialogs_->answer(dest);
    auto exported = call("export_backup");
    ASSERT_TRUE(exported.ok) << exported.text;
    add_group("Later");
    auto restored = import_from(dest);
    // The answer says just that the file is invalid; the WARN line appended here gives the reason
    // when the restore fails.
    ASSERT_TRUE(restored.ok) << restored.text << " " << (log.messages("WARN").empty() ? "" : log.messages("WARN").back());
    EXPECT_EQ(groups(), std::vector<std::string>{"Moved"});

    // A file of this build restores into the moved database, and a respelled older file is migrated.
    make_backup(outside() / "current.db");
    ASSERT_TRUE(import_from(outside() / "current.db").ok);
    EXPECT_EQ(groups(), std::vector<std::string>{"From backup"});
    // After 25 migrations the file still needs the later ones, so these have to run on tables
    // whose statements are spelled differently.
    make_database(outside() / "older.db", 25, respelled("INSERT INTO budget_groups (name) VALUES ('Older')"));
    auto older = import_from(outside() / "older.db");
    ASSERT_TRUE(older.ok) << older.text << " " << (log.messages("WARN").empty() ? "" : log.messages("WARN").back());
    EXPECT_EQ(groups(), std::vector<std::string>{"Older"});
    EXPECT_EQ(count("SELECT max(version) FROM schema_version"), db::kLatestSchemaVersion);
    EXPECT_TRUE(log.messages("WARN").empty());
}

TEST_F(Backup, CancelledDialogsChangeNothing) {
    add_group("Kept");
    // A committed row that starts out in the write-ahead log, which gives the checkpoint something
    // to fold in.
    exec("INSERT INTO budget_groups (name) VALUES ('In the log')");

    dialogs_->answer(std::nullopt);
    auto exported = call("export_backup");
    ASSERT_TRUE(exported.ok) << exported.text;
    // The export answers null for a cancellation and an object with the path otherwise. The import
    // answers false and true.
    EXPECT_EQ(exported.text, "null");
    // The checkpoint ran before the dialog.
    EXPECT_EQ(fs::file_size(db::backup::with_suffix(db_path(), "-wal")), 0u);

    // An answer that is not a local file path counts as a cancellation too.
    dialogs_->answer(fs::path("relative/backup.db"));
    // "relative/backup.db" depends on the working directory, so it names no definite place, and
    // nothing is written under it.
    EXPECT_EQ(call("export_backup").text, "null");
    EXPECT_TRUE(fs::is_empty(outside()));

    dialogs_->answer(std::nullopt);
    auto imported = call("import_backup");
    ASSERT_TRUE(imported.ok) << imported.text;
    EXPECT_EQ(imported.text, "false");
    // The row that was in the log is still there after the checkpoint, so emptying the log lost
    // nothing.
    EXPECT_EQ(groups(), (std::vector<std::string>{"Kept", "In the log"}));
}

TEST_F(Backup, TheInterfaceCanAskWhetherFilesCanBeChosen) {
    EXPECT_EQ(call("can_choose_files").text, "true");
    close_dataset();  // no dataset is needed to ask
    EXPECT_EQ(call("can_choose_files").text, "true");
    // From here there are no dialogs to ask, and the import must refuse at once instead of waiting
    // for a choice.
    dialogs_->close_all();
    EXPECT_EQ(call("can_choose_files").text, "false");
    auto imported = call("import_backup");
    EXPECT_FALSE(imported.ok);
    EXPECT_EQ(imported.text, R"({"message":"File choosing is available in the desktop window.","type":"unavailable"})");
    // The list is still empty after the refusal, so the command found out without putting the
    // question.
    EXPECT_TRUE(dialogs_->calls().empty());
}

TEST_F(Backup, BothNeedAnOpenDataset) {
    close_dataset();
    auto exported = call("export_backup");
    EXPECT_FALSE(exported.ok);
    EXPECT_EQ(exported.text, kNotConfigured);
    // The export looks for an open dataset before it asks for a place, so no choice is requested
    // that could not be used.
    EXPECT_TRUE(dialogs_->calls().empty());

    // The import asks for its file first, then finds nothing to restore into.
    make_backup(outside() / "b.db");
    auto imported = import_from(outside() / "b.db");
    EXPECT_FALSE(imported.ok);
    EXPECT_EQ(imported.text, kNotConfigured);
}

// The ban covers the database under whatever path it is reached, together with its log and
// shared-memory files. An ordinary file elsewhere is overwritten.
TEST_F(Backup, ExportRefusesTheOpenDatabaseAndReplacesOtherFiles) {
    add_group("Kept");
    fs::create_symlink(db_path(), outside() / "link.db");
    // Five roads to the same database: its path, its two companions, a link from outside, and a
    // path with a superfluous "." in it. Comparing path texts would miss the last two.
    const fs::path targets[] = {db_path(), db::backup::with_suffix(db_path(), "-wal"),
                                db::backup::with_suffix(db_path(), "-shm"), outside() / "link.db",
                                root() / "." / "tavio.db"};
    for (const auto& target : targets) {
        dialogs_->answer(target);
        auto r = call("export_backup");
        EXPECT_FALSE(r.ok) << target;
        EXPECT_EQ(r.text, R"({"message":"Cannot save a backup over the open database","type":"file"})") << target;
    }
    // The refusals neither damaged the file nor left the connection unable to write.
    EXPECT_EQ(groups(), std::vector<std::string>{"Kept"});
    add_group("Still writable");

    // Another file is replaced by the backup.
    const fs::path existing = outside() / "old.db";
    std::ofstream(existing) << "an older file";
    dialogs_->answer(existing);
    ASSERT_TRUE(call("export_backup").ok);
    EXPECT_NE(slurp(existing), "an older file");
    // Restoring from the replaced file shows that it is a whole backup and not new bytes laid over
    // an old file: both groups come back.
    auto r = import_from(existing);
    ASSERT_TRUE(r.ok) << r.text;
    EXPECT_EQ(groups(), (std::vector<std::string>{"Kept", "Still writable"}));
}

// Every file under `dir` (links not followed) with its bytes.
std::map<std::string, std::string> tree(const fs::path& dir) {
    // Relative paths are the keys, so comparing two of these maps shows files added, removed and
    // changed at once.
    std::map<std::string, std::string> out;
    for (const auto& e : fs::recursive_directory_iterator(dir)) {
        // The link check comes first because is_regular_file() follows links and would accept one
        // that points to a file.
        if (e.is_symlink() || !e.is_regular_file()) continue;
        // The name is relative to `dir`, so the skip that follows hits the open database at the
        // top and its companions, while "datasets/other/tavio.db" is still compared.
        const std::string name = fs::relative(e.path(), dir).string();
        // The open database's own files change with every read; its rows are compared instead.
        if (name.starts_with("tavio.db")) continue;
        out[name] = slurp(e.path());
    }
    return out;
}

TEST_F(Backup, ExportRefusesEveryPlaceInsideTheDataRoot) {
    add_group("Kept");
    // Another profile's database, the registry and its companions, the avatars.
    make_database(root() / "datasets" / "other" / "tavio.db", 3);
    std::ofstream(root() / "datasets.json") << "[]";
    std::ofstream(root() / "local-label-sequence.json") << "{}";
    fs::create_directories(root() / "profiles");
    std::ofstream(root() / "profiles" / "avatars.db") << "pictures";
    // Both links lie outside the data root but lead into it: one to the folder, one to a single
    // file. The refusal has to follow them to see that.
    fs::create_symlink(root(), outside() / "root-link");
    fs::create_symlink(root() / "datasets.json", outside() / "registry-link.json");
    exec("PRAGMA wal_checkpoint(TRUNCATE)");
    // Taken once every file is in place, and compared after all the refusals.
    const auto before = tree(root());

    // The message names the data root, which differs from run to run, so it is built the way the
    // application writes it.
    const std::string refusal =
        AppError::validation("Cannot save a backup inside Tavio's data folder (" + db::backup::path_text(root()) +
                             "): choose a folder outside it")
            .to_object_text();
    // The targets cover files that exist and names that do not yet, the root itself, a detour
    // through "..", and paths through both links. A name with no file behind it must be placed by
    // its folder.
    const fs::path targets[] = {
        root() / "datasets" / "other" / "tavio.db",
        root() / "datasets.json",
        root() / "local-label-sequence.json",
        root() / "profiles" / "avatars.db",
        root() / "profiles" / "new.db",
        root() / "imports" / "backup.db",
        root() / "backup.db",
        root(),
        root() / "datasets" / ".." / "backup.db",
        outside() / "root-link" / "datasets.json",
        outside() / "root-link" / "fresh.db",
        outside() / "registry-link.json",
    };
    for (const auto& target : targets) {
        dialogs_->answer(target);
        auto r = call("export_backup");
        EXPECT_FALSE(r.ok) << target;
        EXPECT_EQ(r.text, refusal) << target;
    }
    // A refusal must come before anything is written: a file created and then removed would pass,
    // but one truncated or left behind would not.
    EXPECT_EQ(tree(root()), before);
    EXPECT_EQ(groups(), std::vector<std::string>{"Kept"});

    // A folder beside the data root whose name starts the same is outside it.
    const fs::path beside = root().parent_path() / (root().filename().string() + "-backups");
    fs::create_directories(beside);
    dialogs_->answer(beside / "b.db");
    auto r = call("export_backup");
    EXPECT_TRUE(r.ok) << r.text;
}

TEST_F(Backup, RefusedFilesLeaveTheOpenDatabaseUntouched) {
    // `make` writes the bad file at the path it is given. `reason` is the end of the WARN line,
    // after the path.
    struct Case {
        const char* what;
        std::function<void(const fs::path&)> make;
        std::string reason;  // as the WARN line gives it
    };
    // The cases run from files SQLite cannot read, through schemas of other applications, to our
    // own schema with one detail changed. Their texts name schema version 29, the version that
    // db::kLatestSchemaVersion produces here, so a new migration means updating them.
    const Case cases[] = {
        {"a text file", [](const fs::path& p) { std::ofstream(p) << "Date,Amount\n2025-01-02,12.50\n"; },
         "file is not a database"},
        {"an empty file", [](const fs::path& p) { std::ofstream{p}; }, "file is not a database"},
        {"a database with a damaged page",
         [](const fs::path& p) {
             // The recursive query counts from 1 to 3000 and inserts one group for each number, so
             // the damaged file is otherwise an ordinary one with plenty of rows.
             make_database(p, db::kLatestSchemaVersion,
                           "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 3000) "
                           "INSERT INTO budget_groups (name) SELECT 'group ' || i FROM n");
             // Opened for reading and writing so that the rest of the file stays. Page 1 with its
             // header is left intact: the file still opens as a database, and the integrity check
             // is what finds the damage.
             std::fstream f(p, std::ios::in | std::ios::out | std::ios::binary);
             f.seekp(4096);  // the second page
             f << std::string(4096, '\xff');
         },
         "integrity check: *** in database main ***\\nPage 2: btreeInitPage() returns error code 11"},
        {"another application's database",
         [](const fs::path& p) { make_database(p, 0, "CREATE TABLE notes (id INTEGER PRIMARY KEY, body TEXT)"); },
         "no table budget_groups"},
        {"another application's budget_groups",
         [](const fs::path& p) {
             // The table name is ours and a version row claims schema 2, but there is a `label`
             // column where that version has others. The table is therefore judged by its columns
             // and not by its name.
             make_database(p, 0,
                           "CREATE TABLE budget_groups (id INTEGER PRIMARY KEY, label TEXT);"
                           "INSERT INTO schema_version VALUES (2, '2024-01-01')");
         },
         "table budget_groups does not have the columns of schema version 2"},
        {"our schema with a table of another application",
         [](const fs::path& p) { make_database(p, db::kLatestSchemaVersion, "CREATE TABLE notes (body TEXT)"); },
         "table notes is not part of schema version 29"},
        {"our schema with a trigger",
         [](const fs::path& p) {
             // Every table is right, yet the next account created after a restore would wipe the
             // budget groups. Objects beyond the schema are refused for what they could do to
             // later writes.
             make_database(p, db::kLatestSchemaVersion,
                           "CREATE TRIGGER t AFTER INSERT ON accounts BEGIN DELETE FROM budget_groups; END");
         },
         "trigger t is not part of schema version 29"},
        {"our schema with a view",
         [](const fs::path& p) { make_database(p, db::kLatestSchemaVersion, "CREATE VIEW v AS SELECT 1"); },
         "view v is not part of schema version 29"},
        {"a newer schema version",
         [](const fs::path& p) {
             // Version 99 lies above the newest one this build knows, so there is no schema to
             // compare the file with.
             make_database(p, db::kLatestSchemaVersion,
                           "INSERT INTO schema_version (version, applied_at) VALUES (99, datetime('now'))");
         },
         "unknown schema version 99"},
        {"a database from before budgets", [](const fs::path& p) { make_database(p, 1); }, "no table budget_groups"},
        {"a directory", [](const fs::path& p) { fs::create_directory(p); }, "not a regular file"},
        // Valid at version 11 but for a row pointing nowhere, which migration 12 would refuse.
        {"an older backup with an income entry of no source",
         [](const fs::path& p) {
             // No income source has id 42. SQLite takes the row because it enforces foreign keys
             // only on a connection that switches them on.
             make_database(p, 11,
                           "INSERT INTO budget_groups (name) VALUES ('From backup');"
                           "INSERT INTO income_entries (source_id, amount_cents, month) VALUES (42, 100, '2024-01')");
         },
         "income_entries.source_id of rowid 1 points to no row of income_sources"},
        // Same table and column names, other definitions: later writes would fail or act otherwise.
        {"a table with an extra CHECK constraint",
         [](const fs::path& p) {
             // ALTER TABLE cannot add a CHECK to an existing column, so the stored statement is
             // edited. After a restore this one would refuse an account name of three or more
             // characters.
             make_database(p, db::kLatestSchemaVersion,
                           "PRAGMA writable_schema=ON;"
                           "UPDATE sqlite_master SET sql = replace(sql, 'name TEXT NOT NULL', "
                           "'name TEXT NOT NULL CHECK (length(name) < 3)') WHERE name = 'accounts';"
                           "PRAGMA writable_schema=OFF;");
         },
         "table accounts does not have the definition of schema version 29"},
        {"a table with a hidden generated column",
         [](const fs::path& p) {
             make_database(p, db::kLatestSchemaVersion,
                           "ALTER TABLE accounts ADD COLUMN shadow INTEGER GENERATED ALWAYS AS (balance_cents * 2)");
         },
         "table accounts does not have the columns of schema version 29"},
        {"other foreign-key actions",
         [](const fs::path& p) {
             // With this action, deleting a budget group would silently take its categories along.
             make_database(p, db::kLatestSchemaVersion,
                           "PRAGMA writable_schema=ON;"
                           "UPDATE sqlite_master SET sql = replace(sql, 'REFERENCES budget_groups(id)', "
                           "'REFERENCES budget_groups(id) ON DELETE CASCADE') WHERE name = 'budget_categories';"
                           "PRAGMA writable_schema=OFF;");
         },
         "table budget_categories does not have the foreign keys of schema version 29"},
        {"a respelled table with an extra CHECK constraint",
         [](const fs::path& p) {
             // Combines the harmless respelling with a real difference. The search text is 'not
             // null' because kRespell has already rewritten the original wording; ignoring
             // spelling must not hide the added CHECK.
             make_database(p, db::kLatestSchemaVersion,
                           std::string("PRAGMA writable_schema=ON;") + kRespell +
                               "UPDATE sqlite_master SET sql = replace(sql, 'not   null', "
                               "'not null check(length(name)<3)') WHERE name = 'accounts';"
                               "PRAGMA writable_schema=OFF;");
         },
         "table accounts does not have the definition of schema version 29"},
        {"another collation",
         [](const fs::path& p) {
             // With NOCASE, "Cash" and "cash" compare as equal, so comparing and sorting account
             // names would change without a visible change to the columns.
             make_database(p, db::kLatestSchemaVersion,
                           "PRAGMA writable_schema=ON;"
                           "UPDATE sqlite_master SET sql = replace(sql, 'name TEXT NOT NULL', "
                           "'name TEXT NOT NULL COLLATE NOCASE') WHERE name = 'accounts';"
                           "PRAGMA writable_schema=OFF;");
         },
         "table accounts does not have the definition of schema version 29"},
        {"an index left out",
         [](const fs::path& p) { make_database(p, db::kLatestSchemaVersion, "DROP INDEX idx_expenses_date_amount"); },
         "index idx_expenses_date_amount of schema version 29 is missing"},
        {"a unique index where a plain one belongs",
         [](const fs::path& p) {
             // Same name and columns, but two expenses of the same amount on one day would no
             // longer be accepted.
             make_database(p, db::kLatestSchemaVersion,
                           "DROP INDEX idx_expenses_date_amount;"
                           "CREATE UNIQUE INDEX idx_expenses_date_amount ON expenses (date, amount_cents)");
         },
         "index idx_expenses_date_amount does not have the definition of schema version 29"},
        {"an index on an expression",
         [](const fs::path& p) {
             // The index keeps its name and its number of terms, but the second is now a
             // calculation rather than the column.
             make_database(p, db::kLatestSchemaVersion,
                           "DROP INDEX idx_expenses_date_amount;"
                           "CREATE INDEX idx_expenses_date_amount ON expenses (date, amount_cents * 2)");
         },
         "index idx_expenses_date_amount does not have the definition of schema version 29"},
        {"an index on other columns",
         [](const fs::path& p) {
             // The leading date is gone, so the index would no longer serve a search by date.
             make_database(p, db::kLatestSchemaVersion,
                           "DROP INDEX idx_expenses_date_amount;"
                           "CREATE INDEX idx_expenses_date_amount ON expenses (amount_cents)");
         },
         "index idx_expenses_date_amount does not have the definition of schema version 29"},
    };
    add_group("Kept");
    test::LogCapture log;
    int n = 0;
    for (const auto& c : cases) {
        // A separate file for each case also ties the WARN line to it: a line left over from the
        // case before would carry another name.
        const fs::path p = outside() / ("case" + std::to_string(n++) + ".db");
        c.make(p);
        auto r = import_from(p);
        EXPECT_FALSE(r.ok) << c.what;
        EXPECT_EQ(r.text, kInvalid) << c.what;
        // The log keeps growing over the cases, so the last line belongs to this one. The empty
        // string stands in when there is none, because back() on an empty vector is undefined.
        const auto warnings = log.messages("WARN");
        EXPECT_EQ(warnings.empty() ? "" : warnings.back(), "Backup file " + db::quoted_path(p) + " refused: " + c.reason)
            << c.what;
        EXPECT_EQ(groups(), std::vector<std::string>{"Kept"}) << c.what;
        EXPECT_TRUE(leftovers(root()).empty()) << c.what;
    }

    // A file that cannot be read is not called invalid: the answer passes on the system's own
    // reason.
    auto r = import_from(outside() / "missing.db");
    EXPECT_EQ(r.text, R"({"message":"Cannot read backup file: No such file or directory","type":"file"})");
    add_group("Still writable");
}

// Where a source may lie depends on which profile is open. The test goes through the default
// profile, whose folder is the data root itself, and then through "abc", whose folder is below
// datasets.
TEST_F(Backup, SourcesFromOtherProfilesAreRefused) {
    add_group("Default data");
    make_backup(root() / "beside-default.db");
    make_backup(root() / "datasets" / "x" / "tavio.db");
    make_backup(outside() / "outside.db");

    // With the default dataset open: its own folder (the root) yes, the other datasets no.
    auto r = import_from(root() / "datasets" / "x" / "tavio.db");
    EXPECT_EQ(r.text, kOtherProfile);
    // The open database itself, by any road, has its own refusal.
    r = import_from(db_path());
    EXPECT_EQ(r.text, kOwnDatabase);
    // A link is followed before the path is judged, so this still counts as the open database.
    fs::create_symlink(db_path(), outside() / "link-to-open.db");
    r = import_from(outside() / "link-to-open.db");
    EXPECT_EQ(r.text, kOwnDatabase);
    EXPECT_EQ(groups(), std::vector<std::string>{"Default data"});
    // The file lies in the default profile's own folder, so it is accepted although it is inside
    // the data root.
    r = import_from(root() / "beside-default.db");
    ASSERT_TRUE(r.ok) << r.text;
    EXPECT_EQ(groups(), std::vector<std::string>{"From backup"});

    // With "abc" open: only its own folder and places outside the root.
    open("abc");
    add_group("abc data");
    make_backup(root() / "datasets" / "abc" / "own.db");
    // "abcd" begins with "abc", so a check of leading characters would take this folder for the
    // open profile's own.
    make_backup(root() / "datasets" / "abcd" / "tavio.db");
    fs::create_symlink(root() / "datasets" / "x" / "tavio.db", outside() / "link-to-x.db");
    // Now the root's files belong to another profile, including beside-default.db, which was
    // accepted a moment ago. The last path lies outside the root but links to a database inside
    // it.
    for (const fs::path& p : {root() / "tavio.db", root() / "beside-default.db", root() / "datasets" / "abcd" / "tavio.db",
                              outside() / "link-to-x.db"}) {
        r = import_from(p);
        EXPECT_EQ(r.text, kOtherProfile) << p;
        EXPECT_EQ(groups(), std::vector<std::string>{"abc data"}) << p;
    }
    r = import_from(root() / "datasets" / "abc" / "tavio.db");
    EXPECT_EQ(r.text, kOwnDatabase);
    EXPECT_EQ(groups(), std::vector<std::string>{"abc data"});
    r = import_from(root() / "datasets" / "abc" / "own.db");
    ASSERT_TRUE(r.ok) << r.text;
    EXPECT_EQ(groups(), std::vector<std::string>{"From backup"});
    // Both backups hold the same single group. Without this extra one, the next restore could do
    // nothing and still pass.
    add_group("second");
    r = import_from(outside() / "outside.db");
    ASSERT_TRUE(r.ok) << r.text;
    EXPECT_EQ(groups(), std::vector<std::string>{"From backup"});
    EXPECT_TRUE(leftovers(dataset_dir("abc")).empty());
}

TEST_F(Backup, AnOlderBackupIsRestoredAndMigrated) {
    const fs::path old = outside() / "old.db";
    // Ten migrations leave a file that lacks the tables and columns added later.
    make_database(old, 10, "INSERT INTO budget_groups (name) VALUES ('Old group')");
    auto r = import_from(old);
    ASSERT_TRUE(r.ok) << r.text;
    EXPECT_EQ(groups(), std::vector<std::string>{"Old group"});
    // schema_version has a row for each migration applied, so the count equals the newest version
    // once the remaining ones have run.
    EXPECT_EQ(rows("schema_version"), db::kLatestSchemaVersion);
    // Tables of later migrations exist again.
    EXPECT_EQ(rows("projects"), 0);
    // The old row has been given the later deleted_at column with NULL in it, and so counts as not
    // deleted.
    EXPECT_EQ(rows("budget_groups WHERE deleted_at IS NULL"), 1);
}

TEST_F(Backup, ABackupFromBeforeTheMonthIndexesIsRestoredAndMigrated) {
    const fs::path old = outside() / "v28.db";
    // The file stands one version short of the newest and holds an expense, so the last migration
    // builds its indexes over existing rows.
    make_database(old, 28,
                  "INSERT INTO budget_groups (name) VALUES ('Home');"
                  "INSERT INTO budget_categories (group_id, name, target_cents) VALUES (1, 'Rent', 100000);"
                  "INSERT INTO expenses (merchant, amount_cents, budget_category_id, date) "
                  "VALUES ('Landlord', 95000, 1, '2025-06-01')");
    auto r = import_from(old);
    ASSERT_TRUE(r.ok) << r.text;
    EXPECT_EQ(rows("schema_version"), db::kLatestSchemaVersion);
    EXPECT_EQ(rows("expenses WHERE merchant = 'Landlord' AND amount_cents = 95000"), 1);
    // One of the two is new in this migration or both are; either way both must exist at the end.
    EXPECT_EQ(rows("sqlite_master WHERE name IN ('idx_expenses_year_month', 'idx_expenses_date_amount')"), 2);
}

TEST_F(Backup, FaultsDuringTheRestoreLeaveTheOldDataInPlace) {
    test::LogCapture log;
    const fs::path backup = outside() / "b.db";
    make_backup(backup);
    add_group("Before");
    const fs::path db = db_path();
    const fs::path safety = db::backup::with_suffix(db, ".pre-restore");
    // The lambdas below fail for one path and hand the others to these real operations.
    const auto& real = files::os();
    using Op = std::function<std::error_code(const fs::path&, const fs::path&)>;
    // The system's own wording of this error, "No space left on device", ends the answers below.
    const auto no_space = std::make_error_code(std::errc::no_space_on_device);

    struct Case {
        const char* what;
        Op copy;
        Op rename;
        std::string answer;
    };
    // The path tells the steps apart, since copies and renames all pass through the same two
    // operations. The safety copy is written under a working name and then renamed to its final
    // one. In the last case the put-back would hit the same fault, so the old database must still
    // be standing at its own path.
    const Case cases[] = {
        {"the copy of the backup",
         [&](const fs::path& from, const fs::path& to) { return from == backup ? no_space : real.copy(from, to); },
         real.rename, R"({"message":"Failed to restore database: No space left on device","type":"file"})"},
        {"the safety copy",
         [&](const fs::path& from, const fs::path& to) {
             if (from == db) {
                 // Writes something before failing, as a full disk does.
                 std::ofstream(to) << "half";  // an incomplete copy must never be put back
                 return no_space;
             }
             return real.copy(from, to);
         },
         real.rename, R"({"message":"Failed to create safety copy: No space left on device","type":"file"})"},
        {"the safety copy's rename", real.copy,
         [&](const fs::path& from, const fs::path& to) { return to == safety ? no_space : real.rename(from, to); },
         R"({"message":"Failed to create safety copy: No space left on device","type":"file"})"},
        {"putting the backup in place", real.copy,
         [&](const fs::path& from, const fs::path& to) { return to == db ? no_space : real.rename(from, to); },
         R"({"message":"Failed to restore database: No space left on device","type":"file"})"},
    };
    for (const auto& c : cases) {
        // Replaces the faults of the previous case, so one step fails at a time.
        use_ops(c.copy, c.rename);
        auto r = import_from(backup);
        EXPECT_FALSE(r.ok) << c.what;
        EXPECT_EQ(r.text, c.answer) << c.what;
        EXPECT_EQ(groups(), std::vector<std::string>{"Before"}) << c.what;
        // A failed restore also clears up its own working files, whichever step it had reached.
        EXPECT_TRUE(leftovers(root()).empty()) << c.what;
    }
    // No ERROR means that no rollback failed: the old database was reopened in each case.
    EXPECT_TRUE(log.messages("ERROR").empty());

    // With the faults gone the same file restores.
    use_ops(real.copy, real.rename);
    ASSERT_TRUE(import_from(backup).ok);
    EXPECT_EQ(groups(), std::vector<std::string>{"From backup"});
}

// The checked copy in place cannot be opened (here it is damaged as it lands): the safety copy
// goes back and is opened again.
TEST_F(Backup, AFailedReopeningPutsTheSafetyCopyBack) {
    const fs::path backup = outside() / "b.db";
    make_backup(backup);
    add_group("Before");
    const fs::path db = db_path();
    const fs::path safety = db::backup::with_suffix(db, ".pre-restore");
    // The checked copy waits under this name until it is moved onto the database. Its name is how
    // the fault below recognises the move.
    const fs::path staged = db::backup::with_suffix(db, ".restore");
    const auto& real = files::os();
    // The rename succeeds and the damage follows, so the check made beforehand cannot have seen
    // it. Putting the safety copy back starts from another name and stays unharmed.
    const auto damaged_in_place = [&](const fs::path& from, const fs::path& to) {
        const auto ec = real.rename(from, to);
        // A hundred bytes cover SQLite's file header. Opening for reading and writing keeps the
        // rest of the file instead of emptying it.
        if (!ec && from == staged) std::fstream(to, std::ios::in | std::ios::out | std::ios::binary) << std::string(100, 'x');
        return ec;
    };
    use_ops(real.copy, damaged_in_place);

    auto r = import_from(backup);
    EXPECT_FALSE(r.ok);
    // The answer is the error from opening the restored file, not one about the rollback, because
    // the rollback worked.
    EXPECT_EQ(r.text, R"({"message":"file is not a database","type":"database"})");
    EXPECT_EQ(groups(), std::vector<std::string>{"Before"});
    // The database put back is the complete one, with its schema history, and it is open again.
    EXPECT_EQ(rows("schema_version"), db::kLatestSchemaVersion);
    EXPECT_TRUE(leftovers(root()).empty());

    // When the safety copy cannot be put back it is kept, and the answer says where. The file left
    // in place cannot be opened either: no dataset is open then, so every command says so and no
    // export writes anything.
    test::LogCapture log;
    // Fails moves away from the safety copy only. Creating it is a rename towards that name and
    // still works, so the restore gets far enough to need it.
    use_ops(real.copy, [&](const fs::path& from, const fs::path& to) {
        return from == safety ? std::make_error_code(std::errc::io_error) : damaged_in_place(from, to);
    });
    r = import_from(backup);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.json()["message"], "file is not a database; the previous database could not be put back and "
                                   "is kept at " + safety.string());
    ASSERT_TRUE(fs::exists(safety));
    // Opened directly, since the application has no dataset open any more. The kept file must be a
    // whole database with the old rows.
    auto kept = db::Connection::open(safety).value();
    EXPECT_EQ(kept.query_value<std::string>("SELECT name FROM budget_groups").value(), "Before");
    // Two failures in order: the move back, then opening the damaged file that is still in place.
    EXPECT_EQ(log.messages("ERROR"),
              (std::vector<std::string>{"Failed to put the pre-restore database back: Input/output error",
                                        "Failed to reopen the database after rollback: Database error: file is not a "
                                        "database"}));
    EXPECT_EQ(call("get_budget_groups").text, kNotConfigured);
    EXPECT_EQ(call("get_active_dataset_id").text, "null");
    // A place is offered all the same, so a missing file shows that the export stopped by itself
    // and not for want of an answer.
    dialogs_->answer(outside() / "after.db");
    EXPECT_EQ(call("export_backup").text, kNotConfigured);
    EXPECT_FALSE(fs::exists(outside() / "after.db"));
}

// A folder where the safety copy goes: the restore stops, and the profile's own database is open
// again, read and exported as before.
TEST_F(Backup, AFolderInPlaceOfTheSafetyCopyLeavesTheDatabaseOpen) {
    const fs::path backup = outside() / "b.db";
    make_backup(backup);
    add_group("Before");
    const fs::path safety = db::backup::with_suffix(db_path(), ".pre-restore");
    // The inner folder makes the obstacle non-empty, so it can be neither replaced by a rename nor
    // removed as an empty directory.
    fs::create_directories(safety / "inside");

    auto r = import_from(backup);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.text, R"({"message":"Failed to create safety copy: Is a directory","type":"file"})");
    EXPECT_EQ(groups(), std::vector<std::string>{"Before"});
    // The restore's clean-up must not delete a folder it did not make.
    EXPECT_TRUE(fs::is_directory(safety / "inside"));

    const fs::path exported = outside() / "export.db";
    dialogs_->answer(exported);
    ASSERT_TRUE(call("export_backup").ok);
    // Read from the exported file rather than through the application. group_concat() gives
    // exactly "Before" only when that is the single group, so the export came from the profile's
    // own database.
    auto copy = db::Connection::open(exported).value();
    EXPECT_EQ(copy.query_value<std::string>("SELECT group_concat(name) FROM budget_groups").value(), "Before");
}

// The database file replaced by a folder while the profile is open: the restore cannot make its
// safety copy, and what the connection was parked on is never taken for the profile's database.
// No dataset is open: every command says so, and an export writes nothing.
TEST_F(Backup, AFolderInPlaceOfTheDatabaseLeavesNoDatasetOpen) {
    const fs::path backup = outside() / "b.db";
    make_backup(backup);
    add_group("Before");
    // An open file follows its rename, so the connection goes on working on moved.db until the
    // restore closes it. By then a folder stands at the database's path.
    fs::rename(db_path(), outside() / "moved.db");
    fs::create_directories(db_path() / "inside");

    auto r = import_from(backup);
    EXPECT_FALSE(r.ok);
    // rfind() from position 0 tests for a prefix. What follows it is the system's wording, which
    // is left open here.
    EXPECT_EQ(r.json()["message"].get<std::string>().rfind("Failed to create safety copy: ", 0), 0u) << r.text;
    // Three unrelated reads all report that nothing is configured. An empty list instead would
    // mean they were answered by some other database.
    for (const char* read : {"get_budget_groups", "get_accounts", "get_db_status"})
        EXPECT_EQ(call(read).text, kNotConfigured) << read;
    EXPECT_EQ(call("get_active_dataset_id").text, "null");
    const fs::path exported = outside() / "export.db";
    dialogs_->answer(exported);
    EXPECT_EQ(call("export_backup").text, kNotConfigured);
    EXPECT_FALSE(fs::exists(exported));
    EXPECT_TRUE(fs::is_directory(db_path() / "inside"));
}

TEST_F(Backup, ALogThatCannotBeFoldedInStopsTheRestore) {
    const fs::path backup = outside() / "b.db";
    make_backup(backup);
    add_group("Before");
    // Another reader pins an old snapshot, so the newest commit stays in the log after our
    // connection closes; deleting the log then would lose it.
    auto reader = db::Connection::open(db_path()).value();
    // BEGIN alone takes no snapshot; the SELECT does. It has to run before the next group is
    // added, or the reader would see that commit and hold nothing back.
    ASSERT_TRUE(reader.execute_batch("BEGIN; SELECT COUNT(*) FROM budget_groups;"));
    // The checkpoint gives up on the reader at once rather than waiting for a lock that this test
    // holds throughout.
    exec("PRAGMA busy_timeout = 0");
    // This commit is newer than the reader's snapshot, so a checkpoint cannot finish with it while
    // the reader's transaction is open.
    add_group("Only in the log");

    auto r = import_from(backup);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.json()["message"],
              "Failed to restore database: the database's write-ahead log still holds changes that are not in the "
              "database file");
    // Ends the snapshot, so the checks that follow run with nothing held back.
    ASSERT_TRUE(reader.execute_batch("COMMIT"));
    // The group that existed just in the log is still there, so the restore stopped before
    // removing that log.
    EXPECT_EQ(groups(), (std::vector<std::string>{"Before", "Only in the log"}));
    EXPECT_TRUE(leftovers(root()).empty());
}

// A picked file whose own log holds committed rows would be restored without them: it is refused,
// and restores once the log is folded in.
TEST_F(Backup, APickedFileWithCommittedRowsInItsLogIsRefused) {
    test::LogCapture log;
    const fs::path backup = outside() / "live.db";
    make_backup(backup);
    add_group("Kept");
    {
        // A writer that is still open (or was killed) keeps its commits in live.db-wal.
        auto writer = db::Connection::open(backup).value();
        // Switching off the automatic checkpoint keeps the insert in live.db-wal for as long as
        // this connection is open.
        ASSERT_TRUE(writer.execute_batch("PRAGMA journal_mode=WAL; PRAGMA wal_autocheckpoint=0;"
                                         "INSERT INTO budget_groups (name) VALUES ('Only in the log')"));
        // Makes sure the premise holds: with an empty log the file would be accepted and the
        // refusal never tried.
        ASSERT_GT(fs::file_size(db::backup::with_suffix(backup, "-wal")), 0u);

        auto r = import_from(backup);
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.json(), (json{{"message", db::backup::kBackupWalMessage}, {"type", "file"}}));
        EXPECT_EQ(log.messages("WARN").back(),
                  "Backup file " + db::quoted_path(backup) + " refused: its write-ahead log is not empty");
        // The refusal comes before the open profile is touched.
        EXPECT_EQ(groups(), std::vector<std::string>{"Kept"});
        EXPECT_TRUE(leftovers(root()).empty());
    }
    // The writer closed: its log was folded into the file, which now restores whole.
    auto r = import_from(backup);
    ASSERT_TRUE(r.ok) << r.text;
    // SQLite folds the log in when the last connection closes, at the end of the block above. The
    // same file now holds both groups and is accepted.
    EXPECT_EQ(groups(), (std::vector<std::string>{"From backup", "Only in the log"}));
}

namespace {

// One row in every table, each number well inside its limits.
const char* const kRowsOfEveryKind =
    "INSERT INTO budget_groups (name) VALUES ('From backup');"
    "INSERT INTO budget_categories (group_id, name, target_cents) VALUES (1, 'Food', 50000);"
    "INSERT INTO accounts (name, institution, account_type, balance_cents) VALUES ('Chequing', 'Bank', 'chequing', 100000);"
    "INSERT INTO expenses (merchant, amount_cents, budget_category_id, date, account_id) "
    "  VALUES ('Shop', 1250, 1, '2026-03-02', 1);"
    "INSERT INTO passive_assets (name, asset_type, value_cents) VALUES ('Boat', 'other', 900000);"
    "INSERT INTO net_worth_snapshots (total_cents, snapshot_date, breakdown_json) VALUES (1000000, '2026-03-01', '{}');"
    "INSERT INTO income_sources (name, income_type) VALUES ('Work', 'employment');"
    "INSERT INTO income_entries (source_id, amount_cents, date, month, account_id) VALUES (1, 500000, '2026-03-01', '2026-03', 1);"
    "INSERT INTO recurring_expense_templates (merchant, amount_cents, budget_category_id, day_of_month) VALUES ('Rent', 100000, 1, 1);"
    "INSERT INTO recurring_income_templates (source_id, amount_cents, day_of_month) VALUES (1, 500000, 15);"
    "INSERT INTO projects (name, target_cents) VALUES ('Trip', 300000);"
    "INSERT INTO project_contributions (project_id, account_id, amount_cents, source, date) VALUES (1, 1, 5000, 'manual', '2026-03-03');"
    "INSERT INTO merchant_category_hints (merchant, budget_category_id) VALUES ('Shop', 1);"
    "INSERT INTO vehicles (nickname, odometer_km) VALUES ('Van', 42000);"
    "INSERT INTO maintenance_tasks (vehicle_id, task_type_key, interval_km, interval_months, last_service_odometer_km) "
    "  VALUES (1, 'coolant', 1000, 12, 41000);"
    "INSERT INTO maintenance_service_logs (vehicle_id, task_id, service_date, odometer_km) VALUES (1, 1, '2026-01-01', 41000);"
    "INSERT INTO project_images (project_id, image_bytes, mime_type, original_filename, byte_size, thumbnail_bytes, "
    "  thumbnail_mime) VALUES (1, x'89504E470D0A1A0A', 'image/png', 'trip.png', 8, x'89504E47', 'image/png');"
    "INSERT INTO chat_conversations (title) VALUES ('Plans');"
    "INSERT INTO chat_messages (conversation_id, role, content) VALUES (1, 'user', 'Where does the money go?');"
    "INSERT INTO config (key, value) VALUES ('onboarding_completed', 'true');"
    "INSERT INTO audit_log (entity_type, entity_id, action, new_value) VALUES ('expense', 1, 'create', '{}');";

// `update` run while the declaration `declared` in `table`'s statement reads `loosened`, so that
// SQLite neither converts nor refuses what it stores; the statement is put back afterwards. How a
// file edited by hand holds a number in a TEXT column or NULL in a NOT NULL one.
std::string behind_the_schema(const std::string& table, const std::string& declared, const std::string& loosened,
                              const std::string& update) {
    // Writes the SQL that exchanges one declaration for another. RESET, unlike OFF, also makes the
    // connection read its schema again, so the change applies to the very next statement. The
    // texts go between single quotes and so must not contain any.
    const auto swap = [&](const std::string& from, const std::string& to) {
        return "PRAGMA writable_schema=ON; UPDATE sqlite_master SET sql = replace(sql, '" + from + "', '" + to +
               "') WHERE name = '" + table + "'; PRAGMA writable_schema=RESET;";
    };
    // Loosen, store, tighten. With "name TEXT NOT NULL" turned into "name NOT NULL", the column no
    // longer converts and 42 stays an integer instead of becoming '42'. Afterwards the schema
    // reads as usual and the row alone is wrong.
    return swap(declared, loosened) + update + ";" + swap(loosened, declared);
}

}  // namespace

// A backup edited to hold a number the reads cannot take, or one past the limit the stores keep,
// would restore into screens that fail for good: it is refused, naming the table, column and row.
TEST_F(Backup, RowsTheStoresWouldNeverWriteAreRefused) {
    // The bound is 10^14 - 1 cents, the same that the asset commands keep for their values.
    const std::string money = " is not an integer from -99999999999999 to 99999999999999";
    // The lower end is that of a signed 32-bit integer; the upper end is one short of it, leaving
    // room for the next create, which takes the last position plus one.
    const std::string position = " is not an integer from -2147483648 to 2147483646";
    // 2^53 - 1 either way, the largest range in which a double holds every integer exactly.
    const std::string exact = " is not an integer from -9007199254740991 to 9007199254740991";
    struct Case {
        std::string sql;
        std::string reason;  // as the WARN line gives it
    };
    // Each statement runs after kRowsOfEveryKind, so the row it spoils is mostly number 1. The log
    // names one fault: of the two 'Big' rows the first is given, and of the two dangling ids of
    // 'Ghost' the account. Two amounts of 6000000000000000000 add up to more than the 64-bit
    // maximum of about 9.2 * 10^18.
    const Case cases[] = {
        // amounts stored as something else than whole cents
        {"UPDATE expenses SET amount_cents = 12.5", "expenses.amount_cents of rowid 1" + money},
        {"UPDATE expenses SET amount_cents = 'lots'", "expenses.amount_cents of rowid 1" + money},
        {"UPDATE accounts SET balance_cents = x'00'", "accounts.balance_cents of rowid 1" + money},
        // sums of these overflow 64 bits; each is past the money limit
        {"INSERT INTO expenses (merchant, amount_cents, budget_category_id, date) VALUES "
         "('Big', 6000000000000000000, 1, '2026-03-04'), ('Big', 6000000000000000000, 1, '2026-03-05')",
         "expenses.amount_cents of rowid 2" + money},
        {"UPDATE accounts SET balance_cents = 9000000000000000000", "accounts.balance_cents of rowid 1" + money},
        // one cent past the limit, either way, in every money column
        {"UPDATE accounts SET balance_cents = -100000000000000", "accounts.balance_cents of rowid 1" + money},
        {"UPDATE income_entries SET amount_cents = 100000000000000", "income_entries.amount_cents of rowid 1" + money},
        {"UPDATE passive_assets SET value_cents = 100000000000000", "passive_assets.value_cents of rowid 1" + money},
        {"UPDATE budget_categories SET target_cents = 100000000000000",
         "budget_categories.target_cents of rowid 1" + money},
        {"UPDATE recurring_expense_templates SET amount_cents = 100000000000000",
         "recurring_expense_templates.amount_cents of rowid 1" + money},
        {"UPDATE recurring_income_templates SET amount_cents = 100000000000000",
         "recurring_income_templates.amount_cents of rowid 1" + money},
        {"UPDATE projects SET target_cents = 100000000000000", "projects.target_cents of rowid 1" + money},
        {"UPDATE project_contributions SET amount_cents = -100000000000000",
         "project_contributions.amount_cents of rowid 1" + money},
        // readings and intervals past the vehicle limits
        {"UPDATE vehicles SET odometer_km = 10000001", "vehicles.odometer_km of rowid 1 is not an integer from 0 to 10000000"},
        {"UPDATE maintenance_tasks SET interval_km = 10000001",
         "maintenance_tasks.interval_km of rowid 1 is not an integer from 0 to 10000000"},
        {"UPDATE maintenance_tasks SET interval_months = 9223372036854775807",
         "maintenance_tasks.interval_months of rowid 1 is not an integer from 0 to 1200"},
        {"UPDATE maintenance_tasks SET last_service_odometer_km = 10000001",
         "maintenance_tasks.last_service_odometer_km of rowid 1 is not an integer from 0 to 10000000"},
        {"UPDATE maintenance_service_logs SET odometer_km = 10000001",
         "maintenance_service_logs.odometer_km of rowid 1 is not an integer from 0 to 10000000"},
        // ids and counts that are not integers
        {"UPDATE expenses SET budget_category_id = 'one'", "expenses.budget_category_id of rowid 1 is not an integer"},
        {"UPDATE expenses SET account_id = 1.5", "expenses.account_id of rowid 1 is not an integer"},
        {"UPDATE merchant_category_hints SET usage_count = 2.5",
         "merchant_category_hints.usage_count of rowid 1 is not an integer from 1 to 9007199254740991"},
        {"UPDATE net_worth_snapshots SET total_cents = 'a lot'", "net_worth_snapshots.total_cents of rowid 1" + exact},
        // rows that break the schema's CHECK constraints, which SQLite checks on a write only
        {"PRAGMA ignore_check_constraints=ON; UPDATE expenses SET amount_cents = -500000",
         "expenses.amount_cents of rowid 1 breaks CHECK (amount_cents > 0)"},
        {"PRAGMA ignore_check_constraints=ON; UPDATE recurring_expense_templates SET amount_cents = -7",
         "recurring_expense_templates.amount_cents of rowid 1 breaks CHECK (amount_cents > 0)"},
        {"PRAGMA ignore_check_constraints=ON; UPDATE recurring_expense_templates SET day_of_month = 99",
         "recurring_expense_templates.day_of_month of rowid 1 breaks CHECK (day_of_month BETWEEN 1 AND 31)"},
        {"PRAGMA ignore_check_constraints=ON; UPDATE recurring_income_templates SET day_of_month = 0",
         "recurring_income_templates.day_of_month of rowid 1 breaks CHECK (day_of_month BETWEEN 1 AND 31)"},
        {"PRAGMA ignore_check_constraints=ON; UPDATE maintenance_service_logs SET custom_service_name = 'Wash'",
         "maintenance_service_logs.task_id and custom_service_name of rowid 1 breaks CHECK ((task_id IS NOT NULL AND "
         "custom_service_name IS NULL) OR (task_id IS NULL AND custom_service_name IS NOT NULL AND "
         "length(trim(custom_service_name)) > 0))"},
        {"PRAGMA ignore_check_constraints=ON; UPDATE project_images SET mime_type = 'image/gif'",
         "project_images.mime_type of rowid 1 breaks CHECK constraint project_images_mime_allowed"},
        // values of another kind than the column's type, which the reads refuse
        {"UPDATE expenses SET merchant = x'53686f70'", "expenses.merchant of rowid 1 is not text"},
        {behind_the_schema("accounts", "name TEXT NOT NULL", "name NOT NULL", "UPDATE accounts SET name = 42"),
         "accounts.name of rowid 1 is not text"},
        {behind_the_schema("config", "value TEXT NOT NULL", "value TEXT", "UPDATE config SET value = NULL"),
         "config.value of rowid 1 is not text"},
        {"UPDATE project_images SET thumbnail_mime = x'00'", "project_images.thumbnail_mime of rowid 1 is not text"},
        {"UPDATE project_images SET thumbnail_bytes = 'pixels'", "project_images.thumbnail_bytes of rowid 1 is not a blob"},
        {"UPDATE merchant_category_hints SET confidence_score = 'high'",
         "merchant_category_hints.confidence_score of rowid 1 is not a number"},
        // positions the lists read as 32 bits, and the next create puts after the last
        {"UPDATE projects SET priority = 9223372036854775807", "projects.priority of rowid 1" + position},
        {"UPDATE budget_groups SET sort_order = 9223372036854775807", "budget_groups.sort_order of rowid 1" + position},
        {"UPDATE budget_categories SET sort_order = 2147483647", "budget_categories.sort_order of rowid 1" + position},
        {"UPDATE projects SET priority = -2147483649", "projects.priority of rowid 1" + position},
        // totals whose differences the net-worth reads take
        {"UPDATE net_worth_snapshots SET total_cents = -9223372036854775808", "net_worth_snapshots.total_cents of rowid 1" + exact},
        {"UPDATE net_worth_snapshots SET total_cents = 9007199254740992", "net_worth_snapshots.total_cents of rowid 1" + exact},
        // ids and counters past what the interface's numbers hold, where creates would run out
        {"UPDATE expenses SET id = 9223372036854775807",
         "expenses.id of rowid 9223372036854775807 is not an integer from 1 to 9007199254740991"},
        {"UPDATE budget_groups SET id = 9007199254740992",
         "budget_groups.id of rowid 9007199254740992 is not an integer from 1 to 9007199254740991"},
        {"UPDATE sqlite_sequence SET seq = 9223372036854775807 WHERE name = 'expenses'",
         "sqlite_sequence.seq of expenses is not an integer from 0 to 9007199254740991"},
        {"UPDATE merchant_category_hints SET usage_count = 9223372036854775807",
         "merchant_category_hints.usage_count of rowid 1 is not an integer from 1 to 9007199254740991"},
        // rows that point nowhere
        {"INSERT INTO expenses (merchant, amount_cents, budget_category_id, date, account_id) "
         "VALUES ('Ghost', 100, 4242, '2026-03-05', 9999)",
         "expenses.account_id of rowid 2 points to no row of accounts"},
        {"UPDATE expenses SET budget_category_id = 4242", "expenses.budget_category_id of rowid 1 points to no row of budget_categories"},
        {"UPDATE project_contributions SET account_id = 77",
         "project_contributions.account_id of rowid 1 points to no row of accounts"},
    };
    add_group("Kept");
    test::LogCapture log;
    int n = 0;
    for (const auto& c : cases) {
        const fs::path p = outside() / ("rows" + std::to_string(n++) + ".db");
        // A fresh file for each case keeps one fault from hiding the next.
        make_database(p, db::kLatestSchemaVersion, std::string(kRowsOfEveryKind) + c.sql);
        auto r = import_from(p);
        EXPECT_EQ(r.text, kInvalid) << c.sql;
        const auto warnings = log.messages("WARN");
        EXPECT_EQ(warnings.empty() ? "" : warnings.back(), "Backup file " + db::quoted_path(p) + " refused: " + c.reason)
            << c.sql;
        // Checked inside the loop, so that a case which did get through is named.
        EXPECT_EQ(groups(), std::vector<std::string>{"Kept"}) << c.sql;
        EXPECT_TRUE(leftovers(root()).empty()) << c.sql;
    }
}

// Every number at its limit, NULL where a column allows it, and the statistics tables ANALYZE
// writes: a backup like that is one the application itself can leave, and it restores.
TEST_F(Backup, NumbersAtTheirLimitsAndStatisticsTablesRestore) {
    // The counterpart of the refused rows: the same columns, each on the last value still allowed.
    // The audit row's id and its sequence counter are raised together, as they would be after that
    // many inserts.
    const std::string at_limits =
        std::string(kRowsOfEveryKind) +
        "UPDATE accounts SET balance_cents = -99999999999999;"
        "UPDATE expenses SET amount_cents = 99999999999999, account_id = NULL;"
        "UPDATE income_entries SET amount_cents = 99999999999999;"
        "UPDATE passive_assets SET value_cents = -99999999999999;"
        "UPDATE budget_categories SET target_cents = 99999999999999;"
        "UPDATE recurring_expense_templates SET amount_cents = 99999999999999;"
        "UPDATE recurring_income_templates SET amount_cents = 99999999999999;"
        "UPDATE projects SET target_cents = 99999999999999;"
        "UPDATE project_contributions SET amount_cents = -99999999999999;"
        "UPDATE net_worth_snapshots SET total_cents = -9007199254740991;"
        "UPDATE budget_groups SET sort_order = 2147483646;"
        "UPDATE budget_categories SET sort_order = -2147483648;"
        "UPDATE projects SET priority = 2147483646;"
        "UPDATE merchant_category_hints SET usage_count = 9007199254740991, confidence_score = 1;"
        "UPDATE audit_log SET id = 9007199254740991;"
        "UPDATE sqlite_sequence SET seq = 9007199254740991 WHERE name = 'audit_log';"
        "UPDATE vehicles SET odometer_km = 10000000;"
        "UPDATE maintenance_tasks SET interval_km = 10000000, interval_months = 1200, last_service_odometer_km = NULL;"
        "UPDATE maintenance_service_logs SET odometer_km = 10000000;";
    const fs::path limits = outside() / "limits.db";
    make_database(limits, db::kLatestSchemaVersion, at_limits);
    const fs::path analyzed = outside() / "analyzed.db";
    make_database(analyzed, db::kLatestSchemaVersion, std::string(kRowsOfEveryKind) + "ANALYZE;");
    {
        // Confirms that ANALYZE really made its table. The block closes the connection before the
        // import, so no log is left beside the picked file.
        auto c = db::Connection::open(analyzed).value();
        ASSERT_EQ(c.query_value<std::int64_t>("SELECT COUNT(*) FROM sqlite_master WHERE name = 'sqlite_stat1'").value(), 1);
    }

    test::LogCapture log;
    auto r = import_from(limits);
    ASSERT_TRUE(r.ok) << r.text;
    // The values arrive as stored; accepting the file by clamping them would fail here.
    EXPECT_EQ(rows("expenses WHERE amount_cents = 99999999999999"), 1);
    EXPECT_EQ(rows("maintenance_tasks WHERE interval_months = 1200"), 1);
    r = import_from(analyzed);
    ASSERT_TRUE(r.ok) << r.text;
    EXPECT_EQ(groups(), std::vector<std::string>{"From backup"});
    // The statistics table is carried over with the rest rather than stripped on the way.
    EXPECT_EQ(rows("sqlite_master WHERE name = 'sqlite_stat1'"), 1);
    EXPECT_TRUE(log.messages("WARN").empty());

    // A table under a statistics table's name is SQLite's own or nothing.
    const fs::path forged = outside() / "forged.db";
    // SQLite reserves names that start with sqlite_, so the statement has to be edited in place.
    // The fourth column, `extra`, is what gives this table away; the name alone must not be
    // enough.
    make_database(forged, db::kLatestSchemaVersion,
                  "ANALYZE; PRAGMA writable_schema=ON;"
                  "UPDATE sqlite_master SET sql = 'CREATE TABLE sqlite_stat1(tbl,idx,stat,extra)' WHERE name = 'sqlite_stat1';"
                  "PRAGMA writable_schema=OFF;");
    r = import_from(forged);
    EXPECT_EQ(r.text, kInvalid);
    EXPECT_EQ(log.messages("WARN").back(),
              "Backup file " + db::quoted_path(forged) + " refused: table sqlite_stat1 is not SQLite's statistics table");
}

// After a restore the restore accepted, every read answers: positions, ids, counters and totals at
// the largest the restore takes are ones the reads and the next create can take.
TEST_F(Backup, EveryReadAnswersAfterARestoreAtTheLimits) {
    // The rows are dated in early 2026. With today set to 15 March 2026, reads that count back
    // from the current date find them.
    pin_utc(std::chrono::sys_days{std::chrono::year{2026} / 3 / 15});
    // The limits come from the application's constants, so this file keeps to the edge if they
    // move.
    const std::string max_id = std::to_string(db::backup::kMaxExactInteger);
    const std::string last = std::to_string(db::backup::kMaxPosition);
    const fs::path backup = outside() / "limits.db";
    // Two snapshots at opposite ends differ by 2 * (2^53 - 1) = 18014398509481982, which still
    // fits 64 bits. The vehicle's new id is written to its task and service log too; otherwise
    // those rows would point nowhere and the file would be refused.
    make_database(backup, db::kLatestSchemaVersion,
                  std::string(kRowsOfEveryKind) +
                      "UPDATE budget_groups SET sort_order = " + last + ";"
                      "UPDATE budget_categories SET sort_order = " + last + ";"
                      "UPDATE projects SET priority = " + last + ";"
                      "INSERT INTO projects (name, target_cents, priority) VALUES ('First', 100, " +
                      std::to_string(db::backup::kMinPosition) + ");"
                      "UPDATE net_worth_snapshots SET total_cents = " + max_id + ";"
                      "INSERT INTO net_worth_snapshots (total_cents, snapshot_date, breakdown_json) "
                      "  VALUES (-" + max_id + ", '2026-03-10', '{}');"
                      "UPDATE merchant_category_hints SET usage_count = " + max_id + ";"
                      "UPDATE vehicles SET id = " + max_id + ";"
                      "UPDATE maintenance_tasks SET vehicle_id = " + max_id + ";"
                      "UPDATE maintenance_service_logs SET vehicle_id = " + max_id + ";"
                      "UPDATE sqlite_sequence SET seq = " + max_id + " WHERE name = 'vehicles';");
    auto restored = import_from(backup);
    ASSERT_TRUE(restored.ok) << restored.text;
    // The reads of the account's profile and of the list of datasets need a stored session and a
    // registry.
    auto store = std::make_shared<credentials::MemoryStore>();
    // Of the token's three parts just the middle one is real, a JSON object with the account's id.
    // The expiry lies decades ahead, so the session does not ask for a refresh.
    store->put("tavio-auth", "cognito-session",
               credentials::session_json({"at", "h." + test::b64url(json{{"sub", "reader"}}.dump()) + ".s", "rt",
                                          std::int64_t{4'000'000'000}}));
    app_.set_credentials(store);
    // A registry with the default dataset alone, written in the application's own format so that
    // the reads can parse it.
    std::ofstream(root() / "datasets.json")
        << datasets::registry_json({records::Dataset{"default", "Home", records::DatasetKind::Local, std::nullopt,
                                                     std::nullopt, true, "2024-01-01T00:00:00+00:00"}})
               .dump(2);
    // One read needs the id of an existing template. It is taken from the list instead of being
    // written down, and the check keeps templates[0] from being read when there is none.
    const auto templates = call("list_system_templates").json();
    ASSERT_FALSE(templates.empty());

    const json month = {{"year", 2026}, {"month", 3}};
    // Arguments for the reads that need some, pointing at rows the backup holds. The vehicle is
    // asked for under its raised id.
    const std::map<std::string, json> arguments = {
        {"get_account_earmark_breakdown", {{"account_id", 1}}},
        {"get_budget_categories", {{"group_id", 1}}},
        {"get_budget_groups_for_month", month},
        {"get_budget_status", month},
        {"get_budget_summary", month},
        {"get_chat_messages", {{"conversation_id", 1}}},
        {"get_expenses", month},
        {"get_income_entries", {{"source_id", 1}}},
        {"get_income_entries_by_month", month},
        {"get_income_source_year_totals", {{"year", 2026}}},
        {"get_income_total", month},
        {"get_net_worth_change", {{"period", "1y"}}},
        {"get_net_worth_history", {{"period", "1y"}}},
        {"get_project_contributions", {{"project_id", 1}}},
        {"get_project_image", {{"project_id", 1}}},
        {"get_recent_net_worth_snapshots", {{"limit", 10}}},
        {"get_service_history", {{"vehicle_id", db::backup::kMaxExactInteger}}},
        {"get_spending_breakdown", month},
        {"get_spending_trends", {{"months", 6}}},
        {"get_subdivisions", {{"country_code", "CA"}}},
        {"get_system_template_detail", {{"template_id", templates[0]["id"]}}},
        {"get_top_budget_categories", {{"year", 2026}, {"month", 3}, {"limit", 5}}},
        {"get_vehicle", {{"id", db::backup::kMaxExactInteger}}},
        {"get_yearly_summary", {{"year", 2026}}},
        {"list_conversations", {{"agent_id", "budget-helper"}}},
    };
    // Reads that reach a service over the network (the vehicle catalogue, the identity service that
    // vouches for the session) rather than the dataset.
    const std::set<std::string> elsewhere = {"get_vehicle_makes", "get_vehicle_models", "get_auth_session"};
    // Going through the command table rather than a written list means that a read added later is
    // tried as well.
    const auto& table = commands::registry();
    int reads = 0;
    for (const auto& name : table.names()) {
        // The prefix is what marks a command as a read here; one named otherwise is not covered.
        if (!(name.starts_with("get_") || name.starts_with("list_") || name.starts_with("check_"))) continue;
        if (elsewhere.contains(name)) continue;
        const auto given = arguments.find(name);
        // A read with parameters and no entry above is reported as a failure instead of being
        // skipped, and the loop goes on to the rest.
        if (!table.find(name)->arg_keys.empty() && given == arguments.end()) {
            ADD_FAILURE() << "`" << name << "` takes arguments: give them here";
            continue;
        }
        auto a = call(name, given == arguments.end() ? json::object() : given->second);
        EXPECT_TRUE(a.ok) << name << ": " << a.text;
        ++reads;
    }
    // Guards the loop itself: if the names or prefixes changed, it could pass without having
    // called much.
    EXPECT_GT(reads, 50);

    // The next create still finds room after the last position.
    EXPECT_TRUE(call("create_budget_group", {{"name", "After"}}).ok);
    EXPECT_TRUE(call("create_budget_category", {{"group_id", 1}, {"name", "After"}, {"target_cents", 100}}).ok);
    auto project = call("create_project", {{"name", "After"}, {"target_cents", 100}});
    ASSERT_TRUE(project.ok) << project.text;
    // 2147483646 + 1 = 2147483647, the last 32-bit position. This is why the restore stops one
    // short of it.
    EXPECT_EQ(project.json()["priority"], db::backup::kMaxPosition + 1);
}

namespace {

// Writes `value` big-endian into the 4 bytes at `offset` of the file at `p`.
void put_u32(const fs::path& p, std::streamoff offset, std::uint32_t value) {
    // Reading and writing together keep the file's other bytes; plain output mode would empty it.
    std::fstream f(p, std::ios::in | std::ios::out | std::ios::binary);
    // SQLite stores header numbers with the highest byte first. For 786432, or 0x000C0000, the
    // bytes are 00 0C 00 00.
    const char bytes[4] = {static_cast<char>(value >> 24), static_cast<char>(value >> 16), static_cast<char>(value >> 8),
                           static_cast<char>(value)};
    f.seekp(offset);
    f.write(bytes, 4);
}

}  // namespace

// Judged from its length and header before a byte of it is copied: a file that is no database, one
// cut short or grown past what its header says, and one larger than 2 GiB. A 3 GB file is refused
// at once.
TEST_F(Backup, TheHeaderAndLengthAreCheckedBeforeAnythingIsCopied) {
    // Measured once, before the cases, because their expected texts contain the size and it
    // changes with the schema.
    const auto size_of_backup = [] {
        // The process id keeps test programs running side by side from using the same file.
        const fs::path probe = fs::temp_directory_path() / ("tavio-probe-" + std::to_string(::getpid()) + ".db");
        make_backup(probe);
        const auto size = fs::file_size(probe);
        fs::remove(probe);
        return size;
    }();
    struct Case {
        const char* what;
        std::function<void(const fs::path&)> make;
        std::string reason;
    };
    // Cutting 4096 bytes removes exactly one page, so the header's count no longer fits;
    // "trailing" adds 8 bytes, less than a page. "SQLite format 3" without its closing zero is 15
    // bytes, far short of the 100-byte header.
    const Case cases[] = {
        {"a backup cut short", [](const fs::path& p) { make_backup(p); fs::resize_file(p, fs::file_size(p) - 4096); },
         "its header gives " + std::to_string(size_of_backup) + " bytes but the file holds " +
             std::to_string(size_of_backup - 4096)},
        {"a backup with bytes after its last page",
         [](const fs::path& p) {
             make_backup(p);
             std::ofstream(p, std::ios::app | std::ios::binary) << "trailing";
         },
         "its header gives " + std::to_string(size_of_backup) + " bytes but the file holds " +
             std::to_string(size_of_backup + 8)},
        {"a header of an old writer, not whole pages",
         [](const fs::path& p) {
             make_backup(p);
             // SQLite relies on the page count at offset 28 only while the number at 92 equals the
             // change counter at 24. With this mismatch the length can be tested for whole pages
             // and nothing more.
             put_u32(p, 92, 0xdeadbeef);  // its page count is not trusted then
             std::ofstream(p, std::ios::app | std::ios::binary) << "trailing";
         },
         "the file's " + std::to_string(size_of_backup + 8) + " bytes are not whole pages of 4096"},
        {"3 GB whose header says so",
         [](const fs::path& p) {
             make_backup(p);
             // 786432 * 4096 = 3221225472 bytes, so header and length agree and the size limit
             // alone can refuse the file.
             put_u32(p, 28, 786432);  // pages of 4096 bytes
             // Lengthening a file this way usually leaves a hole, so the 3 GB take hardly any disk
             // space.
             fs::resize_file(p, 3ull << 30);
         },
         "the file holds 3221225472 bytes, more than 2147483648"},
        {"3 GB of nothing", [](const fs::path& p) { std::ofstream{p}; fs::resize_file(p, 3ull << 30); },
         "the file holds 3221225472 bytes, more than 2147483648"},
        {"a short file", [](const fs::path& p) { std::ofstream(p) << "SQLite format 3"; }, "file is not a database"},
        {"a header with no page size",
         [](const fs::path& p) {
             make_backup(p);
             std::fstream f(p, std::ios::in | std::ios::out | std::ios::binary);
             // The two bytes at offset 16 give the page size, and zero is not a valid one.
             f.seekp(16);
             f.write("\0\0", 2);
         },
         "file is not a database"},
    };
    add_group("Kept");
    std::vector<fs::path> copied;
    const auto& real = files::os();
    // Records the source of each copy and then does it. The list is not cleared between cases, so
    // it must stay empty throughout.
    use_ops([&](const fs::path& from, const fs::path& to) { copied.push_back(from); return real.copy(from, to); },
            real.rename);
    test::LogCapture log;
    int n = 0;
    for (const auto& c : cases) {
        const fs::path p = outside() / ("header" + std::to_string(n++) + ".db");
        c.make(p);
        // Started after the file is made, so that just the import is timed. Copying or reading 3
        // GB would not fit into half a second.
        const auto started = std::chrono::steady_clock::now();
        auto r = import_from(p);
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(500)) << c.what;
        EXPECT_EQ(r.text, kInvalid) << c.what;
        const auto warnings = log.messages("WARN");
        EXPECT_EQ(warnings.empty() ? "" : warnings.back(), "Backup file " + db::quoted_path(p) + " refused: " + c.reason)
            << c.what;
        EXPECT_TRUE(copied.empty()) << c.what;
        // Removed at once so that the large files do not pile up in the test folder.
        fs::remove(p);
    }
    EXPECT_EQ(groups(), std::vector<std::string>{"Kept"});
    EXPECT_TRUE(leftovers(root()).empty());
}

// The picked file is copied and checked without the database lock: a large or slow file holds up
// no other command, and the restore still goes through once the copy is done.
TEST_F(Backup, OtherCommandsAnswerWhileThePickedFileIsCopied) {
    const fs::path backup = outside() / "slow.db";
    make_backup(backup);
    add_group("Before");
    // `copying` tells the test that the copy has begun, and `release` lets it finish. Together
    // they make the overlap certain instead of a matter of timing.
    std::promise<void> copying;
    std::promise<void> release;
    // A std::function must be copyable, which a plain future is not; a shared one can be captured
    // by value.
    auto released = release.get_future().share();
    const auto& real = files::os();
    use_ops(
        [&, released](const fs::path& from, const fs::path& to) {
            // The safety copy passes through the same operation. Without this test it would signal
            // a second time, and setting a promise twice throws.
            if (from == backup) {
                copying.set_value();
                // The wait ends by itself after five seconds, so a command blocked behind the
                // restore makes the test slow and failing but does not hang it.
                released.wait_for(std::chrono::seconds(5));  // a slow disk
            }
            return real.copy(from, to);
        },
        real.rename);

    std::thread restore([&] {
        auto r = import_from(backup);
        EXPECT_TRUE(r.ok) << r.text;
    });
    // From here the restore is known to be inside the copy, so the call that follows really
    // competes with it.
    ASSERT_EQ(copying.get_future().wait_for(std::chrono::seconds(5)), std::future_status::ready);
    const auto started = std::chrono::steady_clock::now();
    auto status = call("get_db_status");
    const auto took = std::chrono::steady_clock::now() - started;
    // Released and joined before the results are checked: the restore has then finished, and the
    // thread no longer uses the locals it holds by reference.
    release.set_value();
    restore.join();
    EXPECT_TRUE(status.ok) << status.text;
    // A command waiting for the database lock would take the five seconds of the held copy, well
    // over this limit.
    EXPECT_LT(took, std::chrono::seconds(1));
    EXPECT_EQ(groups(), std::vector<std::string>{"From backup"});
    EXPECT_TRUE(leftovers(root()).empty());
}

// The copy lands in the chosen folder as an unnamed file linked in once complete, or, where the
// file system has no unnamed files, as a hidden file renamed into place; either way nothing else is
// left beside it, a file already there is replaced, and the backup restores.
TEST_F(Backup, TheExportLeavesOnlyTheChosenFile) {
    const auto& real = files::os();
    struct Case {
        const char* what;
        bool unnamed;
    };
    // The second case simulates a file system without unnamed files, so that both ways of writing
    // the export run on one machine.
    for (const Case c : {Case{"unnamed file", true}, Case{"no unnamed files", false}}) {
        SCOPED_TRACE(c.what);
        int unnamed_opens = 0;
        files::Ops ops = real;
        ops.open = [&, c](const fs::path& path, int flags, unsigned mode) -> std::expected<int, std::error_code> {
            // O_TMPFILE consists of several bits, one of them shared with O_DIRECTORY, so the
            // whole pattern has to match. Testing for any common bit would also catch ordinary
            // directory opens.
            if ((flags & O_TMPFILE) == O_TMPFILE) {
                // Counted before the refusal, so both cases come to 2: one attempt for new.db and
                // one for old.db. An export that did not try the unnamed file first would fall
                // short.
                ++unnamed_opens;
                if (!c.unnamed) return std::unexpected(std::make_error_code(std::errc::operation_not_supported));
            }
            return real.open(path, flags, mode);
        };
        app_.set_files(ops);
        const fs::path folder = outside() / (c.unnamed ? "unnamed" : "renamed");
        fs::create_directories(folder);
        std::ofstream(folder / "old.db") << "an older file";
        // Clears what the case before restored, so the export holds the one group named after this
        // case.
        exec("DELETE FROM budget_groups");
        add_group(c.what);
        for (const char* name : {"new.db", "old.db"}) {
            dialogs_->answer(folder / name);
            auto r = call("export_backup");
            ASSERT_TRUE(r.ok) << r.text;
            struct stat st {};
            ASSERT_EQ(::stat((folder / name).c_str(), &st), 0);
            // old.db was made with ordinary permissions, so 0600 shows that the new file took its
            // place rather than being written into it.
            EXPECT_EQ(st.st_mode & 0777, 0600u);
        }
        EXPECT_EQ(unnamed_opens, 2);
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
        // A directory lists its entries in no particular order.
        std::sort(names.begin(), names.end());
        EXPECT_EQ(names, (std::vector<std::string>{"new.db", "old.db"}));
        // Nothing of the export stays in the data folder either.
        EXPECT_FALSE(fs::exists(db::backup::with_suffix(db_path(), ".export")));
        // A change made after both exports. It has to be gone after each restore, which would not
        // show if the database still equalled the backup.
        add_group("Later");
        for (const char* name : {"new.db", "old.db"}) {
            ASSERT_TRUE(import_from(folder / name).ok) << name;
            EXPECT_EQ(groups(), std::vector<std::string>{c.what}) << name;
        }
    }
}
