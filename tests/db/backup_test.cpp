// The path rules of the restore, the display text of paths, an export killed at any moment, and what an
// export copies.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "db/backup.hpp"
#include "db/mod.hpp"
#include "support/temp_dir.hpp"

using namespace tavio;
using tavio::db::backup::restorable_source;
using tavio::db::backup::SourceRule;
using tavio::db::backup::path_text;

TEST(RestoreSource, WholeComponentsDecide) {
    struct Case {
        const char* source;
        const char* dataset_dir;
        SourceRule rule;
    };
    constexpr auto yes = SourceRule::Allowed, own = SourceRule::OpenDatabase, other = SourceRule::OtherProfile;
    // The data root is /r; the database is <dataset_dir>/tavio.db.
    const Case cases[] = {
        // the open database itself, however it is spelled
        {"/r/tavio.db", "/r", own},
        {"/r//tavio.db", "/r", own},
        {"/r/datasets/abc/tavio.db", "/r/datasets/abc", own},
        {"/r/datasets/abc//tavio.db", "/r/datasets/abc/", own},
        // outside the root
        {"/home/u/backup.db", "/r", yes},
        {"/home/u/backup.db", "/r/datasets/abc", yes},
        {"/r-old/tavio.db", "/r/datasets/abc", yes},
        // the default dataset: the root yes, every other dataset no
        {"/r/backup.db", "/r", yes},
        {"/r/imports/backup.db", "/r", yes},
        {"/r/datasets/x/tavio.db", "/r", other},
        {"/r/datasets/", "/r", other},
        {"/r/datasets-old/backup.db", "/r", yes},
        // another dataset: only its own folder
        {"/r/datasets/abc/backup.db", "/r/datasets/abc", yes},
        {"/r/datasets/abcd/tavio.db", "/r/datasets/abc", other},
        {"/r/datasets/x/tavio.db", "/r/datasets/abc", other},
        {"/r/tavio.db", "/r/datasets/abc", other},
        {"/r/backup.db", "/r/datasets/abc", other},
    };
    for (const auto& c : cases) {
        const std::filesystem::path dir = c.dataset_dir;
        EXPECT_EQ(restorable_source(c.source, dir / "tavio.db", "/r/", dir), c.rule)
            << c.source << " with " << c.dataset_dir;
    }
}

TEST(PathText, InvalidUtf8BecomesReplacementCharacters) {
    struct Case {
        std::string raw;
        std::string text;
    };
    const Case cases[] = {
        {"/home/zoë/sauvegarde €.db", "/home/zoë/sauvegarde €.db"},
        {"/a\xff/b.db", "/a\uFFFD/b.db"},
        {"/a\xe2\x82.db", "/a\uFFFD.db"},             // a cut-off sequence is one replacement
        {"/a\xc0\xaf.db", "/a\uFFFD\uFFFD.db"},       // overlong form
        {"/a\xed\xa0\x80.db", "/a\uFFFD\uFFFD\uFFFD.db"},  // surrogate
        {"/a\xf4\x90\x80\x80", "/a\uFFFD\uFFFD\uFFFD\uFFFD"},  // above U+10FFFF
        {"/a\xf0\x9f\x92\xb0", "/a\U0001F4B0"},
    };
    for (const auto& c : cases) EXPECT_EQ(path_text(c.raw), c.text) << c.raw;
}

// The names in `dir`, sorted.
std::vector<std::string> names_in(const std::filesystem::path& dir) {
    std::vector<std::string> out;
    for (const auto& e : std::filesystem::directory_iterator(dir)) out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
}

// A process killed at any moment of an export leaves beside the chosen file nothing it did not
// find there, and the chosen file is the previous backup or a complete new one; what it left in
// the data folder goes at the next start.
TEST(BackupExport, AKilledExportLeavesNothingBesideTheChosenFile) {
    namespace fs = std::filesystem;
    test::TempDir data, chosen;
    const fs::path db_path = data.path() / "tavio.db";
    {
        auto c = db::open_configured(db_path).value();
        // Large enough that a copy takes a while: the kills land inside it.
        ASSERT_TRUE(c.execute_batch(
            "INSERT INTO budget_groups (name) VALUES ('Kept');"
            "WITH RECURSIVE k(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM k WHERE i < 3000) "
            "INSERT INTO audit_log (entity_type, entity_id, action, new_value) "
            "SELECT 'x', i, 'create', hex(randomblob(4000)) FROM k;"));
        ASSERT_TRUE(db::checkpoint(c));
    }
    const fs::path dest = chosen.path() / "backup.db";
    std::mt19937 rng(11);
    for (int round = 0; round < 12; ++round) {
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            auto c = db::Connection::open(db_path);
            if (!c) ::_exit(2);
            for (;;) (void)db::backup::write_backup(*c, db_path, dest);
        }
        ::usleep(std::uniform_int_distribution<int>(2000, 60000)(rng));
        ::kill(pid, SIGKILL);
        int status = 0;
        ::waitpid(pid, &status, 0);
        ASSERT_TRUE(WIFSIGNALED(status)) << "round " << round;

        const auto names = names_in(chosen.path());
        EXPECT_TRUE(names.empty() || names == std::vector<std::string>{"backup.db"}) << "round " << round << ": "
                                                                                     << testing::PrintToString(names);
        if (!names.empty()) {
            auto c = db::Connection::open(dest, db::OpenFlags{.create = false, .read_only = true, .uri = false});
            ASSERT_TRUE(c) << c.error().message;
            EXPECT_EQ(c->query_value<std::string>("PRAGMA integrity_check").value_or("unreadable"), "ok") << round;
            EXPECT_EQ(c->query_value<std::int64_t>("SELECT COUNT(*) FROM audit_log").value_or(-1), 3000) << round;
        }
        (void)db::backup::remove_restore_leftovers(db_path);
        for (const auto& name : names_in(data.path()))
            EXPECT_TRUE(name == "tavio.db" || name == "tavio.db-wal" || name == "tavio.db-shm") << name;
    }
}

// An export copies the profile's own file and nothing else: a connection parked in memory or open
// on another file is refused before anything is written.
TEST(BackupExport, OnlyTheProfilesOwnFileIsCopied) {
    namespace fs = std::filesystem;
    test::TempDir data;
    const fs::path db_path = data.path() / "tavio.db";
    { auto own = db::open_configured(db_path).value(); }
    auto other = db::open_configured(data.path() / "other.db").value();
    auto memory = db::Connection::open_in_memory().value();
    for (db::Connection* conn : {&memory, &other}) {
        auto copy = db::backup::copy_for_export(*conn, db_path);
        ASSERT_FALSE(copy);
        EXPECT_EQ(copy.error().message, "Failed to copy database: the open connection is not the profile's database");
        EXPECT_FALSE(fs::exists(data.path() / "tavio.db.export"));
    }
    auto own = db::open_configured(db_path).value();
    EXPECT_TRUE(db::backup::copy_for_export(own, db_path));
}
