// The avatar store on a real avatars.db: one row per subject, the table's constraints with
// SQLite's own words, and the subject checked before any file is touched.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>

#include "db/avatar.hpp"
#include "support/files.hpp"
#include "support/temp_dir.hpp"

using namespace tavio;
namespace fs = std::filesystem;

namespace {

// Every byte has the same value, so two results are equal exactly when their sizes are, and a size
// is enough to tell which save a row came from.
std::vector<std::uint8_t> bytes(std::size_t n) { return std::vector<std::uint8_t>(n, 7); }

std::string message(const AppError& e) { return e.message; }

}  // namespace

TEST(AvatarStore, OneRowPerSubjectReplacedInPlace) {
    test::TempDir tmp;
    const auto folder = tmp.path() / "profiles";
    // Loading from a folder that does not exist is a success with no avatar, and it must not
    // create the folder as a side effect.
    EXPECT_EQ(db::avatar::load_avatar(folder, "a").value(), std::nullopt);
    EXPECT_FALSE(fs::exists(folder));

    const auto first = db::avatar::save_avatar(folder, "a", bytes(10), "image/png").value();
    EXPECT_EQ(first.image_bytes, bytes(10));
    EXPECT_EQ(first.mime_type, "image/png");
    // 65536 bytes is the largest image the table takes; 65537 is refused in the constraint test
    // below.
    const auto second = db::avatar::save_avatar(folder, "a", bytes(65536), "image/jpeg").value();
    EXPECT_EQ(second.image_bytes.size(), 65536u);
    EXPECT_EQ(db::avatar::load_avatar(folder, "a").value(), second);
    (void)db::avatar::save_avatar(folder, "b_2", bytes(3), "image/png").value();

    // Counts rows in the table itself, since load_avatar could not show a leftover row. Three
    // saves for two subjects must give two rows, one of them for "a".
    auto conn = db::avatar::open(folder).value();
    EXPECT_EQ(conn.query_value<std::int64_t>("SELECT count(*) FROM user_avatars").value(), 2);
    EXPECT_EQ(conn.query_value<std::int64_t>("SELECT count(*) FROM user_avatars WHERE cognito_sub = 'a'").value(), 1);
}

TEST(AvatarStore, TheFileIsPrivate) {
    test::TempDir tmp;
    ::umask(022);
    const auto folder = tmp.path() / "profiles";
    (void)db::avatar::save_avatar(folder, "a", bytes(10), "image/png").value();
    // Under a umask of 022 a plain create would give 0644 for the file and 0755 for the folder, so
    // these modes hold only if the store narrows them itself.
    EXPECT_EQ(test::mode_of(folder / "avatars.db"), 0600u);
    EXPECT_EQ(test::mode_of(folder), 0700u);
}

TEST(AvatarStore, TheConstraintsRefuseWithSqlitesWords) {
    test::TempDir tmp;
    const auto folder = tmp.path() / "profiles";
    (void)db::avatar::save_avatar(folder, "a", bytes(5), "image/png").value();
    // Each case breaks a single rule and keeps the other values acceptable, so the constraint
    // named in the message is the one under test.
    const struct {
        std::size_t size;
        const char* mime;
        const char* constraint;
    } cases[] = {
        {65537, "image/png", "user_avatars_payload_ceiling"},
        {0, "image/png", "user_avatars_payload_positive"},
        {5, "image/gif", "user_avatars_mime_allowed"},
    };
    for (const auto& c : cases) {
        const auto r = db::avatar::save_avatar(folder, "a", bytes(c.size), c.mime);
        ASSERT_FALSE(r) << c.constraint;
        EXPECT_EQ(r.error().kind, AppError::Kind::Database);
        EXPECT_EQ(message(r.error()), std::string("CHECK constraint failed: ") + c.constraint);
    }
    // A refused save must not cost the subject the avatar already there: the 5 bytes saved first
    // are still returned.
    EXPECT_EQ(db::avatar::load_avatar(folder, "a").value()->image_bytes, bytes(5));
}

TEST(AvatarStore, ABadSubjectIsRefusedBeforeAnyFileIsTouched) {
    test::TempDir tmp;
    const auto folder = tmp.path() / "profiles";
    // One subject for each way to fail: a path separator, a dot, no characters, one character over
    // the limit of 128, and a letter outside ASCII.
    for (const std::string& sub : {std::string("../x"), std::string("a.b"), std::string(""), std::string(129, 'a'),
                                  std::string("é")}) {
        for (const auto& r : {db::avatar::save_avatar(folder, sub, bytes(5), "image/png").error(),
                              db::avatar::load_avatar(folder, sub).error()}) {
            EXPECT_EQ(r.kind, AppError::Kind::Validation) << sub;
            EXPECT_EQ(r.message, "Invalid account identifier");
            EXPECT_EQ(r.field, "cognito_sub");
        }
    }
    // This has to come before the last save, which is accepted at exactly 128 characters and
    // creates the folder.
    EXPECT_FALSE(fs::exists(folder));
    EXPECT_TRUE(db::avatar::save_avatar(folder, std::string(128, 'a'), bytes(1), "image/png"));
}
