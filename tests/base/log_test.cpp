/*
 * Checks the daily log, from the text of one line up to what a process writes through the
 * installed log. The first tests drive RollingFile directly with fixed times, so the expected text
 * is exact to the microsecond. Later ones install the process-wide log in a temporary directory,
 * write through it and read the files back. That install is shared state and a second one is
 * refused, so they call reset_for_tests before installing and again before reading.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <sstream>

#include <glib.h>

#include "base/log.hpp"
#include "support/files.hpp"
#include "support/log_lines.hpp"
#include "support/temp_dir.hpp"

using namespace std::chrono;
using tavio::log::Level;
using tavio::log::RollingFile;
using tavio::test::slurp;

namespace {
// sys_days is midnight UTC of the date and the durations are added to it, so the process's time
// zone has no part in the result.
system_clock::time_point utc(int y, unsigned mo, unsigned d, int h, int mi, int s, int us) {
    return sys_days{year{y} / month{mo} / day{d}} + hours{h} + minutes{mi} + seconds{s} + microseconds{us};
}
}  // namespace

TEST(Log, LineFormat) {
    auto t = utc(2026, 3, 1, 9, 5, 7, 42);
    // The level is right-aligned in five columns: INFO and WARN get one more leading space than
    // ERROR. The 42 microseconds are zero-filled to .000042.
    EXPECT_EQ(RollingFile::format_line(t, Level::Info, "tavio_lib", "Tavio started"),
              "2026-03-01T09:05:07.000042Z  INFO tavio_lib: Tavio started\n");
    EXPECT_EQ(RollingFile::format_line(t, Level::Warn, "tavio_lib::datasets", "x"),
              "2026-03-01T09:05:07.000042Z  WARN tavio_lib::datasets: x\n");
    EXPECT_EQ(RollingFile::format_line(t, Level::Error, "a::b", "y"), "2026-03-01T09:05:07.000042Z ERROR a::b: y\n");
}

TEST(Log, RollsOverAtUtcMidnightWhateverTheLocalZone) {
    tavio::test::TempDir dir;
    // At 23:59:59 UTC on 1 March it is still afternoon in Vancouver, so both writes fall on the
    // same local day. A file chosen by local date would receive both lines.
    setenv("TZ", "America/Vancouver", 1);
    tzset();
    system_clock::time_point now = utc(2026, 3, 1, 23, 59, 59, 999999);
    // The clock reads now by reference, so assigning to now below moves the file's time one
    // microsecond forward, across midnight.
    auto file = RollingFile::open(dir.path(), [&] { return now; });
    ASSERT_TRUE(file);
    file->write(Level::Info, "t", "before");
    now = utc(2026, 3, 2, 0, 0, 0, 0);
    file->write(Level::Info, "t", "after");
    unsetenv("TZ");
    tzset();

    // The file object is still open here, so the comparison also requires a write to reach the
    // file without waiting for the close.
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
    // The first install is still in place, so the same directory that was accepted above is
    // refused now.
    EXPECT_FALSE(tavio::log::install(dir.path(), &err));
    EXPECT_EQ(err, tavio::log::InstallError::AlreadyInstalled);
    tavio::log::reset_for_tests();

    std::string all;
    // The file name depends on the real date, and a run across midnight UTC can leave two files,
    // so the text of all of them is joined before the search.
    for (auto& e : std::filesystem::directory_iterator(dir.path())) all += slurp(e.path());
    EXPECT_EQ(all.find("hidden"), std::string::npos);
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
    // GLib's levels are mapped: WARNING becomes WARN, CRITICAL becomes ERROR, MESSAGE becomes
    // INFO. The domain follows glib:: in the target, and a null domain is written as default.
    g_log("Tavio-Test", G_LOG_LEVEL_WARNING, "a warning about %s", "the keyring");
    g_log("Tavio-Test", G_LOG_LEVEL_CRITICAL, "an assertion failed");
    g_log_structured("Tavio-Test", G_LOG_LEVEL_MESSAGE, "MESSAGE", "structured %d", 7);
    // Debug messages stay out unless G_MESSAGES_DEBUG asks for them.
    g_log("Tavio-Test", G_LOG_LEVEL_DEBUG, "chatter");
    g_log(nullptr, G_LOG_LEVEL_MESSAGE, "no domain");
    tavio::log::reset_for_tests();
    // The whole list is compared in order, so a debug line that got through, or a message written
    // twice after the second routing call, would fail here too.
    EXPECT_EQ(tavio::test::log_lines(dir.path()),
              (std::vector<std::string>{"WARN glib::Tavio-Test: a warning about the keyring",
                                        "ERROR glib::Tavio-Test: an assertion failed",
                                        "INFO glib::Tavio-Test: structured 7", "INFO glib::default: no domain"}));
}

// Whatever a message holds, it stays on its own line: no text that reaches the log (command
// arguments, catalogue names, addresses, provider text) can write a line that looks like a record.
TEST(Log, ControlCharactersAndInvalidUtf8AreWrittenAsVisibleEscapes) {
    struct Case {
        std::string in, out;
    };
    const std::vector<Case> cases = {
        {"plain text, é, €, 😀", "plain text, é, €, 😀"},
        {"a\r\n2026-03-01T09:05:07.000042Z  INFO fake line", "a\\r\\n2026-03-01T09:05:07.000042Z  INFO fake line"},
        {"tab\there", "tab\\there"},
        {std::string("nul\0byte", 8), "nul\\u0000byte"},
        {"\x1b[31mred\x1b[0m", "\\u001b[31mred\\u001b[0m"},
        {"del\x7f", "del\\u007f"},
        {"next line \xc2\x85 and csi \xc2\x9b", "next line \\u0085 and csi \\u009b"},  // C1 controls
        {"\xff\xfe", "\\xff\\xfe"},
        {"overlong \xc0\xaf slash", "overlong \\xc0\\xaf slash"},
        {"surrogate \xed\xa0\x80", "surrogate \\xed\\xa0\\x80"},
        {"past U+10FFFF \xf4\x90\x80\x80", "past U+10FFFF \\xf4\\x90\\x80\\x80"},
        {"cut short \xe2\x82", "cut short \\xe2\\x82"},
        {"stray \x80 continuation", "stray \\x80 continuation"},
        {"backslash \\n stays as it is", "backslash \\n stays as it is"},
    };
    const auto t = utc(2026, 3, 1, 9, 5, 7, 42);
    for (const auto& c : cases) {
        EXPECT_EQ(tavio::log::escape_message(c.in), c.out) << c.out;
        EXPECT_EQ(RollingFile::format_line(t, Level::Info, "t", c.in),
                  "2026-03-01T09:05:07.000042Z  INFO t: " + c.out + "\n");
    }
    // The target is escaped too (GLib's domain comes from whichever library logs).
    EXPECT_EQ(RollingFile::format_line(t, Level::Warn, "glib::a\nb", "m"),
              "2026-03-01T09:05:07.000042Z  WARN glib::a\\nb: m\n");
}

TEST(Log, LongMessagesAreCutWithTheNumberOfBytesLeftOut) {
    using tavio::log::escape_message;
    using tavio::log::kMaxMessageBytes;
    // A message of exactly the bound passes unchanged, with no notice. One byte more brings the
    // notice, which is added on top of the bound.
    const std::string full(kMaxMessageBytes, 'a');
    EXPECT_EQ(escape_message(full), full);
    EXPECT_EQ(escape_message(full + "bc"), full + " [message cut: 2 bytes left out]");
    // An escape or a character is never split at the cut: what does not fit whole is left out.
    EXPECT_EQ(escape_message(std::string(kMaxMessageBytes - 1, 'a') + "\n"),
              std::string(kMaxMessageBytes - 1, 'a') + " [message cut: 1 bytes left out]");
    // The euro sign takes three bytes and two are free, so it is dropped whole. The notice counts
    // bytes of the input, hence 3.
    EXPECT_EQ(escape_message(std::string(kMaxMessageBytes - 2, 'a') + "€"),
              std::string(kMaxMessageBytes - 2, 'a') + " [message cut: 3 bytes left out]");
    // Escapes count towards the bound: of 4,096 ESC bytes, 682 are written as escapes, 3,414 left out.
    const std::string escaped = escape_message(std::string(kMaxMessageBytes, '\x1b'));
    // An ESC byte is written as six characters: 682 of them make 4,092, and the 4 bytes left
    // cannot hold another.
    EXPECT_EQ(escaped.size(), 682 * 6 + std::string(" [message cut: 3414 bytes left out]").size());
    EXPECT_TRUE(escaped.ends_with("\\u001b [message cut: 3414 bytes left out]"));
}

// Through the logging calls themselves (the macros and GLib's logging), a forged line and a 1 MB
// value each write exactly one line.
TEST(Log, EveryRecordIsOneBoundedLine) {
    tavio::test::TempDir dir;
    tavio::log::reset_for_tests();
    ASSERT_TRUE(tavio::log::install(dir.path(), nullptr));
    tavio::log::route_glib_messages();
    // The LOG_ macros take their target from this name in scope, as the expected lines show.
    [[maybe_unused]] static constexpr std::string_view kTavioLogTarget = "tavio_lib::commands::test";
    const std::string huge(1 << 20, 'x');
    LOG_INFO("Created category: {}", "Food\r\n2026-03-01T09:05:07.000042Z  INFO tavio_lib: fake line");
    LOG_WARN("Unknown AI provider: {}", huge);
    LOG_ERROR("Bad bytes: {}", std::string("\xff\n\xc3", 3));
    g_log("Tavio-Test", G_LOG_LEVEL_WARNING, "glib %s", "one\ntwo");
    g_log("Tavio-Test", G_LOG_LEVEL_WARNING, "%s", huge.c_str());
    tavio::log::reset_for_tests();

    const auto lines = tavio::test::log_lines(dir.path());
    // The bound covers the formatted message, not the argument: the 21 bytes of fixed text leave
    // room for 4,075 of the 1,048,576 x's, so 1,044,501 are left out.
    const std::string cut = std::string(4096 - std::string_view("Unknown AI provider: ").size(), 'x') +
                            " [message cut: " + std::to_string(huge.size() - (4096 - 21)) + " bytes left out]";
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "INFO tavio_lib::commands::test: Created category: Food\\r\\n2026-03-01T09:05:07.000042Z  "
                         "INFO tavio_lib: fake line",
                         "WARN tavio_lib::commands::test: Unknown AI provider: " + cut,
                         "ERROR tavio_lib::commands::test: Bad bytes: \\xff\\n\\xc3",
                         "WARN glib::Tavio-Test: glib one\\ntwo",
                         "WARN glib::Tavio-Test: " + std::string(4096, 'x') + " [message cut: " +
                             std::to_string(huge.size() - 4096) + " bytes left out]",
                     }));
    std::size_t bytes = 0;
    for (const auto& e : std::filesystem::directory_iterator(dir.path())) bytes += std::filesystem::file_size(e.path());
    // Five records at 4,400 bytes give each 304 bytes beyond the message bound for time, level,
    // target and notice.
    EXPECT_LT(bytes, 5 * 4400u);
}
