#include "lib.hpp"

#include <pthread.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "ai/config.hpp"
#include "ai/state.hpp"
#include "app.hpp"
#include "secrets/credentials.hpp"
#include "data_root/datasets.hpp"
#include "db/mod.hpp"
#include "data_root/legacy_migration.hpp"
#include "base/log.hpp"
#include "net/http.hpp"
#include "base/paths.hpp"
#include "base/text.hpp"
#include "services/auth.hpp"
#include "services/deep_link.hpp"
#include "services/selection.hpp"
#include "shell/addons.hpp"
#include "shell/browser/server.hpp"
#include "shell/config.hpp"
#include "shell/dialogs.hpp"
#include "startup_tasks.hpp"
#include "shell/window_module.hpp"

TAVIO_LOG_TARGET("tavio_lib");

namespace tavio {

namespace {

struct LaunchOptions {
    bool browser = false;
    std::uint16_t port = 0;
    std::vector<std::string> urls;  // tavio:// addresses handed to us at launch
    std::optional<int> exit_status;  // set when the command line was answered without starting
};

constexpr std::string_view kUsage =
    "Usage: tavio [--browser [--port N]] [tavio://ADDRESS ...]\n"
    "\n"
    "Starts Tavio in its window, or with --browser serves it on http://127.0.0.1.\n"
    "\n"
    "  --browser    serve the interface to a web browser instead of opening the window\n"
    "  --port N     the browser shell's port, 1 to 65535 (default: any free port)\n"
    "  --help       show this help and exit\n"
    "  --version    show the version and exit\n";

// An argument as a refusal quotes it: at most 60 characters, every control character and byte that
// is not UTF-8 shown as "?".
std::string shown(std::string_view arg) {
    constexpr std::size_t kMax = 60;
    std::string out;
    std::size_t i = 0, count = 0;
    while (i < arg.size() && count < kMax) {
        const auto sc = text::decode_utf8(arg, i);
        const bool control = !sc || sc->value < 0x20 || (sc->value >= 0x7f && sc->value < 0xa0);
        if (control) out += '?';
        else out.append(arg.substr(i, sc->size));
        i += sc ? sc->size : 1;
        ++count;
    }
    if (i < arg.size()) out += "...";
    return out;
}

void print(std::FILE* to, std::string_view text) {
    std::fwrite(text.data(), 1, text.size(), to);
    std::fflush(to);
}

// Reads the command line. --help and --version are answered here, and an argument that is not
// known is refused with the usage (exit status 2): either way before anything touches the data
// folder.
LaunchOptions parse_args(int argc, char** argv) {
    LaunchOptions o;
    auto refuse = [&](const std::string& why) {
        print(stderr, "tavio: " + why + "\n" + std::string(kUsage));
        o.exit_status = 2;
        return o;
    };
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--help") {
            print(stdout, kUsage);
            o.exit_status = 0;
            return o;
        }
        if (a == "--version") {
            const shell::AppConfig config;
            print(stdout, config.product_name + " " + config.version + "\n");
            o.exit_status = 0;
            return o;
        }
        if (a == "--browser") o.browser = true;
        else if (a == "--port") {
            if (i + 1 >= argc) return refuse("--port needs a port number");
            char* end = nullptr;
            long p = std::strtol(argv[++i], &end, 10);
            if (end && *end == '\0' && p > 0 && p < 65536) o.port = static_cast<std::uint16_t>(p);
            else fatal_stop("invalid --port value");
        } else if (a.starts_with("tavio:")) o.urls.push_back(a);
        else return refuse("unknown argument '" + shown(a) + "'");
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

namespace {

std::string fatal_text(std::string_view text, const std::optional<std::string>& diagnostic) {
    std::string line(text);
    if (diagnostic) line += ": " + *diagnostic;
    return line;
}

void write_to_stderr(std::string line) {
    line += "\n";
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
}

// A fatal setup step: the text on standard error, then in a message dialog when the shell has a
// window (a user who started the application from the desktop never sees standard error), then
// exit 101.
[[noreturn]] void stop(App& app, std::string_view text, std::optional<std::string> diagnostic = std::nullopt) {
    const std::string line = fatal_text(text, diagnostic);
    write_to_stderr(line);
    if (app.has_dialogs()) app.dialogs().show_startup_error(line);
    std::_Exit(101);
}

}  // namespace

void fatal_stop(std::string_view text, std::optional<std::string> diagnostic) {
    write_to_stderr(fatal_text(text, diagnostic));
    std::_Exit(101);
}

void setup(App& app) {
    // 1. The data root and the earlier installation's root beside it.
    auto root_r = datasets::global_root(app);
    if (!root_r) stop(app, "failed to resolve app data dir", root_r.error().diagnostic());
    const std::filesystem::path root = *root_r;
    app.set_data_root(root);
    auto legacy_r = datasets::legacy_global_root(app);
    if (!legacy_r) stop(app, "failed to resolve the legacy app data dir", legacy_r.error().diagnostic());

    // 2. Move the earlier installation's data; reported once logging exists.
    auto moved = app_migration::migrate_from_legacy_identity(root, *legacy_r, app.files());
    if (!moved) stop(app, "failed to migrate existing application data", moved.error().diagnostic());

    // 3. Create the data root with its parents.
    if (auto ec = paths::create_private_dirs(root)) stop(app, "failed to create app data dir", ec.message());

    // 4. Logging.
    log::InstallError err{};
    if (!log::install(root, &err)) {
        if (err == log::InstallError::AppenderFailed) stop(app, "initializing rolling file appender failed");
        stop(app, "Unable to install global subscriber");
    }
    // What GLib, libsecret, GTK and WebKitGTK write through GLib's logging reaches this log too.
    log::route_glib_messages();

    // 5. What step 2 did.
    if (moved->is_noop()) {
        LOG_INFO("No legacy application data to migrate");
    } else {
        if (moved->moved_from)
            LOG_INFO("Moved existing application data from {} to {}", db::quoted_path(*moved->moved_from),
                     db::quoted_path(root));
        if (!moved->renamed_dirs.empty())
            LOG_INFO("Renamed {} legacy dataset database(s) to {}", moved->renamed_dirs.size(), db::kDatabaseFileName);
        if (moved->left_in_place)
            LOG_WARN("An entire pre-Tavio installation is still at {} because {} already exists; both were left "
                     "untouched and the existing one is in use. Merging them needs a human decision",
                     db::quoted_path(*moved->left_in_place), db::quoted_path(root));
        for (const auto& dir : moved->conflict_dirs)
            LOG_WARN("{} holds both a legacy and a Tavio database; the Tavio one is in use and the legacy file was "
                     "left untouched for review",
                     db::quoted_path(dir));
    }

    // Leftovers of a run that was stopped mid-write go before anything reads or writes, and every
    // folder under the root is made private.
    for (const auto& removed : startup::tidy_data_root(root).removed)
        LOG_INFO("Removed a leftover temporary file {}", db::quoted_path(removed));

    // 6. The dataset registry, created with "default" when missing.
    auto registry = datasets::bootstrap_registry(app);
    if (!registry) stop(app, "dataset registry is corrupt or unreadable", registry.error().diagnostic());

    // 7. The credential store. It reaches the Secret Service lazily, so a session without one
    // starts and its credential calls answer clear errors.
    // A build with tests given TAVIO_TEST_CREDENTIALS=memory keeps them in memory for the run
    // (end-to-end tests, which have no Secret Service).
    if (net::test_address("TAVIO_TEST_CREDENTIALS") == "memory") {
        app.set_credentials(std::make_shared<credentials::MemoryStore>());
    } else {
        auto store = credentials::make_secret_service_store();
        if (!store) stop(app, "failed to initialize keychain store", store.error().diagnostic());
        app.set_credentials(*store);
    }

    // 8. AI credentials kept under the earlier installation's services.
    std::vector<std::string> ids;
    for (const auto& d : *registry) ids.push_back(d.id);
    const auto creds = credentials::migrate_legacy_ai_credentials(app.credentials(), ids);
    // Said only when something was there: entries no store could be asked about (no Secret Service
    // in this session) are not known to exist, and the next launch looks for them again.
    if (creds.moved > 0 || creds.already_present > 0 || !creds.failures.empty()) {
        LOG_INFO("Migrated AI credentials: {} moved, {} already present under the Tavio service", creds.moved,
                 creds.already_present);
        for (const auto& f : creds.failures)
            LOG_WARN("An AI credential could not be migrated and will be retried on the next launch ({})", f);
    }

    // 9. The database state, nothing open yet.
    auto db_state = std::make_shared<db::DbState>();
    app.manage(db_state);

    // 10. Open the default dataset.
    {
        std::lock_guard selecting(services::selection::selection_lock());
        if (auto r = services::selection::select_dataset_now(app, datasets::kDefaultId); !r)
            stop(app, "failed to select the default dataset", r.error().diagnostic());
    }
    LOG_INFO("Tavio started, database initialized");

    // 11. The AI client, built after the database lock is released.
    ai::AiConfig ai_config;
    {
        auto guard = db_state->lock();
        if (!guard) stop(app, "database lock poisoned", guard.error().diagnostic());
        if (!(*guard)->conn) stop(app, "the default dataset was just selected");
        ai_config = ai::read_ai_config(*(*guard)->conn);
    }
    auto ai_state = std::make_shared<ai::SharedAiState>();
    ai_state->value = ai::init_ai_client(app.credentials(), datasets::kDefaultId, ai_config);
    LOG_INFO("AI client initialized");
    app.manage(ai_state);

    // 12. The sign-in states.
    app.manage(std::make_shared<services::auth::PendingLogin>());
    app.manage(std::make_shared<services::auth::LoopbackListener>());

    // 13. The one-shot start-up tasks; nothing waits for them.
    app.spawn([root, clock = app.shared_clock()] { startup::run_background_catalog_refresh(root, clock); });
    app.spawn([&app] { startup::background_recurring_apply(app); });

    // 14. URLs of the tavio:// scheme: the handler for those opened while running, then each URL of
    // the launch, in order.
    if (auto scheme = app.try_state<shell::UrlScheme>()) {
        scheme->connect([&app](const std::string& url, const std::string& source) {
            services::deep_link::dispatch_deep_link_url(app, url, source);
        });
    }
}

int run(int argc, char** argv) {
    LaunchOptions opts = parse_args(argc, argv);
    if (opts.exit_status) return *opts.exit_status;
    shell::AppContext ctx = build_context_on_big_stack();
    // URL-scheme delivery exists before setup, which connects the sign-in handler to it.
    auto with_url_scheme = [&opts](App& app) {
        auto scheme = std::make_shared<shell::UrlScheme>(opts.urls);
        app.manage(scheme);
        setup(app);
        scheme->log_launch();
    };
    if (!opts.browser) {
        if (!shell::display_named()) {
            std::fputs("No display is available for the desktop window; starting the browser shell.\n", stderr);
        } else if (auto window = shell::load_window_module(); !window) {
            std::fputs(fmt::format("The desktop window could not be loaded ({}); starting the browser shell.\n",
                                   window.error())
                           .c_str(),
                       stderr);
        } else if ((*window)->display_available()) {
            return (*window)->run(ctx, argc, argv, with_url_scheme);
        } else {
            std::fputs("No display is available for the desktop window; starting the browser shell.\n", stderr);
        }
    }
    return shell::browser::run(ctx, shell::browser::Options{opts.port}, with_url_scheme);
}

}  // namespace tavio
