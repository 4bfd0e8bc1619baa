// The built-in application configuration, assembled once at start-up.
#pragma once

#include <string>

namespace tavio::shell {

struct WindowConfig {
    std::string label = "main";
    std::string url = "index.html";
    std::string title = "Tavio";
    double width = 1280.0;
    double height = 800.0;
    double min_width = 1024.0;
    double min_height = 680.0;
};

struct AppConfig {
    std::string product_name = "Tavio";
    std::string version = "0.3.20";
    std::string identifier = "org.pelvaro.tavio";
    std::string url_scheme = "tavio";
    WindowConfig window;
};

struct AppContext {
    AppConfig config;
};

// Builds the context; called on a thread with an 8 MiB stack by `run`.
AppContext build_context();

}  // namespace tavio::shell
