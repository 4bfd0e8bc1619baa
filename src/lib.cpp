#include "lib.hpp"

#include <pthread.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app.hpp"
#include "log.hpp"
#include "paths.hpp"
#include "shell/addons.hpp"
#include "shell/browser/server.hpp"
#include "shell/config.hpp"
#if TAVIO_WITH_GTK
#include "shell/gtk/shell.hpp"
#endif

TAVIO_LOG_TARGET("tavio_lib");

namespace tavio {

namespace {

struct LaunchOptions {
    bool browser = false;
    std::uint16_t port = 0;
    std::vector<std::string> urls;  // tavio:// addresses handed to us at launch
};

LaunchOptions parse_args(int argc, char** argv) {
    LaunchOptions o;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--browser") o.browser = true;
        else if (a == "--port" && i + 1 < argc) {
            char* end = nullptr;
            long p = std::strtol(argv[++i], &end, 10);
            if (end && *end == '\0' && p > 0 && p < 65536) o.port = static_cast<std::uint16_t>(p);
            else fatal_stop("invalid --port value");
        } else if (a.starts_with("tavio:")) o.urls.push_back(a);
    }
    return o;
}

// The built-in configuration is assembled on its own thread with an 8 MiB stack.
shell::AppContext build_context_on_big_stack() {
    struct Job {
        shell::AppContext ctx;
        bool ok = false;
    } job;
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstacksize(&attr, 8u * 1024 * 1024);
    pthread_t th;
    int rc = pthread_create(
        &th, &attr,
        [](void* p) -> void* {
            auto* j = static_cast<Job*>(p);
            try {
                j->ctx = shell::build_context();
                j->ok = true;
            } catch (...) {
                j->ok = false;
            }
            return nullptr;
        },
        &job);
    pthread_attr_destroy(&attr);
    if (rc != 0) fatal_stop("unable to create thread with 8MiB stack", std::string(std::strerror(rc)));
    pthread_join(th, nullptr);
    if (!job.ok) {
        std::fputs("The generated application context failed during its creation\n", stderr);
        std::exit(101);
    }
    return std::move(job.ctx);
}

}  // namespace

void fatal_stop(std::string_view text, std::optional<std::string> diagnostic) {
    std::string line(text);
    if (diagnostic) line += ": " + *diagnostic;
    line += "\n";
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
    std::_Exit(101);
}

void setup(App& app) {
    // 1. The data root.
    auto root = paths::app_data_dir("org.pelvaro.tavio");
    if (!root) fatal_stop("failed to resolve app data dir", "no XDG_DATA_HOME or HOME");
    app.set_data_root(*root);

    // 3. Create it with its parents.
    if (auto ec = paths::create_private_dirs(*root)) fatal_stop("failed to create app data dir", ec.message());

    // 4. Logging.
    log::InstallError err{};
    if (!log::install(*root, &err)) {
        if (err == log::InstallError::AppenderFailed) fatal_stop("initializing rolling file appender failed");
        fatal_stop("Unable to install global subscriber");
    }
    LOG_INFO("Tavio started");
}

int run(int argc, char** argv) {
    LaunchOptions opts = parse_args(argc, argv);
    shell::AppContext ctx = build_context_on_big_stack();
    // URL-scheme delivery exists before setup, which connects the sign-in handler to it.
    auto with_url_scheme = [&opts](App& app) {
        auto scheme = std::make_shared<shell::UrlScheme>(opts.urls);
        app.manage(scheme);
        setup(app);
        scheme->log_launch();
    };
    if (!opts.browser) {
#if TAVIO_WITH_GTK
        if (shell::gtk::display_available()) return shell::gtk::run(ctx, argc, argv, with_url_scheme);
        std::fputs("No display is available for the desktop window; starting the browser shell.\n", stderr);
#else
        std::fputs("The desktop window is not part of this build; starting the browser shell.\n", stderr);
#endif
    }
    return shell::browser::run(ctx, shell::browser::Options{opts.port}, with_url_scheme);
}

}  // namespace tavio
