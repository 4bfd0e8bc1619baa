// The path rules of the restore and the display text of paths.
#include <gtest/gtest.h>

#include "db/backup.hpp"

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
