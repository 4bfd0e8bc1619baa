/*
 * Finds the window module by the running binary's own location and hands out its entry points. The
 * candidates are tried in order, and the first one that loads and answers a non-null table wins. A
 * file that is present but fails adds its reason to one joined message, which is returned only
 * when no candidate works. The display check stands apart: the loader does not call it.
 */
#include "shell/window_module.hpp"

#include <dlfcn.h>

#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <vector>

#include <fmt/format.h>

#ifndef TAVIO_WINDOW_MODULE_RELDIR
#define TAVIO_WINDOW_MODULE_RELDIR "../lib/tavio"
#endif

namespace tavio::shell {

namespace fs = std::filesystem;

namespace {

constexpr const char* kModuleFile = "tavio-window.so";

bool set(const char* name) {
    const char* v = std::getenv(name);
    return v && *v;
}

}  // namespace

bool display_named() { return set("DISPLAY") || set("WAYLAND_DISPLAY"); }

std::expected<const WindowEntry*, std::string> load_window_module() {
    std::error_code ec;
    const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (ec) return std::unexpected(fmt::format("cannot locate the running binary: {}", ec.message()));
    const fs::path dir = exe.parent_path();
    // With the default folder, a binary at /usr/bin/tavio gives /usr/bin/tavio-window.so, then
    // /usr/lib/tavio/tavio-window.so; the `..` is folded as text, without touching the disk.
    const std::vector<fs::path> candidates{dir / kModuleFile, (dir / TAVIO_WINDOW_MODULE_RELDIR / kModuleFile).lexically_normal()};
    std::string errors;
    for (const fs::path& p : candidates) {
        if (!fs::is_regular_file(p, ec)) continue;
        // An absolute path: dlopen then never consults a search path.
        void* handle = ::dlopen(p.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!handle) {
            // dlerror() clears its message once read, so it is called once and the result kept.
            const char* why = ::dlerror();
            errors += fmt::format("{}{}: {}", errors.empty() ? "" : "; ", p.string(), why ? why : "unknown error");
            continue;
        }
        auto entry = reinterpret_cast<WindowEntryFn>(::dlsym(handle, kWindowEntrySymbol));
        if (!entry || !entry()) {
            errors += fmt::format("{}{}: no window entry point", errors.empty() ? "" : "; ", p.string());
            ::dlclose(handle);
            continue;
        }
        // Kept loaded for the life of the process.
        return entry();
    }
    if (errors.empty()) errors = fmt::format("{} not found beside {} or in {}", kModuleFile, exe.string(), candidates[1].parent_path().string());
    return std::unexpected(errors);
}

}  // namespace tavio::shell
