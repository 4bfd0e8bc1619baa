// The desktop window (GTK 3 + WebKitGTK) is a module of its own, tavio-window.so, loaded only
// when a window is to be opened: the browser shell never maps the toolkit libraries.
#pragma once

#include <expected>
#include <functional>
#include <string>

namespace tavio {
class App;
}

namespace tavio::shell {

struct AppContext;

// What the module hands back: the two entry points of the window shell (shell/gtk/shell.hpp).
struct WindowEntry {
    // True when a display can be opened (initialises GTK when it can).
    bool (*display_available)();
    // Runs the window until the application ends; returns the exit status.
    int (*run)(const AppContext& ctx, int argc, char** argv, const std::function<void(App&)>& setup);
};

// The symbol the module exports (extern "C", answering its entry points).
inline constexpr const char* kWindowEntrySymbol = "tavio_window_entry";
using WindowEntryFn = const WindowEntry* (*)();

// Whether the environment names a display at all (DISPLAY or WAYLAND_DISPLAY set and not empty);
// without one the module is not even loaded.
bool display_named();

// Loads the module from beside the running binary, else from its installed place
// (<bindir>/<relative libdir>/tavio/tavio-window.so); never from a search path or the working
// folder. The error says which file failed and why (the dynamic loader's text).
std::expected<const WindowEntry*, std::string> load_window_module();

}  // namespace tavio::shell
