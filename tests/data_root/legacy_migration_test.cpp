// The move of an earlier installation's data and the renaming of its databases.
#include "data_root/legacy_migration.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include "db/sqlite.hpp"
#include "support/temp_dir.hpp"

namespace fs = std::filesystem;
using namespace tavio;
using namespace tavio::app_migration;

namespace {

// Two names the migration accepts as dataset folders, in contrast to "not.usable" further down,
// which it passes over.
const std::string kA = "0f8fad5b-d9cb-469f-a165-70867728950e";
const std::string kB = "7c9e6679-7425-40de-944b-e07fc1f90ae7";

// Holds both locations inside one temporary directory and creates neither of them. Each test
// decides which exist, and that choice selects the branch the migration takes.
class LegacyMove : public ::testing::Test {
protected:
    fs::path root() const { return tmp.path() / "org.pelvaro.tavio"; }
    fs::path legacy() const { return tmp.path() / "com.dorvelin.qelmo-finance"; }

    // A WAL-mode database with one marker row.
    static void make_db(const fs::path& path, const std::string& marker) {
        // SQLite creates a missing file but not a missing folder. When the connection goes away at
        // the end, being the last one, SQLite folds the write-ahead log into the database file, so
        // a database made here normally consists of one file.
        fs::create_directories(path.parent_path());
        auto c = db::Connection::open(path).value();
        ASSERT_TRUE(c.execute_batch("PRAGMA journal_mode=WAL; CREATE TABLE marker (v TEXT)"));
        ASSERT_TRUE(c.execute("INSERT INTO marker (v) VALUES (?1)", marker));
    }
    static std::string marker(const fs::path& path) {
        auto c = db::Connection::open(path, {false, true}).value();
        return c.query_value<std::string>("SELECT v FROM marker").value();
    }

    test::TempDir tmp;
};

}  // namespace

TEST_F(LegacyMove, NothingToDoOnAFirstInstallation) {
    auto out = migrate_from_legacy_identity(root(), legacy()).value();
    EXPECT_TRUE(out.is_noop());
    // A run without anything to migrate must not leave an empty data root behind, since an
    // existing root changes what a later run does.
    EXPECT_FALSE(fs::exists(root()));
    EXPECT_TRUE(migrate_from_legacy_identity(root(), std::nullopt).value().is_noop());
}

TEST_F(LegacyMove, TheLegacyRootBecomesTheDataRootAndItsDatabasesAreRenamed) {
    make_db(legacy() / "qelmo-finance.db", "default");
    make_db(legacy() / "datasets" / kA / "qelmo-finance.db", "a");
    make_db(legacy() / "datasets" / kB / "qelmo-finance.db", "b");
    // A crash left the default database's last write only in its write-ahead log.
    {
        // With automatic checkpoints off, the update stays in the -wal file while this connection
        // is open. The copies taken now are what a crash would leave: a main file that says
        // "default" and a log that says "latest".
        auto c = db::Connection::open(legacy() / "qelmo-finance.db").value();
        ASSERT_TRUE(c.execute_batch("PRAGMA wal_autocheckpoint=0; UPDATE marker SET v = 'latest'"));
        fs::copy_file(legacy() / "qelmo-finance.db", tmp.path() / "crash.db");
        fs::copy_file(legacy() / "qelmo-finance.db-wal", tmp.path() / "crash.db-wal");
    }
    // Closing the connection above merged the log into the original and removed it. The stale main
    // file is therefore put back first, and then its log beside it; that second copy may not
    // overwrite, so it relies on the log being gone.
    fs::copy_file(tmp.path() / "crash.db", legacy() / "qelmo-finance.db", fs::copy_options::overwrite_existing);
    fs::copy_file(tmp.path() / "crash.db-wal", legacy() / "qelmo-finance.db-wal");
    // Not candidates: an unusable name, a symbolic link, a plain file.
    make_db(legacy() / "datasets" / "not.usable" / "qelmo-finance.db", "x");
    // The link leads to a folder that is a candidate in its own right. Following it would handle
    // the same database twice.
    fs::create_directory_symlink(legacy() / "datasets" / kA, legacy() / "datasets" / "link");
    std::ofstream(legacy() / "datasets" / "file") << "x";

    auto out = migrate_from_legacy_identity(root(), legacy()).value();
    EXPECT_EQ(out.moved_from, legacy());
    EXPECT_FALSE(out.left_in_place);
    // The root itself plus the two dataset folders. The root is reported first; the order of the
    // other two is not checked.
    EXPECT_EQ(out.renamed_dirs.size(), 3u);
    EXPECT_EQ(out.renamed_dirs.front(), root());
    EXPECT_TRUE(out.conflict_dirs.empty());
    EXPECT_FALSE(fs::exists(legacy()));
    // SQLite finds a log by the database's name plus "-wal". Had the file been renamed without
    // flushing first, the log would have been orphaned and this would read "default".
    EXPECT_EQ(marker(root() / "tavio.db"), "latest");
    EXPECT_FALSE(fs::exists(root() / "qelmo-finance.db-wal"));
    EXPECT_EQ(marker(root() / "datasets" / kA / "tavio.db"), "a");
    EXPECT_EQ(marker(root() / "datasets" / kB / "tavio.db"), "b");
    // The folder moved along with the whole tree, but its database keeps the earlier name.
    EXPECT_TRUE(fs::exists(root() / "datasets" / "not.usable" / "qelmo-finance.db"));

    // The next start finds nothing left to do.
    EXPECT_TRUE(migrate_from_legacy_identity(root(), legacy()).value().is_noop());
}

TEST_F(LegacyMove, AnExistingDataRootKeepsTheLegacyRootAndReportsConflicts) {
    // Covers three situations in one run: a legacy root beside an existing data root, a folder
    // holding only the earlier database name, and a folder holding both names.
    make_db(legacy() / "qelmo-finance.db", "legacy root");
    make_db(root() / "qelmo-finance.db", "in root");
    make_db(root() / "datasets" / kA / "qelmo-finance.db", "legacy a");
    make_db(root() / "datasets" / kA / "tavio.db", "tavio a");

    auto out = migrate_from_legacy_identity(root(), legacy()).value();
    EXPECT_EQ(out.left_in_place, legacy());
    EXPECT_FALSE(out.moved_from);
    // Only the root had a free target name. In the dataset folder tavio.db already exists, so
    // neither file is touched and the folder is reported as a conflict.
    EXPECT_EQ(out.renamed_dirs, std::vector<fs::path>{root()});
    EXPECT_EQ(out.conflict_dirs, std::vector<fs::path>{root() / "datasets" / kA});
    EXPECT_EQ(marker(legacy() / "qelmo-finance.db"), "legacy root");
    EXPECT_EQ(marker(root() / "tavio.db"), "in root");
    EXPECT_EQ(marker(root() / "datasets" / kA / "qelmo-finance.db"), "legacy a");
    EXPECT_EQ(marker(root() / "datasets" / kA / "tavio.db"), "tavio a");

    // What was left alone is reported again at every start.
    auto again = migrate_from_legacy_identity(root(), legacy()).value();
    EXPECT_EQ(again.left_in_place, legacy());
    EXPECT_EQ(again.conflict_dirs.size(), 1u);
    // The root's database was renamed by the first run, so this list is now empty while the two
    // unresolved findings come back.
    EXPECT_TRUE(again.renamed_dirs.empty());
}

TEST_F(LegacyMove, ASymbolicLinkLegacyRootIsRefused) {
    make_db(tmp.path() / "elsewhere" / "qelmo-finance.db", "x");
    fs::create_directory_symlink(tmp.path() / "elsewhere", legacy());
    auto r = migrate_from_legacy_identity(root(), legacy());
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().kind, AppError::Kind::File);
    EXPECT_EQ(r.error().message, legacy().string() +
                                     " is a symbolic link; refusing to migrate it because the data it points at may "
                                     "live anywhere. Move or replace it with a real directory");
    // The refusal comes before any change: no data root appears, and both the link and the folder
    // behind it stay as they were.
    EXPECT_FALSE(fs::exists(root()));
    EXPECT_TRUE(fs::is_symlink(legacy()));
    EXPECT_TRUE(fs::exists(tmp.path() / "elsewhere" / "qelmo-finance.db"));
}

TEST_F(LegacyMove, ADatabaseStillInUseKeepsItsName) {
    make_db(root() / "qelmo-finance.db", "busy");
    // Another connection holds the database open, so its write-ahead log outlives our close.
    auto holder = db::Connection::open(root() / "qelmo-finance.db").value();
    ASSERT_TRUE(holder.execute_batch("UPDATE marker SET v = 'busier'"));
    auto r = migrate_from_legacy_identity(root(), legacy());
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message,
              (root() / "qelmo-finance.db").string() + " still has an unflushed write-ahead log; renaming it would lose data");
    EXPECT_TRUE(fs::exists(root() / "qelmo-finance.db"));
    EXPECT_FALSE(fs::exists(root() / "tavio.db"));
}

TEST_F(LegacyMove, AnUnreadableLegacyDatabaseStopsTheMove) {
    fs::create_directories(root());
    // 4096 bytes of "z" do not start with SQLite's file header, so the file cannot be read as a
    // database. Only the data root exists here, so it is the renaming step that fails.
    std::ofstream(root() / "qelmo-finance.db") << std::string(4096, 'z');
    auto r = migrate_from_legacy_identity(root(), legacy());
    ASSERT_FALSE(r);
    // Only the prefix with the path is compared, since the rest of the message is the database's
    // own wording.
    EXPECT_EQ(r.error().message.rfind("Failed to flush the write-ahead log of " + (root() / "qelmo-finance.db").string() +
                                          ": ",
                                      0),
              0u)
        << r.error().message;
}
