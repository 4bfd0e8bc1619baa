// The desktop window: GTK 3 + WebKitGTK, one instance per session (GtkApplication on the session
// bus). This header stays free of toolkit headers so that run() can include it.
#pragma once

#include <functional>

namespace tavio {
class App;
}

namespace tavio::shell {
struct AppContext;
}

namespace tavio::shell::gtk {

// True when a display can be opened (initialises GTK when it can).
bool display_available();

// Runs the window until the application ends; returns the exit status. A launch while another
// instance runs hands its arguments to that instance and returns at once. `setup` runs once in
// the running instance, after the window exists and before any command is served.
int run(const AppContext& ctx, int argc, char** argv, const std::function<void(App&)>& setup);

}  // namespace tavio::shell::gtk
