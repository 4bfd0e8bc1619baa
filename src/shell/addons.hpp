// The shell's own add-on commands ("plugin:<group>|<command>") and their access rules.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "shell/invocation.hpp"

namespace tavio {
class App;
}

namespace tavio::shell {

struct AppContext;

inline bool is_addon_command(std::string_view name) { return name.starts_with("plugin:"); }

// The access gate for a call from a web view. Answers the refusal text, or nullopt when the call
// may go on. Application commands from the application's own pages are not gated; everything
// from another origin is refused.
std::optional<std::string> gate(std::string_view name, bool local_page);

// Serves a permitted add-on call. Commands the shell does not offer answer "Command {} not found"
// with the part after the bar.
void handle_addon(App& app, const AppContext& ctx, const Invocation& inv);

}  // namespace tavio::shell
