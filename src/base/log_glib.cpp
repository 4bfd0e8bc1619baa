// GLib's own logging (g_log, g_warning, the structured writer) as used by GLib, libsecret, GTK and
// WebKitGTK in this process: each message is written to the daily log as well as where GLib
// writes it by default (standard error or the journal).
//
// The product binary does not link GLib: the window module brings it, and the browser shell opens
// it with libsecret on the first credential call (src/lazy/). Asking for the routing before GLib is
// in the process must not load it, so the writer is set then only if GLib is already there, and
// otherwise once glib_opened() says it has arrived.
#include <dlfcn.h>
#include <glib.h>

#include <atomic>
#include <mutex>
#include <string>
#include <string_view>

#include "base/log.hpp"

namespace tavio::log {
namespace {

Level level_of(GLogLevelFlags flags) {
    if (flags & (G_LOG_LEVEL_ERROR | G_LOG_LEVEL_CRITICAL)) return Level::Error;
    if (flags & G_LOG_LEVEL_WARNING) return Level::Warn;
    if (flags & (G_LOG_LEVEL_MESSAGE | G_LOG_LEVEL_INFO)) return Level::Info;
    return Level::Debug;
}

GLogWriterOutput write_both(GLogLevelFlags flags, const GLogField* fields, gsize n_fields, gpointer user_data) {
    std::string_view domain, message;
    for (gsize i = 0; i < n_fields; ++i) {
        const std::string_view key = fields[i].key;
        // A length of -1 marks a NUL-terminated text; other values are byte counts.
        const auto text = [&] {
            const auto* v = static_cast<const char*>(fields[i].value);
            if (!v) return std::string_view{};
            return fields[i].length < 0 ? std::string_view(v) : std::string_view(v, static_cast<std::size_t>(fields[i].length));
        };
        if (key == "GLIB_DOMAIN") domain = text();
        else if (key == "MESSAGE") message = text();
    }
    const Level level = level_of(flags);
    // INFO and DEBUG messages of GLib are shown only when G_MESSAGES_DEBUG asks for them; the same
    // rule keeps them out of the daily log.
    const bool quiet = (flags & (G_LOG_LEVEL_INFO | G_LOG_LEVEL_DEBUG)) &&
                       g_log_writer_default_would_drop(flags, domain.empty() ? nullptr : std::string(domain).c_str());
    if (!quiet && enabled(level)) {
        const std::string target = "glib::" + std::string(domain.empty() ? "default" : domain);
        write(level, target, message);
    }
    return g_log_writer_default(flags, fields, n_fields, user_data);
}

#ifndef TAVIO_SONAME_GLIB
#error "TAVIO_SONAME_GLIB must be set by the build"
#endif

std::atomic<bool> routing_wanted{false};

bool glib_in_process() {
    // RTLD_NOLOAD answers the handle of a library already loaded, and never loads one.
    void* h = ::dlopen(TAVIO_SONAME_GLIB, RTLD_LAZY | RTLD_NOLOAD);
    if (!h) return false;
    ::dlclose(h);
    return true;
}

void set_writer() {
    // GLib takes one writer per process, and refuses (fatally) a second.
    static std::once_flag once;
    std::call_once(once, [] { g_log_set_writer_func(write_both, nullptr, nullptr); });
}

}  // namespace

void route_glib_messages() {
    routing_wanted = true;
    if (glib_in_process()) set_writer();
}

void glib_opened() {
    if (routing_wanted) set_writer();
}

}  // namespace tavio::log
