// The built-in application configuration, assembled once at start-up; nothing is read from disk.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tavio::shell {

struct SemVer {
    std::uint64_t major = 0;
    std::uint64_t minor = 0;
    std::uint64_t patch = 0;
    std::string pre;    // pre-release part, empty when none
    std::string build;  // build metadata, empty when none
};

// Strict "MAJOR.MINOR.PATCH[-pre][+build]"; nullopt when the text is not a semantic version.
std::optional<SemVer> parse_semver(std::string_view text);

struct WindowConfig {
    std::string label = "main";
    std::string url = "index.html";
    std::string title = "Tavio";
    double width = 1280.0;
    double height = 800.0;
    double min_width = 1024.0;
    double min_height = 680.0;
    // Every other window setting keeps the toolkit's default: created at start-up, visible,
    // resizable, decorated, placed by the window manager (not centred), no maximum size.
    bool center = false;
    bool resizable = true;
    bool devtools = false;
};

struct SecurityConfig {
    // The page's policy is the shells' own (assets.hpp); the configuration adds none.
    std::optional<std::string> csp;
    bool freeze_prototype = false;
    bool local_file_protocol = false;
};

struct BuildConfig {
    std::string dev_url = "http://localhost:1420/";  // the interface's development server
    std::string frontend_dist = "../dist";           // a directory: pages come from the embedded assets
};

struct AppConfig {
    std::string product_name = "Tavio";
    std::string version = "0.3.20";
    std::string identifier = "org.pelvaro.tavio";
    std::string url_scheme = "tavio";
    WindowConfig window;
    SecurityConfig security;
    BuildConfig build;
    std::vector<std::string> bundle_icons;
    // Add-on name -> its settings as compact JSON text (object keys sorted).
    std::map<std::string, std::string> addons;
};

struct PackageInfo {
    std::string name = "Tavio";
    SemVer version;
    std::string authors = "you";
    std::string description = "Tavio";
    std::string crate_name = "tavio";
};

struct WindowIcon {
    std::span<const unsigned char> rgba;  // width * height * 4 bytes, in the executable's constant data
    int width = 0;
    int height = 0;
};

struct AppContext {
    AppConfig config;
    PackageInfo package;
    WindowIcon default_window_icon;
};

// Builds the context; called on a thread with an 8 MiB stack by `run`. Throws only when a
// built-in constant is malformed (a broken build).
AppContext build_context();

}  // namespace tavio::shell
