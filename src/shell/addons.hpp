// The shell's own add-on commands ("plugin:<group>|<command>"), their access rules, and the
// add-ons the backend uses directly: the link opener, URL-scheme delivery and process restart.
#pragma once

#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "shell/invocation.hpp"

namespace tavio {
class App;
}

namespace tavio::shell {

struct AppContext;

// The desktop window serves the interface from this private scheme and host.
inline constexpr std::string_view kAppScheme = "tavio-app";
inline constexpr std::string_view kAppOrigin = "tavio-app://localhost";

inline bool is_addon_command(std::string_view name) { return name.starts_with("plugin:"); }

// True when `uri` is a page of the application's own origin (kAppOrigin, any path).
bool is_app_origin(std::string_view uri);

// The access gate for a call from a web view. Answers the refusal text, or nullopt when the call
// may go on. Application commands from the application's own pages are not gated; add-on commands
// pass only when granted to window "main" and offered by this shell; everything from another
// origin is refused.
std::optional<std::string> gate(std::string_view name, bool local_page);

// The add-on commands this shell offers the page (all granted to window "main"): exactly those
// the interface calls.
std::vector<std::string_view> offered_addons();

// "Command {name} not found", the name as text::echo shows it.
std::string unknown_command_text(std::string_view name);

// Serves a permitted add-on call. Never blocks the calling thread: dialogs run on the worker pool.
void handle_addon(App& app, const AppContext& ctx, const Invocation& inv);

// The link opener's allow-list (http, https, mailto and tel addresses, no named program, no
// control character and nothing but UTF-8): nullopt when `url` may be opened, otherwise the
// refusal text.
std::optional<std::string> opener_refusal(std::string_view url, const std::optional<std::string>& with = std::nullopt);

// Replaces the running process with a fresh start of the same binary and arguments (less any
// tavio: address, which must not be delivered twice). Returns only on failure, with the reason.
std::string restart_process();

// URL-scheme delivery: tavio: addresses the application was launched with, and those that later
// launches hand to the running instance. The sign-in code connects its handler during setup.
class UrlScheme {
public:
    using Handler = std::function<void(const std::string& url, const std::string& source)>;

    explicit UrlScheme(std::vector<std::string> launch_urls) : launch_urls_(std::move(launch_urls)) {}

    const std::vector<std::string>& launch_urls() const { return launch_urls_; }

    // Registers the open-URL handler, then hands it the launch URLs in order with "cold_start".
    void connect(Handler handler);

    // URLs opened while the application runs: logged, then handed on with "on_open_url".
    void open(const std::vector<std::string>& urls);

    // Logs the launch URLs (once logging exists).
    void log_launch() const;

    // The address without its query and fragment: they may carry a sign-in code.
    static std::string redacted(std::string_view url);

private:
    std::mutex mu_;
    Handler handler_;
    std::vector<std::string> launch_urls_;
};

}  // namespace tavio::shell
