// The start-up sequence, run as the real process on a temporary data root without a Secret
// Service: the log lines in order, the files it creates, the legacy move, the launch URLs and
// the fatal stops (status 101, the text on standard error only).
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "db/mod.hpp"
#include "db/sqlite.hpp"
#include "support/binary.hpp"
#include "support/files.hpp"
#include "support/log_lines.hpp"
#include "support/process.hpp"
#include "support/temp_dir.hpp"

namespace fs = std::filesystem;
using tavio::test::log_lines;
using tavio::test::Process;
using tavio::test::slurp;
using tavio::test::TempDir;

namespace {


// The current and the legacy data folder are siblings under one XDG data directory. Both paths are
// computed on call and nothing is created here, so a test makes just the folders its scenario
// needs, and a folder that appears later was made by the application.
struct Layout {
    fs::path xdg;
    fs::path root() const { return xdg / "org.pelvaro.tavio"; }
    fs::path legacy() const { return xdg / "com.dorvelin.qelmo-finance"; }
};

// Builds the environment for one application run. Only the runtime directory is created; the data
// and home directories are named but left absent, which the command-line test relies on when it
// checks that neither exists afterwards.
std::map<std::string, std::optional<std::string>> env_for(const fs::path& xdg, const fs::path& scratch) {
    fs::create_directories(scratch / "run");
    // The XDG rules require a runtime directory to be accessible by its owner alone, so the mode
    // is set outright instead of being left to the umask.
    fs::permissions(scratch / "run", fs::perms::owner_all);
    // No session bus can be found or autolaunched: the app runs without a Secret Service.
    return {{"XDG_DATA_HOME", xdg.string()},
            {"HOME", (scratch / "home").string()},
            {"XDG_RUNTIME_DIR", (scratch / "run").string()},
            {"DBUS_SESSION_BUS_ADDRESS", std::nullopt},
            {"DISPLAY", std::nullopt},
            {"WAYLAND_DISPLAY", std::nullopt}};
}

// Searches the whole tree for a file whose name starts with the log's name, so a suffixed name
// such as "tavio.log.1" counts too.
bool any_log_file(const fs::path& dir) {
    std::error_code ec;
    // The error_code overloads keep a missing or unreadable directory from throwing. In that case
    // the iterator becomes the end iterator or `ec` is set, the loop stops and the answer is
    // false.
    for (auto it = fs::recursive_directory_iterator(dir, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec))
        if (it->path().filename().string().rfind("tavio.log", 0) == 0) return true;
    return false;
}

// True when `expected` appear in `lines` in this order (other lines may come between).
::testing::AssertionResult in_order(const std::vector<std::string>& lines, const std::vector<std::string>& expected) {
    // Index of the first line not yet consumed; each search begins here, which is what enforces
    // the order.
    std::size_t at = 0;
    for (const auto& want : expected) {
        auto it = std::find(lines.begin() + static_cast<std::ptrdiff_t>(at), lines.end(), want);
        // The whole log goes into the failure text, because a line that is present but too early
        // fails in the same way as one that is absent.
        if (it == lines.end()) {
            std::string all;
            for (const auto& l : lines) all += "  " + l + "\n";
            return ::testing::AssertionFailure() << "missing (in order): " << want << "\nlog:\n" << all;
        }
        // Stepping past the match keeps one log line from satisfying two expectations. With lines
        // {a, b, a} and expected {a, a}, the first match sets `at` to 1 and the second is found at
        // index 2; with lines {a, b} the second search fails.
        at = static_cast<std::size_t>(it - lines.begin()) + 1;
    }
    return ::testing::AssertionSuccess();
}

// Whether any line speaks of AI credentials.
bool mentions_ai_credentials(const std::vector<std::string>& lines) {
    return std::any_of(lines.begin(), lines.end(),
                       [](const std::string& l) { return l.find("AI credential") != std::string::npos; });
}

// Makes a database in WAL mode holding one marker row.
void make_db(const fs::path& path, const std::string& marker) {
    // SQLite creates the file but not its parent folder, so the caller has to make the directory
    // first. The function returns void because the ASSERT macros need that.
    auto c = tavio::db::Connection::open(path).value();
    ASSERT_TRUE(c.execute_batch("PRAGMA journal_mode=WAL; CREATE TABLE marker (v TEXT)"));
    ASSERT_TRUE(c.execute("INSERT INTO marker (v) VALUES (?1)", marker));
}

// Reads back the row written by make_db. A match shows that the original content is at this path,
// not a fresh database created under the expected name.
std::string marker_of(const fs::path& path) {
    auto c = tavio::db::Connection::open(path, {false, true}).value();
    return c.query_value<std::string>("SELECT v FROM marker").value();
}

}  // namespace

TEST(Startup, FirstStartLogsEachStepInOrderAndASecondStartFindsItsFiles) {
    TempDir tmp;
    Layout run{tmp.path() / "data"};
    const auto env = env_for(run.xdg, tmp.path());
    {
        // The process lives in its own block and is stopped before the log is read, so the log is
        // complete and the second start does not overlap with the first.
        Process p(tavio::test::tavio_binary(), {"--browser"}, env);
        ASSERT_TRUE(p.wait_until_serving()) << p.err();
        p.stop();
    }
    const auto lines = log_lines(run.root());
    ASSERT_FALSE(lines.empty());
    // in_order allows other lines before its first match, so the very first line is checked
    // separately.
    EXPECT_EQ(lines.front(), "INFO tavio_lib: No legacy application data to migrate");
    EXPECT_TRUE(in_order(
        lines, {
                   "INFO tavio_lib: No legacy application data to migrate",
                   "INFO tavio_lib::db: Migrations complete. Current schema version: 29",
                   "INFO tavio_lib::commands::datasets: Active dataset is now default",
                   "INFO tavio_lib: Tavio started, database initialized",
                   "INFO tavio_lib::ai: AI not configured, skipping client initialization",
                   "INFO tavio_lib: AI client initialized",
               }));
    // Without a Secret Service nothing can be known to be there, so nothing is said about it.
    EXPECT_FALSE(mentions_ai_credentials(lines));

    // Kept as raw text, so the comparison after the second start catches any rewrite, even one
    // that only changes formatting.
    const std::string registry = slurp(run.root() / "datasets.json");
    EXPECT_NE(registry.find("\"id\": \"default\""), std::string::npos);
    EXPECT_TRUE(fs::exists(run.root() / "tavio.db"));

    // A second start reads the registry as it is and opens the same database; what a run stopped
    // in the middle of a restore or a registry write left is removed first.
    std::ofstream(run.root() / "tavio.db.restore") << std::string(8192, 'r');
    // A JSON document cut off in the middle, as an interrupted write would leave it.
    std::ofstream(run.root() / "datasets.json.tmp") << "[{\"id\"";
    // Widens the mode on purpose, so the 0700 check at the end shows that the second start
    // tightened the folder again.
    fs::permissions(run.root(), fs::perms(0755));
    {
        Process p(tavio::test::tavio_binary(), {"--browser"}, env);
        ASSERT_TRUE(p.wait_until_serving()) << p.err();
        p.stop();
    }
    EXPECT_EQ(slurp(run.root() / "datasets.json"), registry);
    const auto again = log_lines(run.root());
    // Both runs write to the same log, so the line appears once for each start.
    EXPECT_EQ(std::count(again.begin(), again.end(), "INFO tavio_lib: Tavio started, database initialized"), 2);
    for (const char* name : {"datasets.json.tmp", "tavio.db.restore"}) {
        EXPECT_FALSE(fs::exists(run.root() / name)) << name;
        // The leftovers were planted after the first run ended, so the single removal line for
        // each must come from the second start.
        EXPECT_EQ(std::count(again.begin(), again.end(),
                             "INFO tavio_lib: Removed a leftover temporary file " +
                                 tavio::db::quoted_path(run.root() / name)),
                  1)
            << name;
    }
    EXPECT_EQ(tavio::test::mode_of(run.root()), 0700u);
}

// The first address must count as the callback despite its upper-case host and trailing slash; the
// second has another path and must be ignored. For both, the log shows just which parameters were
// present: `?code=zz` gives code=true, state=false, error=false.
TEST(Startup, LaunchUrlsReachTheDispatchLastAndNeverLogTheirQuery) {
    TempDir tmp;
    Layout run{tmp.path() / "data"};
    Process p(tavio::test::tavio_binary(),
              {"--browser", "tavio://AUTH/callback/?code=s3cretcode&state=st4te", "tavio://auth/other?code=zz"},
              env_for(run.xdg, tmp.path()));
    ASSERT_TRUE(p.wait_until_serving()) << p.err();
    p.stop();
    const auto lines = log_lines(run.root());
    EXPECT_TRUE(in_order(
        lines, {"INFO tavio_lib: AI client initialized",
                "INFO tavio_lib::commands::auth: Deep link received (source=cold_start): tavio://AUTH/callback/ "
                "[code=true, state=true, error=false]",
                "INFO tavio_lib::commands::auth: Deep link received (source=cold_start): tavio://auth/other [code=true, "
                "state=false, error=false]",
                "INFO tavio_lib::commands::auth: Deep link ignored: tavio://auth/other is not the auth callback"}));
    // Every line is searched, not only the deep link ones, since a secret could leak through a
    // message from any module.
    for (const auto& l : lines) {
        EXPECT_EQ(l.find("s3cretcode"), std::string::npos) << l;
        EXPECT_EQ(l.find("st4te"), std::string::npos) << l;
    }
}

TEST(Startup, AnEarlierInstallationIsMovedAndItsDatabasesRenamed) {
    TempDir tmp;
    Layout run{tmp.path() / "data"};
    // Serves as both the registry id and the folder name under `datasets`; the two must agree for
    // the second database to be found.
    const std::string other = "0f8fad5b-d9cb-469f-a165-70867728950e";
    // Also creates the legacy root itself, which the first make_db call needs.
    fs::create_directories(run.legacy() / "datasets" / other);
    make_db(run.legacy() / "qelmo-finance.db", "default data");
    make_db(run.legacy() / "datasets" / other / "qelmo-finance.db", "other data");
    // The registry lists both datasets, one with its database in the root and one in its own
    // folder; these are the 2 in the rename message expected below.
    std::ofstream(run.legacy() / "datasets.json")
        << R"([{"id":"default","label":"Default","kind":"local","is_default":true,"created_at":"2024-01-01T00:00:00+00:00"},)"
        << R"({"id":")" << other
        << R"(","label":"Local Profile 1","kind":"local","is_default":false,"created_at":"2024-01-02T00:00:00+00:00"}])";

    Process p(tavio::test::tavio_binary(), {"--browser"}, env_for(run.xdg, tmp.path()));
    ASSERT_TRUE(p.wait_until_serving()) << p.err();
    p.stop();

    // The old folder has to be gone: the data is moved, not copied.
    EXPECT_FALSE(fs::exists(run.legacy()));
    EXPECT_EQ(marker_of(run.root() / "tavio.db"), "default data");
    EXPECT_EQ(marker_of(run.root() / "datasets" / other / "tavio.db"), "other data");
    EXPECT_FALSE(fs::exists(run.root() / "qelmo-finance.db"));
    const auto lines = log_lines(run.root());
    ASSERT_FALSE(lines.empty());
    // Checked by index because the move must be the first thing logged and the rename the second.
    EXPECT_EQ(lines[0], "INFO tavio_lib: Moved existing application data from \"" + run.legacy().string() + "\" to \"" +
                            run.root().string() + "\"");
    EXPECT_EQ(lines[1], "INFO tavio_lib: Renamed 2 legacy dataset database(s) to tavio.db");
    // Both datasets' credential entries were looked for; without a Secret Service that says nothing.
    EXPECT_FALSE(mentions_ai_credentials(lines));
}

// One way for start-up to fail. `prepare` is a plain function pointer, so the lambdas given for it
// cannot capture anything and get their paths through the Layout.
struct FatalCase {
    // Becomes part of the test's name, so it must be unique and made of letters and digits.
    const char* name;
    // Prepares the data directory (XDG_DATA_HOME is `xdg`).
    void (*prepare)(const Layout& run);
    // The start of the message on standard error, without the ": " and the detail that follow it.
    const char* text;
    bool log_expected;  // whether logging was installed before the stop
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// FatalCase. Without it a failing case would be printed as raw bytes.
void PrintTo(const FatalCase& c, std::ostream* os) { *os << c.name; }

class StartupFatal : public ::testing::TestWithParam<FatalCase> {};

TEST_P(StartupFatal, StopsWithStatus101AndTheTextOnStandardErrorOnly) {
    const FatalCase& c = GetParam();
    TempDir tmp;
    Layout run{tmp.path() / "data"};
    // Made before `prepare` runs, because some cases write directly into it and an ofstream does
    // not create parent folders.
    fs::create_directories(run.xdg);
    c.prepare(run);
    Process p(tavio::test::tavio_binary(), {"--browser"}, env_for(run.xdg, tmp.path()));
    EXPECT_EQ(p.wait(), 101);
    // rfind with position 0 is a prefix test: the message must open standard error, with nothing
    // printed before it.
    EXPECT_EQ(p.err().rfind(std::string(c.text) + ": ", 0), 0u) << p.err();
    EXPECT_EQ(p.out().find("Tavio is listening"), std::string::npos);
    if (!c.log_expected) {
        // Searches the whole temporary directory, so a log written to an unexpected place is
        // noticed as well.
        EXPECT_FALSE(any_log_file(tmp.path()));
        return;
    }
    const auto lines = log_lines(run.root());
    ASSERT_FALSE(lines.empty());
    // The fatal text belongs on standard error alone, so no log line may repeat it.
    for (const auto& l : lines) EXPECT_EQ(l.find(c.text), std::string::npos) << l;
    EXPECT_EQ(std::find(lines.begin(), lines.end(), "INFO tavio_lib: Tavio started, database initialized"), lines.end());
}

// The first three cases stop before logging is installed and the last two after it, which is what
// the final flag of each records.
INSTANTIATE_TEST_SUITE_P(
    Cases, StartupFatal,
    ::testing::Values(
        FatalCase{"UncreatableDataRoot",
                  [](const Layout& run) {
                      // XDG_DATA_HOME names a file: the data root cannot be made inside it.
                      fs::remove_all(run.xdg);
                      // The test body has already made this path a directory, and an ofstream
                      // cannot open a directory; hence the removal first.
                      std::ofstream(run.xdg) << "x";
                  },
                  "failed to create app data dir", false},
        FatalCase{"DataRootIsAFile",
                  // Never taken for the folder: no log can be written there.
                  [](const Layout& run) { std::ofstream(run.root()) << "x"; }, "failed to create app data dir",
                  false},
        FatalCase{"SymlinkedLegacyRoot",
                  [](const Layout& run) {
                      // The link gets a real target, so the stop is caused by the legacy root
                      // being a link and not by a dangling path.
                      fs::create_directories(run.xdg / "elsewhere");
                      fs::create_directory_symlink(run.xdg / "elsewhere", run.legacy());
                  },
                  "failed to migrate existing application data", false},
        FatalCase{"CorruptRegistry",
                  [](const Layout& run) {
                      fs::create_directories(run.root());
                      // The object repeats the "id" key, which many JSON parsers would silently
                      // accept by keeping one of the values.
                      std::ofstream(run.root() / "datasets.json") << R"([{"id":"default","id":"x"}])";
                  },
                  "dataset registry is corrupt or unreadable", true},
        FatalCase{"DefaultDatabaseUnreadable",
                  [](const Layout& run) {
                      fs::create_directories(run.root());
                      // The bytes lack the SQLite header, so the file is refused as a database. An
                      // empty file would not do, because SQLite treats that as a new database.
                      std::ofstream(run.root() / "tavio.db") << std::string(4096, 'z');
                  },
                  "failed to select the default dataset", true}),
    [](const ::testing::TestParamInfo<FatalCase>& info) { return std::string(info.param.name); });

// Here the registry is well-formed JSON with an unknown `kind`. The stop must neither rewrite the
// file nor go on to create the default database.
TEST(Startup, ACorruptRegistryIsLeftAsItWas) {
    TempDir tmp;
    Layout run{tmp.path() / "data"};
    fs::create_directories(run.root());
    const std::string text = R"([{"id":"default","label":"Default","kind":"shared","is_default":true,"created_at":"x"}])";
    // The temporary stream is destroyed at the end of this statement, so the text is flushed and
    // the file closed before the process starts.
    std::ofstream(run.root() / "datasets.json") << text;
    Process p(tavio::test::tavio_binary(), {"--browser"}, env_for(run.xdg, tmp.path()));
    EXPECT_EQ(p.wait(), 101);
    EXPECT_NE(p.err().find("unknown variant `shared`"), std::string::npos) << p.err();
    EXPECT_EQ(slurp(run.root() / "datasets.json"), text);
    EXPECT_FALSE(fs::exists(run.root() / "tavio.db"));
    // Compares the whole log, so any further step logged before the stop would fail the test.
    EXPECT_EQ(log_lines(run.root()), std::vector<std::string>{"INFO tavio_lib: No legacy application data to migrate"});
}

TEST(Startup, CommandLineArgumentsAreAnsweredBeforeTheDataFolderIsTouched) {
    const std::string usage = "Usage: tavio [--browser [--port N]] [tavio://ADDRESS ...]\n";
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string out;  // the whole of standard output, or its first line when it is the usage
        std::string err;  // the first line of standard error; the usage follows it
    };
    const Case cases[] = {
        {{"--help"}, 0, usage, ""},
        {{"--browser", "--port", "8080", "--help"}, 0, usage, ""},
        {{"--version"}, 0, "Tavio 0.3.20\n", ""},
        {{"--frobnicate"}, 2, "", "tavio: unknown argument '--frobnicate'\n"},
        {{"-h"}, 2, "", "tavio: unknown argument '-h'\n"},
        {{"help"}, 2, "", "tavio: unknown argument 'help'\n"},
        {{""}, 2, "", "tavio: unknown argument ''\n"},
        {{"--browser", "tavio://auth/callback?code=x", "/home/someone/file.txt"}, 2, "",
         "tavio: unknown argument '/home/someone/file.txt'\n"},
        {{"--browser", "--port"}, 2, "", "tavio: --port needs a port number\n"},
        {{"--browser", "a\x01\x1b[31m\xff" + std::string(100, 'x')}, 2, "",
         "tavio: unknown argument 'a??[31m?" + std::string(52, 'x') + "...'\n"},
    };
    for (const auto& c : cases) {
        const std::string name = c.args.empty() ? "" : c.args.back();
        TempDir tmp;
        Layout run{tmp.path() / "data"};
        Process p(tavio::test::tavio_binary(), c.args, env_for(run.xdg, tmp.path()));
        EXPECT_EQ(p.wait(std::chrono::seconds(10)), c.status) << name;
        // The usage text goes on after its first line, so it is matched by prefix plus one option
        // line; other output must match exactly.
        if (c.out == usage) {
            EXPECT_TRUE(p.out().starts_with(usage)) << p.out();
            EXPECT_NE(p.out().find("  --version    show the version and exit\n"), std::string::npos) << p.out();
        } else {
            EXPECT_EQ(p.out(), c.out) << name;
        }
        if (c.err.empty()) EXPECT_EQ(p.err(), "") << name;
        else EXPECT_TRUE(p.err().starts_with(c.err + usage)) << p.err();
        // Nothing was created: no data folder, no log, not even the home folder.
        EXPECT_FALSE(fs::exists(run.xdg)) << name;
        EXPECT_FALSE(fs::exists(tmp.path() / "home")) << name;
    }

    // The address the desktop passes, --browser and --port still start the application.
    TempDir tmp;
    Layout run{tmp.path() / "data"};
    Process p(tavio::test::tavio_binary(), {"--browser", "--port", "0", "tavio://auth/callback?code=x"},
              env_for(run.xdg, tmp.path()));
    EXPECT_EQ(p.wait(std::chrono::seconds(10)), 101);  // port 0 is not a port: refused as before
    EXPECT_TRUE(p.err().starts_with("invalid --port value")) << p.err();
    // The same folder is used again with the address placed before `--browser`, showing that the
    // order of the arguments does not matter here.
    Process q(tavio::test::tavio_binary(), {"tavio://auth/callback?code=x", "--browser"}, env_for(run.xdg, tmp.path()));
    ASSERT_TRUE(q.wait_until_serving()) << q.err();
    // A requested stop ends with status 0, unlike the 101 of a fatal start.
    EXPECT_EQ(q.stop(), 0);
    EXPECT_TRUE(fs::exists(run.root() / "tavio.db"));
}
