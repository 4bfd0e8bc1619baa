/*
 * Formats log records and appends them to a file that changes at UTC midnight. install() opens a
 * RollingFile, keeps it in g_owner and publishes its address in g_logger; write() filters by
 * level, loads that pointer and hands the record over. The record is escaped and formatted first,
 * and only then does the file's own mutex cover the change of day and the write.
 */
#include "base/log.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <ctime>

namespace tavio::log {
namespace {

using std::chrono::system_clock;

// A target is a module path, or GLib's domain as a library gave it.
constexpr std::size_t kMaxTargetBytes = 200;

// Atomic so that write() can find the logger without taking g_install_mu; null means no logger is
// installed. It points at the object g_owner holds, so the two must change together.
std::atomic<RollingFile*> g_logger{nullptr};
std::mutex g_install_mu;
std::unique_ptr<RollingFile> g_owner;

// gmtime_r fills the caller's own struct, so threads formatting records at once do not share a
// buffer.
std::tm utc_tm(std::time_t t) {
    std::tm tm{};
    gmtime_r(&t, &tm);
    return tm;
}

// Every text is five characters wide, which keeps the columns after it aligned.
const char* level_text(Level l) {
    switch (l) {
        case Level::Error: return "ERROR";
        case Level::Warn: return " WARN";
        case Level::Info: return " INFO";
        case Level::Debug: return "DEBUG";
        case Level::Trace: return "TRACE";
    }
    return " INFO";
}

// A time exactly at midnight gives the midnight after it, so the result is always later than `t`.
system_clock::time_point next_utc_midnight(system_clock::time_point t) {
    auto day = std::chrono::floor<std::chrono::days>(t);
    return day + std::chrono::days{1};
}

// The length of the well-formed UTF-8 sequence that starts at s[i] (its code point in `cp`), or 0
// when the bytes there are not one (a stray continuation byte, an overlong form, a surrogate, a
// value past U+10FFFF or a sequence cut short).
std::size_t utf8_sequence(std::string_view s, std::size_t i, char32_t& cp) {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    const unsigned char b = byte(i);
    if (b < 0x80) {
        cp = b;
        return 1;
    }
    std::size_t len;
    unsigned char lo = 0x80, hi = 0xBF;  // the range of the second byte
    // 0xC0 and 0xC1 are left out because they could only begin overlong forms.
    if (b >= 0xC2 && b <= 0xDF) {
        len = 2;
        cp = b & 0x1F;
    } else if (b >= 0xE0 && b <= 0xEF) {
        len = 3;
        cp = b & 0x0F;
        // The narrowed second byte does the finer checks: after E0 and F0 it excludes overlong
        // forms, after ED surrogates, after F4 values past U+10FFFF.
        if (b == 0xE0) lo = 0xA0;
        if (b == 0xED) hi = 0x9F;
    } else if (b >= 0xF0 && b <= 0xF4) {
        len = 4;
        cp = b & 0x07;
        if (b == 0xF0) lo = 0x90;
        if (b == 0xF4) hi = 0x8F;
    } else {
        return 0;
    }
    // Must precede the loop, which would otherwise read past the end. `cp` may already hold a
    // partial value when 0 is returned, so callers go by the length.
    if (s.size() - i < len) return 0;
    for (std::size_t k = 1; k < len; ++k) {
        const unsigned char c = byte(i + k);
        if (c < (k == 1 ? lo : 0x80) || c > (k == 1 ? hi : 0xBF)) return 0;
        // Each further byte adds six bits: for C3 A9, 0x03 shifted gives 0xC0, and 0x29 makes it
        // 0xE9.
        cp = (cp << 6) | (c & 0x3F);
    }
    return len;
}

}  // namespace

std::string escape_message(std::string_view message, std::size_t limit) {
    std::string out;
    out.reserve(std::min(message.size(), limit) + 16);
    std::size_t i = 0;
    char buf[8];
    while (i < message.size()) {
        char32_t cp = 0;
        std::size_t len = utf8_sequence(message, i, cp);
        std::string_view piece;
        if (len == 0) {
            // Only one byte is consumed, so decoding resumes at the next one and a valid character
            // after a bad byte is kept.
            len = 1;
            piece = std::string_view(buf, static_cast<std::size_t>(std::snprintf(
                                              buf, sizeof buf, "\\x%02x", static_cast<unsigned char>(message[i]))));
        } else if (cp == '\n') {
            piece = "\\n";
        } else if (cp == '\r') {
            piece = "\\r";
        } else if (cp == '\t') {
            piece = "\\t";
        } else if (cp < 0x20 || (cp >= 0x7F && cp <= 0x9F)) {
            piece = std::string_view(buf, static_cast<std::size_t>(std::snprintf(buf, sizeof buf, "\\u%04x",
                                                                                   static_cast<unsigned>(cp))));
        } else {
            piece = message.substr(i, len);
        }
        // A piece goes in whole or not at all, so the cut never splits an escape or a character.
        // With limit 4, "abc" and two line feeds stop after "abc", since the two-character escape
        // would make 5; the note then reports 2 bytes, counted in the original message. The note
        // itself comes on top of the limit.
        if (out.size() + piece.size() > limit) break;
        out += piece;
        i += len;
    }
    if (i < message.size()) out += fmt::format(" [message cut: {} bytes left out]", message.size() - i);
    return out;
}

std::string RollingFile::file_name_for(system_clock::time_point t) {
    std::tm tm = utc_tm(system_clock::to_time_t(t));
    return fmt::format("tavio.log.{:04}-{:02}-{:02}", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday);
}

std::string RollingFile::format_line(system_clock::time_point t, Level level, std::string_view target,
                                     std::string_view message) {
    // Rounding down, not toward zero, keeps the microseconds between 0 and 999999 even for times
    // before 1970.
    auto secs = std::chrono::floor<std::chrono::seconds>(t);
    auto micros = std::chrono::duration_cast<std::chrono::microseconds>(t - secs).count();
    std::tm tm = utc_tm(system_clock::to_time_t(secs));
    return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}.{:06}Z {} {}: {}\n", tm.tm_year + 1900, tm.tm_mon + 1,
                       tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, micros, level_text(level),
                       escape_message(target, kMaxTargetBytes), escape_message(message));
}

std::unique_ptr<RollingFile> RollingFile::open(const std::filesystem::path& dir, Now now) {
    if (!now) now = [] { return system_clock::now(); };
    // The constructor is private, so std::make_unique could not call it.
    std::unique_ptr<RollingFile> f(new RollingFile(dir, std::move(now)));
    if (!f->roll_to(f->now_())) return nullptr;
    return f;
}

RollingFile::~RollingFile() {
    if (fd_ >= 0) ::close(fd_);
}

// Opens the new file before closing the old one. On failure neither fd_ nor next_midnight_
// changes, so logging goes on in the old file and the next record tries again. Once the object is
// shared, the caller must hold mu_.
bool RollingFile::roll_to(system_clock::time_point t) {
    auto path = dir_ / file_name_for(t);
    // The log may hold amounts and names: private to the user.
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
    next_midnight_ = next_utc_midnight(t);
    return true;
}

void RollingFile::write(Level level, std::string_view target, std::string_view message) {
    // The clock is read and the line formatted outside the lock, so a `Now` passed to open() must
    // be callable from several threads at once.
    auto t = now_();
    std::string line = format_line(t, level, target, message);
    std::lock_guard lock(mu_);
    if (t >= next_midnight_) roll_to(t);  // on failure keep writing to the old file
    if (fd_ < 0) return;
    // One write per record so concurrent records never interleave within a line.
    const char* p = line.data();
    size_t left = line.size();
    // A short write is continued while mu_ is still held, so no other record gets in between. Any
    // error but EINTR drops the rest of the record without telling the caller.
    while (left > 0) {
        ssize_t n = ::write(fd_, p, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            return;
        }
        p += n;
        left -= static_cast<size_t>(n);
    }
}

// Never replaces a logger: a second call fails and its newly opened file is closed again. The file
// is opened before that check, so if both conditions hold, AppenderFailed is reported. `err` may
// be null and is left alone on success.
bool install(const std::filesystem::path& data_root, InstallError* err) {
    std::lock_guard lock(g_install_mu);
    auto file = RollingFile::open(data_root);
    if (!file) {
        if (err) *err = InstallError::AppenderFailed;
        return false;
    }
    if (g_logger.load() != nullptr) {
        if (err) *err = InstallError::AlreadyInstalled;
        return false;
    }
    // Ownership comes first, so the pointer other threads can see refers to an object that is
    // already kept alive.
    g_owner = std::move(file);
    g_logger.store(g_owner.get());
    return true;
}

// Levels run from Error, the lowest value, to Trace, so this admits Error, Warn and Info.
bool enabled(Level level) { return level <= Level::Info; }

void write(Level level, std::string_view target, std::string_view message) {
    if (!enabled(level)) return;
    if (RollingFile* l = g_logger.load()) l->write(level, target, message);
}

void reset_for_tests() {
    std::lock_guard lock(g_install_mu);
    // The pointer is cleared before the object is destroyed. A write() that has already loaded it
    // would still use the object, so no thread may be logging during this call.
    g_logger.store(nullptr);
    g_owner.reset();
}

}  // namespace tavio::log
