// Private folder creation: every folder it makes is 0700, and what is not a folder is never taken
// for one.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>

#include "base/paths.hpp"
#include "support/files.hpp"
#include "support/temp_dir.hpp"

using namespace tavio;
namespace fs = std::filesystem;
using tavio::test::mode_of;

TEST(PrivateDirs, EveryCreatedFolderIsPrivateAndAFileInTheWayIsAnError) {
    test::TempDir tmp;
    const mode_t old = ::umask(022);
    const fs::path root = tmp.path() / "share" / "org.pelvaro.tavio";
    ASSERT_FALSE(paths::create_private_dirs(root / "datasets" / "abc"));
    for (const fs::path& p : {tmp.path() / "share", root, root / "datasets", root / "datasets" / "abc"})
        EXPECT_EQ(mode_of(p), 0700u) << p;
    // Existing folders (and links to folders) are fine as they are.
    fs::create_directory(tmp.path() / "open");
    fs::permissions(tmp.path() / "open", fs::perms(0755));
    EXPECT_FALSE(paths::create_private_dirs(tmp.path() / "open"));
    EXPECT_EQ(mode_of(tmp.path() / "open"), 0755u);
    fs::create_directory_symlink(root, tmp.path() / "link");
    EXPECT_FALSE(paths::create_private_dirs(tmp.path() / "link"));
    EXPECT_FALSE(paths::create_private_dirs(tmp.path() / "link" / "new"));
    EXPECT_EQ(mode_of(root / "new"), 0700u);
    ::umask(old);

    // A regular file where the folder or one of its parents should be.
    std::ofstream(tmp.path() / "file") << "x";
    for (const fs::path& p : {tmp.path() / "file", tmp.path() / "file" / "sub", tmp.path() / "file" / "a" / "b"}) {
        const auto ec = paths::create_private_dirs(p);
        EXPECT_EQ(ec, std::errc::not_a_directory) << p;
        EXPECT_EQ(ec.message(), "Not a directory") << p;
    }
    fs::create_symlink(tmp.path() / "file", tmp.path() / "link-to-file");
    EXPECT_EQ(paths::create_private_dirs(tmp.path() / "link-to-file"), std::errc::not_a_directory);
    EXPECT_TRUE(fs::is_regular_file(tmp.path() / "file"));
}
