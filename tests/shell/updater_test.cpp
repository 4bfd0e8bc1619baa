// The updater against a loopback release server, with packages signed by keys made here with the
// minisign tool.
#include "shell/updater.hpp"

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <future>
#include <sstream>

#include <archive.h>
#include <archive_entry.h>
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app.hpp"
#include "fakes/fake_server.hpp"
#include "shell/addons.hpp"
#include "net/codec.hpp"
#include "support/temp_dir.hpp"

namespace tavio::shell::updater {
namespace {

namespace fs = std::filesystem;
using test::FakeServer;
using test::Scripted;
using test::TempDir;

// A file that cannot be opened reads as an empty string, so a missing file shows up as a mismatch
// in the comparisons.
std::string read_file(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Opening truncates, so writing over an installed file replaces its whole content.
void write_file(const fs::path& p, std::string_view data) {
    std::ofstream out(p, std::ios::binary);
    out << data;
}

// Gives the raw status of std::system, which is 0 when the command ran and succeeded. The
// command's output is thrown away.
int run(const std::string& cmd) { return std::system((cmd + " >/dev/null 2>&1").c_str()); }

// Single quotes keep spaces and most other characters from the shell; the path itself must hold no
// single quote.
std::string quoted(const fs::path& p) { return "'" + p.string() + "'"; }

// A key pair made by the minisign tool.
struct Keys {
    fs::path pub, sec;
    // The setting is the Base64 of the whole public key file, its comment line included, and not
    // just the key text inside it.
    std::string pubkey_setting() const { return net::base64_encode(read_file(pub)); }
};

// -W makes the secret key without a password; otherwise the tool would stop to ask for one, here
// and at each signing.
Keys make_keys(const fs::path& dir, std::string_view name) {
    Keys k{dir / fmt::format("{}.pub", name), dir / fmt::format("{}.key", name)};
    EXPECT_EQ(run(fmt::format("minisign -G -W -p {} -s {}", quoted(k.pub), quoted(k.sec))), 0);
    return k;
}

// The Base64 of the signature file minisign writes for `data`.
std::string sign(const fs::path& dir, const Keys& k, std::string_view data, std::string_view trusted,
                 bool legacy = false) {
    // The counter gives each call its own file names, so one test can make many signatures in the
    // same folder.
    static int n = 0;
    fs::path file = dir / fmt::format("signed-{}", ++n);
    write_file(file, data);
    fs::path sig = dir / fmt::format("signed-{}.minisig", n);
    // `trusted` goes into the command between single quotes, so tabs and spaces survive but a
    // single quote would break it. -l asks for the legacy signature, made over the data itself and
    // not over its hash.
    EXPECT_EQ(run(fmt::format("minisign -S {} -s {} -m {} -x {} -t '{}'", legacy ? "-l" : "", quoted(k.sec),
                              quoted(file), quoted(sig), trusted)),
              0);
    return net::base64_encode(read_file(sig));
}

// One member of a test archive. Just the fields a case needs are set; the defaults describe an
// empty regular file. A hard link keeps the regular type and is marked by `hardlink` alone.
struct Entry {
    std::string path;
    unsigned type = AE_IFREG;
    std::string data;
    std::string link;           // symbolic link target
    std::string hardlink;       // hard link target
    std::int64_t size = -1;     // declared size when not the data's
};

// A tar archive (gzip-compressed unless `plain`) of the entries.
std::string make_archive(const std::vector<Entry>& entries, bool plain = false) {
    // The archive is written into this fixed 4 MiB buffer (1 << 22 bytes) and has to fit,
    // compressed or not.
    std::vector<char> buf(1 << 22);
    size_t used = 0;
    archive* a = archive_write_new();
    archive_write_set_format_pax_restricted(a);
    if (plain) {
        archive_write_add_filter_none(a);
        // A block size of 0 turns off libarchive's output blocking, so a header reaches `buf` and
        // counts in `used` at once. The early return below needs that, because it copies the
        // buffer before the archive is closed.
        archive_write_set_bytes_per_block(a, 0);
    } else {
        archive_write_add_filter_gzip(a);
    }
    archive_write_open_memory(a, buf.data(), buf.size(), &used);
    for (const auto& e : entries) {
        archive_entry* ae = archive_entry_new();
        archive_entry_set_pathname(ae, e.path.c_str());
        archive_entry_set_filetype(ae, e.type);
        archive_entry_set_perm(ae, 0755);
        if (!e.link.empty()) archive_entry_set_symlink(ae, e.link.c_str());
        if (!e.hardlink.empty()) archive_entry_set_hardlink(ae, e.hardlink.c_str());
        if (e.type == AE_IFCHR) archive_entry_set_rdev(ae, makedev(1, 3));
        // A declared size wins over the real one. Otherwise a regular file gets the length of its
        // data and other types get 0. With `.size = 1 << 30` the header promises 1073741824 bytes
        // although `data` is empty.
        archive_entry_set_size(ae, e.size >= 0 ? e.size : (e.type == AE_IFREG ? static_cast<la_int64_t>(e.data.size()) : 0));
        archive_write_header(a, ae);
        if (e.size < 0 && !e.data.empty()) archive_write_data(a, e.data.data(), e.data.size());
        archive_entry_free(ae);
        if (e.size >= 0) {  // a header that promises more than the archive holds: stop here
            // Copied before archive_write_free, since freeing an archive that is still open also
            // closes it, and closing may write more into the buffer.
            std::string out(buf.data(), used);
            archive_write_free(a);
            return out;
        }
    }
    // Closing flushes the compressor and writes the end of the archive, so `used` is final only
    // after this call.
    archive_write_close(a);
    archive_write_free(a);
    return std::string(buf.data(), used);
}

// A tiny program that prints one word, so that running the installed file tells which build it is:
// script("new") prints `new` and a newline.
std::string script(std::string_view says) { return fmt::format("#!/bin/sh\necho {}\n", says); }

class Updater : public ::testing::Test {
protected:
    void SetUp() override {
        // A failed ASSERT in SetUp also skips the test body, so a machine without the tool gets
        // this one message and not a trail of later failures.
        ASSERT_EQ(run("command -v minisign"), 0) << "minisign is missing: run scripts/setup";
        keys = make_keys(tmp.path(), "release");
        other = make_keys(tmp.path(), "other");
        install_dir = tmp.path() / "install";
        fs::create_directories(install_dir);
        write_file(install_dir / "tavio", script("old"));
        // write_file leaves the script without execute permission; the old build should be a
        // program that can run.
        fs::permissions(install_dir / "tavio", fs::perms::owner_all);
        write_file(install_dir / "tavio-window.so", "old module");
        // The binary comes first, then the window module.
        target = {install_dir / "tavio", install_dir / "tavio-window.so"};
        settings = {server.url() + "/latest.json", keys.pubkey_setting(), "0.3.20"};
    }

    // The smallest archive that installs: both files under the names they have in the install
    // folder, at the top level.
    std::string good_package() {
        return make_archive({{.path = "tavio", .data = script("new")}, {.path = "tavio-window.so", .data = "new module"}});
    }

    // Puts up a manifest and the package it points to. The signature is passed on unchecked, so a
    // case can publish one that is not even Base64. The manifest says `v0.4.0` while the updater
    // reports `0.4.0`, so the prefix is exercised each time.
    void publish(const std::string& package, const std::string& signature, std::string version = "0.4.0") {
        nlohmann::json m = {{"version", "v" + version},
                            {"notes", "Faster reports"},
                            {"pub_date", "2026-12-01T10:00:00Z"},
                            {"platforms",
                             {{target_names()[1], {{"url", server.url() + "/tavio.tar.gz"}, {"signature", signature}}}}}};
        server.on("GET", "/latest.json", {.body = m.dump()});
        server.on("GET", "/tavio.tar.gz", {.body = package, .content_type = "application/gzip"});
    }

    // The installed files are exactly the old build and nothing was left beside them.
    void expect_old_build() {
        EXPECT_EQ(read_file(install_dir / "tavio"), script("old"));
        EXPECT_EQ(read_file(install_dir / "tavio-window.so"), "old module");
        size_t files = 0;
        // Counting the entries catches what comparing the two files cannot, such as a temporary
        // copy left beside them.
        for (auto& e : fs::directory_iterator(install_dir)) {
            (void)e;
            ++files;
        }
        EXPECT_EQ(files, 2u);
    }

    // The whole path a user takes, check and then install. Nothing is returned on success;
    // otherwise it is the reason, or the text `no update` when the check found nothing newer.
    std::optional<std::string> update() {
        auto r = check(settings);
        if (!r) return r.error();
        if (!*r) return "no update";
        return download_and_install(settings, **r, target, {});
    }

    FakeServer server;
    TempDir tmp;
    Keys keys, other;
    fs::path install_dir;
    InstallTarget target;
    Settings settings;
};

TEST_F(Updater, NoUpdateWhenTheEndpointAnswers204OrAnOlderVersion) {
    server.once("GET", "/latest.json", {.status = 204});
    auto r = check(settings);
    ASSERT_TRUE(r) << r.error();
    // The result has two layers: `r` tells whether the check worked, `*r` whether it found an
    // update. Here the first holds and the second is empty.
    EXPECT_FALSE(*r);

    // The same version, a lower one with the `v` prefix, and a pre-release, which sorts below its
    // release: 0.3.20-beta.1 is older than the installed 0.3.20.
    for (std::string v : {"0.3.20", "v0.3.19", "0.3.20-beta.1"}) {
        server.once("GET", "/latest.json", {.body = nlohmann::json{{"version", v}, {"url", "x"}, {"signature", "y"}}.dump()});
        auto again = check(settings);
        ASSERT_TRUE(again) << again.error();
        EXPECT_FALSE(*again) << v;
    }
    // A server error is a failed check, not an answer of `no update`, so the outer layer is the
    // empty one.
    server.once("GET", "/latest.json", {.status = 500});
    EXPECT_FALSE(check(settings));
}

TEST_F(Updater, InstallsANewerSignedBuildAndItStarts) {
    std::string package = good_package();
    // The version stands between other tab-separated fields of the trusted comment, and the
    // updater has to find it there.
    publish(package, sign(tmp.path(), keys, package, "timestamp:1\tversion:0.4.0\tfile:tavio.tar.gz"));

    auto r = check(settings);
    ASSERT_TRUE(r) << r.error();
    ASSERT_TRUE(*r);
    EXPECT_EQ((*r)->version, "0.4.0");
    EXPECT_EQ((*r)->current_version, "0.3.20");
    EXPECT_EQ((*r)->body, "Faster reports");
    EXPECT_EQ((*r)->date, "2026-12-01T10:00:00Z");

    std::optional<std::uint64_t> total;
    std::size_t received = 0;
    bool finished = false;
    // The three callbacks report the expected length, the size of each piece as it arrives, and
    // the end. The length is optional, and the pieces must add up to the whole package.
    Progress p{[&](auto len) { total = len; }, [&](size_t n) { received += n; }, [&] { finished = true; }};
    auto err = download_and_install(settings, **r, target, p);
    ASSERT_FALSE(err) << *err;
    EXPECT_EQ(total, package.size());
    EXPECT_EQ(received, package.size());
    EXPECT_TRUE(finished);

    EXPECT_EQ(read_file(install_dir / "tavio-window.so"), "new module");
    // Running the installed program shows more than its bytes would: it must also have kept its
    // execute permission.
    FILE* f = ::popen(quoted(install_dir / "tavio").c_str(), "r");
    ASSERT_TRUE(f);
    char out[64] = {};
    ASSERT_TRUE(std::fgets(out, sizeof out, f));
    ::pclose(f);
    EXPECT_STREQ(out, "new\n");
    // The first request is the one for the manifest; the package is fetched after it.
    EXPECT_EQ(server.requests().at(0).header("Accept"), "application/json");
    size_t files = 0;
    for (auto& e : fs::directory_iterator(install_dir)) (void)e, ++files;
    EXPECT_EQ(files, 2u);
}

TEST_F(Updater, RefusedSignaturesInstallNothing) {
    std::string package = good_package();
    std::string tampered = package;
    // Flipping the lowest bit of the middle byte gives data of equal length that is sure to
    // differ.
    tampered[tampered.size() / 2] ^= 1;
    struct Case {
        const char* name;
        std::string signature;
        const char* reason;
    };
    const std::string good_sig = sign(tmp.path(), keys, package, "version:0.4.0");
    // The trusted comment edited after signing: its own signature no longer holds.
    std::string edited = *net::base64_decode(good_sig);
    // `version:0.4.0` is 13 characters long and its replacement as well, so nothing but the
    // version in the comment changes. The signature over the package still fits, and it is the
    // second signature, over the comment, that no longer does.
    edited.replace(edited.find("version:0.4.0"), 13, "version:0.4.1");
    // Apart from the last, these are well-formed signature files, each wrong in a single respect.
    // `reason` is a piece of the expected message, so the test also tells which check refused the
    // package.
    std::vector<Case> cases = {
        {"another package's signature", sign(tmp.path(), keys, tampered, "version:0.4.0"), "does not verify"},
        {"another key", sign(tmp.path(), other, package, "version:0.4.0"), "another key"},
        {"another version", sign(tmp.path(), keys, package, "version:0.3.99"), "does not name version 0.4.0"},
        {"no version", sign(tmp.path(), keys, package, "timestamp:1 file:tavio.tar.gz"), "does not name"},
        {"edited comment", net::base64_encode(edited), "trusted comment's signature"},
        {"legacy form", sign(tmp.path(), keys, package, "version:0.4.0", true), "prehashed"},
        {"not base64", "%%%", "not Base64"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        publish(package, c.signature);
        auto err = update();
        ASSERT_TRUE(err);
        EXPECT_NE(err->find(c.reason), std::string::npos) << *err;
        // Also makes sure that the next case starts from the same untouched install.
        expect_old_build();
    }
}

TEST_F(Updater, HostileArchivesAreRefused) {
    struct Case {
        const char* name;
        std::vector<Entry> entries;
        bool plain = false;
    };
    // Some of these never leave the unpacking folder and are still refused: `d` links to `.`, yet
    // a file written through it is not accepted, and a program that is a link to the module beside
    // it does not count as a program. The oversized entry is left uncompressed so that its bare
    // header can be cut off after it is written.
    std::vector<Case> cases = {
        {"absolute path", {{.path = "/tmp/tavio-owned", .data = "x"}}},
        {"parent folder", {{.path = "../tavio", .data = "x"}}},
        {"parent inside", {{.path = "lib/../../tavio", .data = "x"}}},
        {"link out", {{.path = "out", .type = AE_IFLNK, .link = "../.."}}},
        {"absolute link", {{.path = "etc", .type = AE_IFLNK, .link = "/etc"}}},
        {"write through a link", {{.path = "d", .type = AE_IFLNK, .link = "."}, {.path = "d/tavio", .data = "x"}}},
        {"hard link", {{.path = "tavio", .hardlink = "/etc/passwd"}}},
        {"device", {{.path = "tavio", .type = AE_IFCHR}}},
        {"fifo", {{.path = "tavio", .type = AE_IFIFO}}},
        {"oversized", {{.path = "tavio", .size = std::int64_t{1} << 30}}, true},
        {"no program", {{.path = "tavio-window.so", .data = "new module"}}},
        {"no module", {{.path = "tavio", .data = script("new")}}},
        {"program is a link", {{.path = "tavio-window.so", .data = "m"}, {.path = "tavio", .type = AE_IFLNK, .link = "tavio-window.so"}}},
        {"not an archive", {}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A case without entries publishes plain text in place of an archive.
        std::string package = c.entries.empty() ? std::string("plain text, not a package") : make_archive(c.entries, c.plain);
        // Signed with the right key and for the right version, so the signature is no reason to
        // refuse and the archive's content has to be.
        publish(package, sign(tmp.path(), keys, package, "version:0.4.0"));
        auto err = update();
        ASSERT_TRUE(err);
        expect_old_build();
    }
    // This is where the absolute path case would have written, outside the folder that
    // expect_old_build looks at.
    EXPECT_FALSE(fs::exists("/tmp/tavio-owned"));
}

TEST_F(Updater, AnInterruptedDownloadInstallsNothing) {
    std::string package = good_package();
    publish(package, sign(tmp.path(), keys, package, "version:0.4.0"));
    // Signature and manifest are those of the whole package; the connection just ends after half
    // of it.
    server.on("GET", "/tavio.tar.gz", {.body = package, .truncate_after = package.size() / 2});
    auto err = update();
    ASSERT_TRUE(err);
    expect_old_build();

    // The manifest still offers the update, so the failure comes from the package download, and
    // its message must carry the status.
    server.on("GET", "/tavio.tar.gz", {.status = 404});
    err = update();
    ASSERT_TRUE(err);
    EXPECT_NE(err->find("404"), std::string::npos) << *err;
    expect_old_build();
}

TEST_F(Updater, AFailedSwapPutsThePreviousFilesBack) {
    // The module is swapped first, then the binary: whichever rename fails, the old build is whole
    // again afterwards and nothing is left beside it. The failure comes through the file seam, so
    // the test holds for any user, root included.
    const std::string package = good_package();
    for (const std::string failing : {"tavio-window.so", "tavio"}) {
        SCOPED_TRACE(failing);
        int renames = 0;
        // Starts from the real file operations and replaces rename alone; the rest of the install
        // works on the disk as usual.
        files::Ops ops = files::os();
        ops.rename = [&](const fs::path& from, const fs::path& to) -> std::error_code {
            // Counted before the refusal, so a refused rename is included. With `tavio` failing
            // that makes three: the module moved in, the binary refused, the module moved back.
            ++renames;
            // Matches just the step that moves a new file into place, known by `.new-` in the
            // source name. Putting an old file back must still work, or there would be nothing to
            // test.
            if (to.filename() == failing && from.filename().string().find(".new-") != std::string::npos)
                return std::make_error_code(std::errc::read_only_file_system);
            return files::os().rename(from, to);
        };
        auto err = install(package, target, ops);
        ASSERT_TRUE(err);
        // The part after the colon is the system's own wording for the error code returned above.
        EXPECT_EQ(*err, "cannot replace " + failing + ": Read-only file system");
        // The binary's failure undoes the module's swap: one more rename, back.
        EXPECT_EQ(renames, failing == "tavio" ? 3 : 1);
        expect_old_build();
    }
    // The same package then installs.
    ASSERT_FALSE(install(package, target));
    EXPECT_EQ(read_file(install_dir / "tavio-window.so"), "new module");
}

TEST_F(Updater, AMissingTemporaryFolderIsAnErrorNotAnException) {
    const char* before = std::getenv("TMPDIR");
    // Copied because the setenv below may invalidate the pointer from getenv. From then on
    // `before` serves only to tell whether the variable was set.
    const std::string kept = before ? before : "";
    ::setenv("TMPDIR", (tmp.path() / "no-such-folder").c_str(), 1);
    // Declared outside the macro, which wraps its statement in a block of its own.
    std::optional<std::string> err;
    EXPECT_NO_THROW(err = install(good_package(), target));
    // Restored before the first ASSERT, so that a failure cannot leave later tests with a
    // temporary folder that does not exist.
    if (before) ::setenv("TMPDIR", kept.c_str(), 1);
    else ::unsetenv("TMPDIR");
    ASSERT_TRUE(err);
    EXPECT_TRUE(err->starts_with("cannot find the folder for temporary files: ")) << *err;
    expect_old_build();
}

// The shell's updater commands, as the page calls them: the check's description, the download's
// progress messages on its channel, and the refusals.
TEST_F(Updater, TheShellCommandsCheckThenInstallWithProgressMessages) {
    // The hook may run on one of the app's worker threads while the test reads `events`, so both
    // sides take the lock.
    std::mutex mu;
    std::vector<nlohmann::json> events;
    App app(App::Hooks{[&](std::string_view name, std::string payload) {
                           std::lock_guard lock(mu);
                           if (name == "updater:progress") events.push_back(nlohmann::json::parse(payload));
                       },
                       {},
                       {}},
            2);
    auto ctx = build_context();
    // The configured endpoint lies under `.invalid`, a name reserved never to resolve. Whatever
    // the check finds must therefore come from the address in the environment variable set further
    // down.
    ctx.config.addons["updater"] =
        nlohmann::json{{"endpoints", {"https://updates.invalid/latest.json"}}, {"pubkey", keys.pubkey_setting()}}.dump();
    // Turns a command that answers through a callback into a plain call: the reply fulfils the
    // promise and the caller waits for it. The pair holds whether the command succeeded and its
    // JSON text. A command has to reply just once, as a second set_value would throw.
    auto call = [&](const std::string& name, nlohmann::json args) {
        // std::promise cannot be copied; the shared pointer lets the callback be copied and keeps
        // the promise alive until the reply has run.
        auto promise = std::make_shared<std::promise<std::pair<bool, std::string>>>();
        auto answer = promise->get_future();
        handle_addon(app, ctx,
                     {name, std::make_shared<const nlohmann::json>(std::move(args)),
                      std::make_shared<Reply>([promise](bool ok, std::string t) { promise->set_value({ok, t}); })});
        EXPECT_EQ(answer.wait_for(std::chrono::seconds(20)), std::future_status::ready) << name;
        return answer.get();
    };
    // Sets a variable for the rest of the enclosing scope, so the tests after this one do not see
    // it even when an ASSERT returns early.
    struct Env {
        const char* name;
        Env(const char* n, const std::string& v) : name(n) { ::setenv(n, v.c_str(), 1); }
        ~Env() { ::unsetenv(name); }
    };

    // A build made for tests without an update server of a test's has none.
    EXPECT_EQ(call("plugin:updater|check", nlohmann::json::object()), std::make_pair(true, std::string("null")));
    // The `null` above was answered without asking the server.
    EXPECT_TRUE(server.requests().empty());

    Env url("TAVIO_TEST_UPDATER_URL", server.url() + "/latest.json");
    std::string package = good_package();
    publish(package, sign(tmp.path(), keys, package, "version:0.4.0"));
    auto [ok, text] = call("plugin:updater|check", nlohmann::json::object());
    ASSERT_TRUE(ok) << text;
    // ordered_json keeps the keys as they stand in the text; plain json would sort them and hide a
    // change of order.
    auto d = nlohmann::ordered_json::parse(text);
    std::vector<std::string> keys_in_order;
    for (auto& [k, v] : d.items()) keys_in_order.push_back(k);
    EXPECT_EQ(keys_in_order, (std::vector<std::string>{"rid", "currentVersion", "version", "date", "body", "rawJson"}));
    EXPECT_EQ(d["currentVersion"], "0.3.20");
    EXPECT_EQ(d["version"], "0.4.0");
    EXPECT_EQ(d["date"], "2026-12-01T10:00:00Z");
    EXPECT_EQ(d["body"], "Faster reports");
    EXPECT_EQ(d["rawJson"]["version"], "v0.4.0");
    // The check keeps the update it found under this number, and the page passes it back to
    // install that very update.
    const auto rid = d["rid"].get<std::uint32_t>();

    // Nothing is installed outside the folder a test names.
    EXPECT_EQ(call("plugin:updater|download_and_install", {{"onEvent", 7}, {"rid", rid}}),
              std::make_pair(false, nlohmann::json("a build made for tests installs updates only into "
                                                   "TAVIO_TEST_UPDATER_INSTALL_DIR").dump()));
    // Set only now, after the refusal without it has been seen. The refusals before and after this
    // line do not use up the `rid`: the same number still installs below.
    Env dir("TAVIO_TEST_UPDATER_INSTALL_DIR", install_dir.string());
    EXPECT_EQ(call("plugin:updater|download_and_install", {{"onEvent", 7}}),
              std::make_pair(false, nlohmann::json("invalid args `rid` for command `download_and_install`: command "
                                                   "download_and_install missing required key rid").dump()));
    // One more than the number handed out, so no update is kept under it.
    EXPECT_EQ(call("plugin:updater|download_and_install", {{"onEvent", 7}, {"rid", rid + 1}}),
              std::make_pair(false, nlohmann::json(fmt::format("resource id {} is invalid", rid + 1)).dump()));

    EXPECT_EQ(call("plugin:updater|download_and_install", {{"onEvent", 7}, {"rid", rid}}),
              std::make_pair(true, std::string("null")));
    EXPECT_EQ(read_file(install_dir / "tavio"), script("new"));
    {
        std::lock_guard lock(mu);
        // At least three messages: the start, one piece of data and the end.
        ASSERT_GE(events.size(), 3u);
        std::uint64_t received = 0;
        for (size_t i = 0; i < events.size(); ++i) {
            EXPECT_EQ(events[i]["channel"], 7);
            // Messages on the channel are numbered from 0 without gaps, which lets the receiver
            // put them in order.
            EXPECT_EQ(events[i]["index"], i);
            const auto& m = events[i]["message"];
            // The first message carries the full length, the last has no data, and those between
            // carry the size of one piece each. A package that arrives in two pieces gives four
            // messages.
            if (i == 0) EXPECT_EQ(m, (nlohmann::json{{"event", "Started"}, {"data", {{"contentLength", package.size()}}}}));
            else if (i + 1 == events.size()) EXPECT_EQ(m, (nlohmann::json{{"event", "Finished"}}));
            else received += m.at("data").at("chunkLength").get<std::uint64_t>();
        }
        EXPECT_EQ(received, package.size());
    }
    // An installed update is spent.
    EXPECT_EQ(call("plugin:updater|download_and_install", {{"onEvent", 8}, {"rid", rid}}).first, false);

    // A package signed by another key: the call fails with the reason and installs nothing.
    write_file(install_dir / "tavio", script("old"));
    write_file(install_dir / "tavio-window.so", "old module");
    publish(package, sign(tmp.path(), other, package, "version:0.4.0"));
    // The running build still counts as 0.3.20, so 0.4.0 is offered again under a `rid` of its
    // own. The check does not look at the signature; the wrong key comes to light during the
    // install.
    auto again = nlohmann::json::parse(call("plugin:updater|check", nlohmann::json::object()).second);
    auto refused = call("plugin:updater|download_and_install", {{"onEvent", 9}, {"rid", again["rid"]}});
    EXPECT_FALSE(refused.first);
    EXPECT_NE(refused.second.find("another key"), std::string::npos) << refused.second;
    expect_old_build();

    server.once("GET", "/latest.json", {.status = 500});
    EXPECT_FALSE(call("plugin:updater|check", nlohmann::json::object()).first);
    // `ctx` is declared after `app` and is therefore destroyed before it. Joining here makes sure
    // that no worker is still running by then.
    app.join_workers();
}

TEST(UpdaterManifest, ReadsVersionsTargetsAndPackages) {
    SemVer current = *parse_semver("0.3.20");
    auto read = [&](nlohmann::json j) { return read_manifest(j.dump(), current, "0.3.20"); };

    // `name` serves when there is no `version`, and repeated leading `v`s are dropped: `vv1.0.0`
    // becomes `1.0.0`. The address and signature may stand at the top level, without `platforms`,
    // and missing notes leave the body empty.
    auto top = read({{"name", "vv1.0.0"}, {"url", "https://x/p.tar.gz"}, {"signature", "s"}});
    ASSERT_TRUE(top && *top);
    EXPECT_EQ((*top)->version, "1.0.0");
    EXPECT_EQ((*top)->url, "https://x/p.tar.gz");
    EXPECT_FALSE((*top)->body);

    // With entries for both target names the first name wins. That follows the order of
    // target_names() and not that of the manifest, where the other entry is written first.
    auto both = read({{"version", "1.0.0"},
                      {"platforms",
                       {{target_names()[1], {{"url", "second"}, {"signature", "s2"}}},
                        {target_names()[0], {{"url", "first"}, {"signature", "s1"}}}}}});
    ASSERT_TRUE(both && *both);
    EXPECT_EQ((*both)->url, "first");

    struct Bad {
        nlohmann::json manifest;
        const char* error;
    };
    // Each manifest lacks or spoils one thing, and `error` is a piece of the message expected for
    // it. `1.0` fails because a semantic version needs three numbers.
    std::vector<Bad> bad = {
        {{{"version", "1.0.0"}, {"signature", "s"}}, "the `url` field was not set on the updater response"},
        {{{"version", "1.0.0"}, {"url", "u"}}, "the `signature` field was not set on the updater response"},
        {{{"version", "1.0.0"}, {"platforms", {{"darwin-aarch64", {{"url", "u"}, {"signature", "s"}}}}}}, "platform"},
        {{{"version", "1.0"}, {"url", "u"}, {"signature", "s"}}, "not a semantic version"},
        {{{"version", "1.0.0"}, {"pub_date", "yesterday"}, {"url", "u"}, {"signature", "s"}}, "RFC 3339"},
        {{{"url", "u"}}, "no version"},
    };
    for (const auto& b : bad) {
        auto r = read(b.manifest);
        ASSERT_FALSE(r) << b.manifest.dump();
        EXPECT_NE(r.error().find(b.error), std::string::npos) << r.error();
    }
}

TEST(UpdaterVersions, SemanticVersionOrder) {
    // Each is lower than the next.
    std::vector<std::string> order = {"0.3.9",         "0.3.20-alpha", "0.3.20-alpha.1", "0.3.20-alpha.beta",
                                      "0.3.20-beta.2", "0.3.20-beta.11", "0.3.20-rc.1",  "0.3.20",
                                      "0.4.0",         "1.0.0"};
    // Comparing neighbours is enough to pin the whole order. Numbers compare as numbers, so 0.3.9
    // is below 0.3.20 and beta.2 below beta.11; a number ranks below a word, a shorter pre-release
    // below the same one with more parts, and any pre-release below its release.
    for (size_t i = 0; i + 1 < order.size(); ++i) {
        auto a = *parse_semver(order[i]), b = *parse_semver(order[i + 1]);
        EXPECT_LT(compare(a, b), 0) << order[i] << " < " << order[i + 1];
        EXPECT_GT(compare(b, a), 0);
    }
    // Build metadata after `+` takes no part in the order.
    EXPECT_EQ(compare(*parse_semver("1.0.0+build.1"), *parse_semver("1.0.0")), 0);
}

TEST(UpdaterEndpoint, ReplacesPlaceholdersPlainAndEncoded) {
    // Braces may arrive percent-encoded, as `%7B` or `%7b`, and both spellings are replaced like
    // the plain form.
    Settings s{"https://example.test/{{target}}/%7B%7Barch%7D%7D/{{current_version}}?b=%7b%7bbundle_type%7d%7d", "", "0.3.20"};
    // The expected architecture is the second target name without its first six characters, the
    // length of `linux-`.
    EXPECT_EQ(endpoint_address(s), fmt::format("https://example.test/linux/{}/0.3.20?b=app",
                                               target_names()[1].substr(6)));
}

TEST(UpdaterKey, TheBuiltInKeyIsAMinisignKey) {
    auto ctx = build_context();
    // In a plain TEST `settings` is the updater's function; inside the fixture its member of the
    // same name would hide it.
    auto s = settings(ctx);
    EXPECT_TRUE(parse_public_key(s.pubkey)) << s.pubkey;
    EXPECT_FALSE(parse_public_key("bm90IGEga2V5"));
}

}  // namespace
}  // namespace tavio::shell::updater
