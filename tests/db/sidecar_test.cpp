/*
 * Checks how the names of a database's companion files are built and how those files are removed.
 * The removal tests create real files in a temporary directory, call remove_sidecars, then look at
 * both the disk and the captured log. The database itself stays, a missing companion is no
 * failure, and one that cannot be removed is reported without stopping the other.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "db/mod.hpp"
#include "db/sidecar.hpp"
#include "support/log_capture.hpp"
#include "support/temp_dir.hpp"

using namespace tavio;
using tavio::db::backup::remove_sidecars;
using tavio::db::backup::with_suffix;

TEST(Sidecars, SuffixIsAppendedWithoutTouchingTheExtension) {
    EXPECT_EQ(with_suffix("/r/tavio.db", "-shm"), std::filesystem::path("/r/tavio.db-shm"));
    EXPECT_EQ(with_suffix("/r/tavio.db", ".pre-restore"), std::filesystem::path("/r/tavio.db.pre-restore"));
    EXPECT_EQ(with_suffix("/r/x", "-wal"), std::filesystem::path("/r/x-wal"));
}

TEST(Sidecars, RemovedQuietlyWhenPresentOrMissing) {
    test::TempDir dir;
    test::LogCapture log;
    auto db = dir.path() / "tavio.db";
    std::ofstream(db) << "db";
    // Only the -wal file is created, so the first call already meets one present and one missing
    // companion.
    std::ofstream(with_suffix(db, "-wal")) << "wal";

    remove_sidecars(db);
    remove_sidecars(db);  // nothing left: still no failure

    EXPECT_TRUE(std::filesystem::exists(db));
    EXPECT_FALSE(std::filesystem::exists(with_suffix(db, "-wal")));
    EXPECT_TRUE(log.lines().empty());
}

TEST(Sidecars, AFailureIsLoggedAndTheOtherFileStillRemoved) {
    test::TempDir dir;
    test::LogCapture log;
    auto db = dir.path() / "tavio.db";
    // A directory in place of the file makes the removal fail.
    std::filesystem::create_directory(with_suffix(db, "-wal"));
    std::ofstream(with_suffix(db, "-shm")) << "shm";

    remove_sidecars(db);

    EXPECT_TRUE(std::filesystem::is_directory(with_suffix(db, "-wal")));
    EXPECT_FALSE(std::filesystem::exists(with_suffix(db, "-shm")));
    EXPECT_EQ(log.messages("WARN"), (std::vector<std::string>{"Failed to remove sidecar " +
                                                              db::quoted_path(with_suffix(db, "-wal")) +
                                                              ": Is a directory"}));
}
