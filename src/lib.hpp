// Process start: the application builder, the setup steps and the fatal stop.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tavio {

class App;

// Builds and runs the application; returns the process exit status.
int run(int argc, char** argv);

// Writes `text` (and ": " + the diagnostic form) to standard error only and exits with status 101.
// The setup steps' own fatal stops also show the text in the shell's window (Dialogs::
// show_startup_error) when there is one.
[[noreturn]] void fatal_stop(std::string_view text, std::optional<std::string> diagnostic = std::nullopt);

// The setup steps that run once the shell's loop is ready and before any command is served.
void setup(App& app);

}  // namespace tavio
