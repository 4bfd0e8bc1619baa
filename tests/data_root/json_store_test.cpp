/*
 * Exercises a JSON writer that serialises a document, writes it to a temporary file beside the
 * target and renames that file into place. Two entry points share this path: one uses a single
 * temporary name derived from the target, the other a fresh name with random letters for each
 * write. The tests work on real files in a temporary directory and then check the target's bytes,
 * the names left behind and the error text. Faults that a real disk rarely shows are injected by
 * passing a modified files::Ops as the last argument. The last test covers the cleanup that
 * deletes temporary files left by writers that died.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "data_root/json_store.hpp"
#include "support/files.hpp"
#include "support/temp_dir.hpp"

using namespace tavio;
using nlohmann::ordered_json;
using tavio::json_store::temp_path_for;
using tavio::json_store::write_json_atomic;
using tavio::test::mode_of;
using tavio::test::slurp;

// The umask of 022 would leave ordinary new folders at 0755 and files at 0644. The 0700 and 0600
// checked below therefore have to come from the writer itself.
TEST(JsonStore, WritesPrettyJsonInFieldOrderIntoNewPrivateFolders) {
    test::TempDir dir;
    ::umask(022);
    auto path = dir.path() / "root" / "datasets.json";
    // ordered_json keeps insertion order; plain nlohmann::json would sort the keys and put "extra"
    // before "id", so the text compared below depends on this type.
    ordered_json doc = ordered_json::array();
    doc.push_back(ordered_json{{"id", "default"},
                               {"label", "Défaut \"été\""},
                               {"linked_from", nullptr},
                               {"is_default", true},
                               {"extra", ordered_json::object()},
                               {"list", ordered_json::array()}});

    ASSERT_TRUE(write_json_atomic(path, doc));

    EXPECT_EQ(slurp(path), "[\n"
                           "  {\n"
                           "    \"id\": \"default\",\n"
                           "    \"label\": \"Défaut \\\"été\\\"\",\n"
                           "    \"linked_from\": null,\n"
                           "    \"is_default\": true,\n"
                           "    \"extra\": {},\n"
                           "    \"list\": []\n"
                           "  }\n"
                           "]");
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "root" / "datasets.json.tmp"));
    EXPECT_EQ(mode_of(dir.path() / "root"), 0700u);
    EXPECT_EQ(mode_of(path), 0600u);

    // The second write replaces a longer file. Just the two bytes "[]" may remain, with no tail of
    // the previous text.
    ASSERT_TRUE(write_json_atomic(path, ordered_json::array()));
    EXPECT_EQ(slurp(path), "[]");
}

TEST(JsonStore, TemporaryNameReplacesTheLastExtension) {
    // Only what follows the last dot is exchanged for ".json.tmp", so "a.b.txt" keeps its "a.b". A
    // name without a dot, such as "x", has the suffix added.
    const std::pair<const char*, const char*> cases[] = {
        {"/r/datasets.json", "/r/datasets.json.tmp"},
        {"/r/local-label-sequence.json", "/r/local-label-sequence.json.tmp"},
        {"/r/x", "/r/x.json.tmp"},
        {"/r/a.b.txt", "/r/a.b.json.tmp"},
    };
    for (const auto& [target, tmp] : cases) EXPECT_EQ(temp_path_for(target), std::filesystem::path(tmp)) << target;
}

TEST(JsonStore, LeftoverTemporaryFileIsReplaced) {
    test::TempDir dir;
    auto path = dir.path() / "x";
    // The unnamed stream is destroyed at the end of the statement, which flushes and closes the
    // leftover before the writer meets it. The target "x" has no extension, so this is its
    // temporary name.
    std::ofstream(dir.path() / "x.json.tmp") << "{ half a docu";
    ASSERT_TRUE(write_json_atomic(path, ordered_json{{"a", 1}}));
    EXPECT_EQ(slurp(path), "{\n  \"a\": 1\n}");
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "x.json.tmp"));
}

TEST(JsonStore, FailuresLeaveTheTargetAsItWas) {
    test::TempDir dir;
    auto path = dir.path() / "doc.json";
    ASSERT_TRUE(write_json_atomic(path, ordered_json{{"v", "old"}}));
    // The comparison text for the failures below: each must leave these bytes in doc.json.
    const std::string before = slurp(path);

    // Text that is not UTF-8 cannot be serialised.
    auto bad = write_json_atomic(path, ordered_json{{"v", "\xff"}});
    // The byte 0xff never occurs in UTF-8, and nlohmann's dump throws on it by default. The writer
    // has to turn that into an error result instead of letting the exception escape.
    ASSERT_FALSE(bad);
    EXPECT_EQ(bad.error().kind, AppError::Kind::File);
    // rfind with position 0 is a starts-with test. The text after the prefix comes from the JSON
    // library, so it is not pinned here.
    EXPECT_EQ(bad.error().message.rfind("Failed to serialize JSON data: ", 0), 0u) << bad.error().message;
    EXPECT_EQ(slurp(path), before);

    // The temporary file cannot be written.
    std::filesystem::create_directory(dir.path() / "doc.json.tmp");
    // A plain leftover file at the temporary name is replaced, but a folder there cannot be, so
    // the write stops before the target is touched.
    auto unwritable = write_json_atomic(path, ordered_json{{"v", "new"}});
    EXPECT_EQ(unwritable.error().message, "Failed to write JSON temp file: Is a directory");
    EXPECT_EQ(slurp(path), before);
    std::filesystem::remove(dir.path() / "doc.json.tmp");

    // The rename fails: a folder stands where the file should go.
    auto blocked = dir.path() / "blocked.json";
    // The nested folder gives the check below something to find: the failed rename must leave the
    // blocking folder and its contents in place.
    std::filesystem::create_directories(blocked / "inside");
    auto r = write_json_atomic(blocked, ordered_json{{"v", 1}});
    EXPECT_EQ(r.error().message, "Failed to finalize JSON file: Is a directory");
    EXPECT_TRUE(std::filesystem::is_directory(blocked / "inside"));

    // The parent folder cannot be created.
    std::ofstream(dir.path() / "file") << "x";
    // "file" is a regular file, so no folder can be made beneath it and the error comes from the
    // step before any temporary file exists.
    auto noparent = write_json_atomic(dir.path() / "file" / "sub" / "d.json", ordered_json{});
    EXPECT_EQ(noparent.error().message.rfind("Failed to create parent dir: ", 0), 0u) << noparent.error().message;

    // Neither "/" nor the empty path ends in a file name, so there is nothing to derive a
    // temporary name from or to rename to.
    EXPECT_EQ(write_json_atomic("/", ordered_json{}).error().message, "Invalid JSON file path");
    EXPECT_EQ(write_json_atomic("", ordered_json{}).error().message, "Invalid JSON file path");
}

TEST(JsonStore, UniqueWritesGoThroughTheirOwnTemporaryFileAndRemoveItOnFailure) {
    test::TempDir dir;
    auto path = dir.path() / "makes.json";
    // A leftover of the shared temporary name is neither used nor in the way.
    std::ofstream(dir.path() / "makes.json.tmp") << "{ half a docu";
    ASSERT_TRUE(json_store::write_json_atomic_unique(path, ordered_json{{"a", 1}}));
    EXPECT_EQ(slurp(path), "{\n  \"a\": 1\n}");
    EXPECT_EQ(mode_of(path), 0600u);

    // The rename fails: the write's temporary file goes with it.
    auto blocked = dir.path() / "blocked.json";
    std::filesystem::create_directories(blocked / "inside");
    auto r = json_store::write_json_atomic_unique(blocked, ordered_json{{"v", 1}});
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message, "Failed to finalize JSON file: Is a directory");

    // Directory iteration has no defined order, so the names are sorted before they are compared.
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir.path())) names.push_back(e.path().filename());
    std::sort(names.begin(), names.end());
    // The full listing shows two things at once: no randomly named temporary file survived the
    // failed rename, and the shared-name leftover is still there because this entry point never
    // claimed it.
    EXPECT_EQ(names, (std::vector<std::string>{"blocked.json", "makes.json", "makes.json.tmp"}));
}

// A process killed at any moment while writing leaves the previous or the new document whole.
TEST(JsonStore, KilledWriterNeverLeavesAHalfWrittenTarget) {
    test::TempDir dir;
    auto path = dir.path() / "registry.json";
    // A string of 1 << 20 = 1,048,576 characters makes each write long enough for a kill to have a
    // fair chance of landing in the middle. Both documents have the same length, so only their
    // content tells them apart.
    auto doc = [](char fill) { return ordered_json{{"fill", std::string(1 << 20, fill)}}; };
    const std::string a = doc('a').dump(2), b = doc('b').dump(2);
    ASSERT_TRUE(write_json_atomic(path, doc('a')));

    // The fixed seed repeats the same series of delays from run to run with a given standard
    // library, which helps when a failing round has to be reproduced.
    std::mt19937 rng(7);
    for (int round = 0; round < 15; ++round) {
        pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            // The child loops until it is killed, so it never returns into the test framework.
            // SIGKILL cannot be caught, so no cleanup runs, and a temporary file left by one round
            // is what the next round's child has to cope with.
            for (int i = 0;; ++i) (void)write_json_atomic(path, doc(i % 2 ? 'a' : 'b'));
        }
        ::usleep(std::uniform_int_distribution<int>(1000, 30000)(rng));
        ::kill(pid, SIGKILL);
        // Waiting reaps the child and also guarantees that it has stopped writing before the
        // target is read.
        int status = 0;
        ::waitpid(pid, &status, 0);

        const std::string now = slurp(path);
        // Reports the size instead of the text, since the documents are over a megabyte each.
        ASSERT_TRUE(now == a || now == b) << "round " << round << ": " << now.size() << " bytes";
    }
}

// Faults injected through the file seam: what a full disk or a dying device does to a write.
TEST(JsonStore, AFailingFsyncOrShortWritesThroughTheFileSeam) {
    test::TempDir dir;
    const auto path = dir.path() / "datasets.json";
    const ordered_json before = {{"version", 1}};
    ASSERT_TRUE(write_json_atomic(path, before));
    const std::string before_text = slurp(path);
    // The long label makes the text about 5,000 bytes, so the 7-byte device below needs more than
    // 700 writes to take it.
    const ordered_json after = {{"version", 2}, {"label", std::string(5000, 'x')}};

    // fsync fails: nothing is renamed over the target, which keeps its previous content.
    files::Ops failing_sync = files::os();
    // Only fsync is swapped; the other operations stay those of the operating system. The sync has
    // to succeed before the rename, or a crash could leave the new name pointing at data that
    // never reached the disk.
    failing_sync.fsync = [](int) { return std::make_error_code(std::errc::io_error); };
    auto r = write_json_atomic(path, after, failing_sync);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().to_object_text(),
              R"({"message":"Failed to write JSON temp file: Input/output error","type":"file"})");
    EXPECT_EQ(slurp(path), before_text);

    // A device that takes at most 7 bytes per write: the writer goes on until all of it is out.
    files::Ops short_writes = files::os();
    short_writes.write = [](int fd, std::string_view bytes) {
        // Hands on at most 7 bytes and returns the count really written, so the writer must
        // advance by that count and not by the size it offered.
        return files::os().write(fd, bytes.substr(0, std::min<std::size_t>(bytes.size(), 7)));
    };
    ASSERT_TRUE(write_json_atomic(path, after, short_writes));
    EXPECT_EQ(nlohmann::ordered_json::parse(slurp(path)), after);

    // A write that makes no progress at all is an error, not an endless loop.
    files::Ops stuck = files::os();
    // Zero is a successful result here, not an error code, so the "Input/output error" below is
    // the writer's own choice for a write without progress.
    stuck.write = [](int, std::string_view) -> std::expected<std::size_t, std::error_code> { return 0; };
    r = write_json_atomic(path, before, stuck);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message, "Failed to write JSON temp file: Input/output error");
    // The target still holds the document from the short-write step, which was the last write to
    // succeed.
    EXPECT_EQ(nlohmann::ordered_json::parse(slurp(path)), after);
}

// A link planted at the temporary path is replaced, never written through.
TEST(JsonStore, TemporaryFilesAreNewFilesNeverReachedThroughALink) {
    test::TempDir dir;
    const auto victim = dir.path() / "victim";
    std::ofstream(victim) << "keep me";
    // Opening this name for writing in the ordinary way would follow the link and overwrite the
    // victim.
    std::filesystem::create_symlink(victim, dir.path() / "datasets.json.tmp");
    ASSERT_TRUE(write_json_atomic(dir.path() / "datasets.json", ordered_json{{"a", 1}}));
    EXPECT_EQ(slurp(victim), "keep me");
    EXPECT_EQ(slurp(dir.path() / "datasets.json"), "{\n  \"a\": 1\n}");
    // symlink_status looks at the name itself without following it, so a link left behind would
    // count even if it pointed nowhere.
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(dir.path() / "datasets.json.tmp")));

    // Every temporary file is opened exclusively and without following a link; a unique name that
    // is taken is tried again with other letters.
    std::vector<std::pair<std::string, int>> opens;
    int taken = 2;
    files::Ops ops = files::os();
    ops.open = [&](const std::filesystem::path& p, int flags, unsigned mode) -> std::expected<int, std::error_code> {
        // Each attempt is recorded before the decision to refuse it, so refused names show up in
        // the list too.
        opens.emplace_back(p.filename().string(), flags);
        // The trailing dot in the prefix matches the temporary names made for makes.json but not
        // the target itself. The error returned is the one an exclusive open gives when the name
        // already exists.
        if ((flags & O_CREAT) && taken > 0 && p.filename().string().starts_with("makes.json.")) {
            --taken;
            return std::unexpected(std::make_error_code(std::errc::file_exists));
        }
        return files::os().open(p, flags, mode);
    };
    ASSERT_TRUE(write_json_atomic(dir.path() / "datasets.json", ordered_json{{"a", 2}}, ops));
    ASSERT_TRUE(json_store::write_json_atomic_unique(dir.path() / "makes.json", ordered_json{{"b", 1}}, ops));
    EXPECT_EQ(slurp(dir.path() / "makes.json"), "{\n  \"b\": 1\n}");
    std::vector<std::string> created;
    for (const auto& [name, flags] : opens) {
        // Opens that create nothing are not temporary files and are left out of the count.
        if (!(flags & O_CREAT)) continue;
        created.push_back(name);
        // O_TRUNC is in the mask in order to prove its absence: the result must be exactly the
        // other two flags.
        EXPECT_EQ(flags & (O_EXCL | O_NOFOLLOW | O_TRUNC), O_EXCL | O_NOFOLLOW) << name;
    }
    // One open for datasets.json.tmp plus three for makes.json: two refused and a third that
    // succeeds.
    ASSERT_EQ(created.size(), 4u);
    EXPECT_EQ(created[0], "datasets.json.tmp");
    for (std::size_t i = 1; i < 4; ++i) EXPECT_TRUE(json_store::is_temp_name(created[i])) << created[i];
    // A retry has to draw a new name; asking for the taken one again would fail the same way.
    EXPECT_NE(created[1], created[2]);
}

TEST(JsonStore, LeftoverTemporaryFilesAreRecognisedAndRemoved) {
    test::TempDir dir;
    const auto outside = dir.path() / "outside";
    std::filesystem::create_directory(outside);
    std::ofstream(outside / "target") << "not ours";
    const auto d = dir.path() / "root";
    std::filesystem::create_directory(d);
    // Names that qualify end in ".json.tmp" or in ".json.", six letters or digits and ".tmp". The
    // near misses have four characters instead of six, a "!" among them, no ".json" part, or
    // something after ".tmp".
    for (const char* name : {"datasets.json.tmp", "makes.json.Ab3dE9.tmp", "x.json.tmp", "datasets.json", "notes.tmp",
                             "makes.json.Ab3d.tmp", "makes.json.Ab3dE!.tmp", "tavio.db", "a.Ab3dE9.tmp.bak"})
        std::ofstream(d / name) << "x";
    // Removing a link must delete the link and not the file it points at. The folder made next has
    // a matching name but is no file, so it must stay.
    std::filesystem::create_symlink(outside / "target", d / "link.json.tmp");
    std::filesystem::create_directory(d / "folder.json.tmp");

    auto removed = json_store::remove_leftover_temps(d);
    std::vector<std::string> names;
    for (const auto& p : removed) names.push_back(p.filename());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"datasets.json.tmp", "link.json.tmp", "makes.json.Ab3dE9.tmp",
                                                "x.json.tmp"}));
    EXPECT_EQ(slurp(outside / "target"), "not ours");
    names.clear();
    for (const auto& e : std::filesystem::directory_iterator(d)) names.push_back(e.path().filename());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"a.Ab3dE9.tmp.bak", "datasets.json", "folder.json.tmp",
                                                "makes.json.Ab3d.tmp", "makes.json.Ab3dE!.tmp", "notes.tmp",
                                                "tavio.db"}));
    // A directory that does not exist gives an empty list, so a caller need not check for it
    // first.
    EXPECT_TRUE(json_store::remove_leftover_temps(dir.path() / "missing").empty());
}
