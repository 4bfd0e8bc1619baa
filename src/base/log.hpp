// The process-wide logger: one daily UTC file in the data root, INFO and above.
#pragma once

#include <chrono>
#include <cstddef>
#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>

#include <fmt/format.h>

namespace tavio::log {

enum class Level { Error, Warn, Info, Debug, Trace };

// Appends formatted records to `<dir>/tavio.log.YYYY-MM-DD` (UTC date), switching files at UTC midnight.
class RollingFile {
public:
    using Now = std::function<std::chrono::system_clock::time_point()>;

    // Opens (creating) the current day's file; nullptr when it cannot be opened.
    static std::unique_ptr<RollingFile> open(const std::filesystem::path& dir, Now now = {});
    ~RollingFile();

    void write(Level level, std::string_view target, std::string_view message);

    // One line whatever the message holds: see escape_message().
    static std::string format_line(std::chrono::system_clock::time_point t, Level level, std::string_view target,
                                   std::string_view message);
    static std::string file_name_for(std::chrono::system_clock::time_point t);

private:
    RollingFile(std::filesystem::path dir, Now now) : dir_(std::move(dir)), now_(std::move(now)) {}
    bool roll_to(std::chrono::system_clock::time_point t);

    std::filesystem::path dir_;
    Now now_;
    std::mutex mu_;
    int fd_ = -1;
    std::chrono::system_clock::time_point next_midnight_{};
};

// The longest message a record keeps, in bytes as written (escapes included).
inline constexpr std::size_t kMaxMessageBytes = 4096;

// A message as one log line writes it, so that no text that reaches the log can start a line of
// its own or hide what follows: line feed, carriage return and tab become `\n`, `\r`, `\t`; every
// other control character (C0, DEL, C1) becomes `\u00xx`; a byte that is not part of well-formed
// UTF-8 becomes `\xhh` (hex in lower case). Past `limit` bytes the rest is left out and the line
// says how many bytes of the message were: " [message cut: N bytes left out]".
std::string escape_message(std::string_view message, std::size_t limit = kMaxMessageBytes);

enum class InstallError { AppenderFailed, AlreadyInstalled };

// Installs the process-wide logger writing to `data_root`.
bool install(const std::filesystem::path& data_root, InstallError* err);

// Records below INFO are dropped; before install nothing is written.
void write(Level level, std::string_view target, std::string_view message);
bool enabled(Level level);

// Routes GLib's logging (g_log and the structured writer, as GLib, libsecret, GTK and WebKitGTK
// use it in this process) into the daily log as well as GLib's own default output. GLib keeps one
// writer per process: later calls do nothing. GLib is not loaded for this: when it is not yet in
// the process, its messages are routed once glib_opened() is called.
void route_glib_messages();

// GLib has just been loaded into the process: routes its messages if route_glib_messages() asked.
void glib_opened();

// Tests only: remove the installed logger so another can be installed.
void reset_for_tests();

// Runs `f` where nothing may leave by an exception (a thread's body, a GLib callback, a pool task):
// one that escapes would end the process, so it is written at ERROR under `target` as "{what}
// ended by an unexpected exception: {e.what()}" (or "... of an unknown type") and goes no further.
template <class F>
void run_catching(std::string_view target, std::string_view what, F&& f) noexcept {
    try {
        std::forward<F>(f)();
    } catch (const std::exception& e) {
        write(Level::Error, target, ::fmt::format("{} ended by an unexpected exception: {}", what, e.what()));
    } catch (...) {
        write(Level::Error, target, ::fmt::format("{} ended by an unexpected exception of an unknown type", what));
    }
}

}  // namespace tavio::log

// Each source file names its module path once: TAVIO_LOG_TARGET("tavio_lib::commands::auth");
#define TAVIO_LOG_TARGET(path) [[maybe_unused]] static constexpr std::string_view kTavioLogTarget = path

#define TAVIO_LOG_AT(level, ...)                                                                 \
    do {                                                                                         \
        if (::tavio::log::enabled(level)) ::tavio::log::write(level, kTavioLogTarget, ::fmt::format(__VA_ARGS__)); \
    } while (0)
#define LOG_INFO(...) TAVIO_LOG_AT(::tavio::log::Level::Info, __VA_ARGS__)
#define LOG_WARN(...) TAVIO_LOG_AT(::tavio::log::Level::Warn, __VA_ARGS__)
#define LOG_ERROR(...) TAVIO_LOG_AT(::tavio::log::Level::Error, __VA_ARGS__)
#define LOG_DEBUG(...) TAVIO_LOG_AT(::tavio::log::Level::Debug, __VA_ARGS__)
