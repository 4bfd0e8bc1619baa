/*
 * Tests the daily log from two sides: RollingFile directly, with times chosen by the test, and the
 * process-wide logger through install, write and route_glib_messages. That logger is shared by the
 * whole process, so the tests that install it successfully reset it first and again before they
 * read the files back. Where the test sets the clock, lines are compared whole, timestamp
 * included; where the real clock runs, only the level, source and message are checked.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <sstream>

#include <glib.h>

#include "log.hpp"
#include "support/files.hpp"
#include "support/log_lines.hpp"
#include "support/temp_dir.hpp"

using namespace std::chrono;
using tavio::log::Level;
using tavio::log::RollingFile;
using tavio::test::slurp;

namespace {
// sys_days counts days in UTC, so the result does not depend on TZ, which one test below changes.
system_clock::time_point utc(int y, unsigned mo, unsigned d, int h, int mi, int s, int us) {
    return sys_days{year{y} / month{mo} / day{d}} + hours{h} + minutes{mi} + seconds{s} + microseconds{us};
}
}  // namespace

TEST(Log, LineFormat) {
    auto t = utc(2026, 3, 1, 9, 5, 7, 42);
    // The level is right-aligned to five characters: INFO and WARN follow two spaces, ERROR
    // follows one. The fraction keeps six digits, so 42 microseconds print as .000042.
    EXPECT_EQ(RollingFile::format_line(t, Level::Info, "tavio_lib", "Tavio started"),
              "2026-03-01T09:05:07.000042Z  INFO tavio_lib: Tavio started\n");
    EXPECT_EQ(RollingFile::format_line(t, Level::Warn, "tavio_lib::datasets", "x"),
              "2026-03-01T09:05:07.000042Z  WARN tavio_lib::datasets: x\n");
    EXPECT_EQ(RollingFile::format_line(t, Level::Error, "a::b", "y"), "2026-03-01T09:05:07.000042Z ERROR a::b: y\n");
}

TEST(Log, RollsOverAtUtcMidnightWhateverTheLocalZone) {
    tavio::test::TempDir dir;
    // In Vancouver both writes fall on the afternoon of March 1, so a file named by the local date
    // would receive both lines.
    setenv("TZ", "America/Vancouver", 1);
    tzset();
    system_clock::time_point now = utc(2026, 3, 1, 23, 59, 59, 999999);
    // The clock reads now by reference, so assigning now later moves the open file's time past
    // midnight without reopening it.
    auto file = RollingFile::open(dir.path(), [&] { return now; });
    ASSERT_TRUE(file);
    file->write(Level::Info, "t", "before");
    now = utc(2026, 3, 2, 0, 0, 0, 0);
    file->write(Level::Info, "t", "after");
    // The zone belongs to the process, so it is put back for the tests that run after this one.
    unsetenv("TZ");
    tzset();

    EXPECT_EQ(slurp(dir.path() / "tavio.log.2026-03-01"), "2026-03-01T23:59:59.999999Z  INFO t: before\n");
    EXPECT_EQ(slurp(dir.path() / "tavio.log.2026-03-02"), "2026-03-02T00:00:00.000000Z  INFO t: after\n");
}

TEST(Log, DebugIsNeverWrittenAndASecondInstallIsRefused) {
    tavio::test::TempDir dir;
    tavio::log::reset_for_tests();
    tavio::log::InstallError err{};
    ASSERT_TRUE(tavio::log::install(dir.path(), &err));
    tavio::log::write(Level::Debug, "t", "hidden");
    tavio::log::write(Level::Trace, "t", "hidden");
    tavio::log::write(Level::Info, "t", "shown");
    // The same directory has just been accepted, so this refusal comes from the existing
    // installation and not from the path.
    EXPECT_FALSE(tavio::log::install(dir.path(), &err));
    EXPECT_EQ(err, tavio::log::InstallError::AlreadyInstalled);
    tavio::log::reset_for_tests();

    std::string all;
    for (auto& e : std::filesystem::directory_iterator(dir.path())) all += slurp(e.path());
    EXPECT_EQ(all.find("hidden"), std::string::npos);
    // Without this line the check above would also pass on a log that was never written.
    EXPECT_NE(all.find("INFO t: shown"), std::string::npos);
}

TEST(Log, UnopenableDirectoryFailsTheAppender) {
    tavio::log::InstallError err{};
    EXPECT_FALSE(tavio::log::install("/nonexistent/dir/for/tavio", &err));
    EXPECT_EQ(err, tavio::log::InstallError::AppenderFailed);
}

// What GLib, libsecret, GTK and WebKitGTK write through GLib's logging reaches the daily log too.
TEST(Log, GlibMessagesReachTheDailyLog) {
    tavio::test::TempDir dir;
    tavio::log::reset_for_tests();
    ASSERT_TRUE(tavio::log::install(dir.path(), nullptr));
    tavio::log::route_glib_messages();
    tavio::log::route_glib_messages();  // a second call is harmless
    g_log("Tavio-Test", G_LOG_LEVEL_WARNING, "a warning about %s", "the keyring");
    g_log("Tavio-Test", G_LOG_LEVEL_CRITICAL, "an assertion failed");
    // The structured call reaches GLib's log writer without passing through g_log's handlers, so
    // both ways in are covered.
    g_log_structured("Tavio-Test", G_LOG_LEVEL_MESSAGE, "MESSAGE", "structured %d", 7);
    // Debug messages stay out unless G_MESSAGES_DEBUG asks for them.
    g_log("Tavio-Test", G_LOG_LEVEL_DEBUG, "chatter");
    g_log(nullptr, G_LOG_LEVEL_MESSAGE, "no domain");
    tavio::log::reset_for_tests();
    EXPECT_EQ(tavio::test::log_lines(dir.path()),
              (std::vector<std::string>{"WARN glib::Tavio-Test: a warning about the keyring",
                                        "ERROR glib::Tavio-Test: an assertion failed",
                                        "INFO glib::Tavio-Test: structured 7", "INFO glib::default: no domain"}));
}
