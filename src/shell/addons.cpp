/*
 * Answers the page's add-on calls and passes on addresses received through the app's URL scheme.
 * gate decides whether a call is allowed; handle_addon does not ask it, it only splits the name
 * and runs the matching handler. Handlers check their arguments first and send slow work to the
 * worker pool, which answers through the call's reply. The updater's check and download share one
 * Updates record, so a download can only name a release that an earlier check found. UrlScheme
 * keeps its handler under a lock but calls it outside.
 */
#include "shell/addons.hpp"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <expected>
#include <filesystem>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <thread>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "app.hpp"
#include "commands/registry.hpp"
#include "base/json_text.hpp"
#include "base/log.hpp"
#include "base/strict_json.hpp"
#include "base/text.hpp"
#include "shell/config.hpp"
#include "services/browser.hpp"
#include "services/picked_files.hpp"
#include "shell/dialogs.hpp"
#include "shell/updater.hpp"
#include "net/http.hpp"

extern char** environ;

TAVIO_LOG_TARGET("tavio_lib::shell::addons");

namespace tavio::shell {
namespace {

// Every add-on command the main window is granted, and nothing else.
constexpr std::array<std::string_view, 104> kGrants = {
    "plugin:app|bundle_type", "plugin:app|identifier", "plugin:app|name", "plugin:app|register_listener",
    "plugin:app|remove_listener", "plugin:app|supports_multiple_windows", "plugin:app|version",
    "plugin:app|shell_version",
    "plugin:event|emit", "plugin:event|emit_to", "plugin:event|listen", "plugin:event|unlisten",
    "plugin:image|from_bytes", "plugin:image|from_path", "plugin:image|new", "plugin:image|rgba", "plugin:image|size",
    "plugin:menu|append", "plugin:menu|create_default", "plugin:menu|get", "plugin:menu|insert",
    "plugin:menu|is_checked", "plugin:menu|is_enabled", "plugin:menu|items", "plugin:menu|new", "plugin:menu|popup",
    "plugin:menu|prepend", "plugin:menu|remove", "plugin:menu|remove_at", "plugin:menu|set_accelerator",
    "plugin:menu|set_as_app_menu", "plugin:menu|set_as_help_menu_for_nsapp", "plugin:menu|set_as_window_menu",
    "plugin:menu|set_as_windows_menu_for_nsapp", "plugin:menu|set_checked", "plugin:menu|set_enabled",
    "plugin:menu|set_icon", "plugin:menu|set_text", "plugin:menu|text",
    "plugin:path|basename", "plugin:path|dirname", "plugin:path|extname", "plugin:path|is_absolute",
    "plugin:path|join", "plugin:path|normalize", "plugin:path|resolve", "plugin:path|resolve_directory",
    "plugin:resources|close",
    "plugin:tray|get_by_id", "plugin:tray|new", "plugin:tray|remove_by_id", "plugin:tray|set_icon",
    "plugin:tray|set_icon_as_template", "plugin:tray|set_icon_with_as_template", "plugin:tray|set_menu",
    "plugin:tray|set_show_menu_on_left_click", "plugin:tray|set_temp_dir_path", "plugin:tray|set_title",
    "plugin:tray|set_tooltip", "plugin:tray|set_visible",
    "plugin:webview|get_all_webviews", "plugin:webview|internal_toggle_devtools", "plugin:webview|webview_position",
    "plugin:webview|webview_size",
    "plugin:window|activity_name", "plugin:window|available_monitors", "plugin:window|current_monitor",
    "plugin:window|cursor_position", "plugin:window|get_all_windows", "plugin:window|inner_position",
    "plugin:window|inner_size", "plugin:window|internal_toggle_maximize", "plugin:window|is_always_on_top",
    "plugin:window|is_closable", "plugin:window|is_decorated", "plugin:window|is_enabled", "plugin:window|is_focused",
    "plugin:window|is_fullscreen", "plugin:window|is_maximizable", "plugin:window|is_maximized",
    "plugin:window|is_minimizable", "plugin:window|is_minimized", "plugin:window|is_resizable",
    "plugin:window|is_visible", "plugin:window|monitor_from_point", "plugin:window|outer_position",
    "plugin:window|outer_size", "plugin:window|primary_monitor", "plugin:window|scale_factor",
    "plugin:window|scene_identifier", "plugin:window|theme", "plugin:window|title",
    "plugin:deep-link|get_current",
    "plugin:dialog|message", "plugin:dialog|open", "plugin:dialog|save",
    "plugin:opener|open_url", "plugin:opener|reveal_item_in_dir",
    "plugin:process|exit", "plugin:process|restart",
    "plugin:updater|check", "plugin:updater|download", "plugin:updater|download_and_install", "plugin:updater|install",
};

// What this shell offers of the grants: exactly the add-on commands the interface calls (its
// add-on map, ui/src/shell/addons.ts). A granted command that the shell does not offer is not
// granted either: the call is refused like any other.
constexpr std::array<std::string_view, 6> kOffered = {
    "plugin:app|version",   "plugin:dialog|open",   "plugin:opener|open_url",
    "plugin:process|restart", "plugin:updater|check", "plugin:updater|download_and_install",
};

template <size_t N>
bool listed(const std::array<std::string_view, N>& list, std::string_view name) {
    for (auto g : list)
        if (g == name) return true;
    return false;
}

std::string dump(const nlohmann::json& j) { return json_text::dump(j); }

// '*' matches any run of characters, '/' included; everything else matches itself, case-sensitively.
bool glob_match(std::string_view pattern, std::string_view text) {
    // `star` remembers the last '*' seen and `mark` how far it has reached in the text; on a
    // mismatch the star takes one more character and matching resumes after it. Pattern a*bc on
    // text abbc: the star first takes nothing, b matches, then c fails against the second b; the
    // star now takes the first b, and bc matches the rest.
    size_t p = 0, t = 0, star = std::string_view::npos, mark = 0;
    while (t < text.size()) {
        if (p < pattern.size() && pattern[p] == '*') {
            star = p++;
            mark = t;
        } else if (p < pattern.size() && pattern[p] == text[t]) {
            ++p;
            ++t;
        } else if (star != std::string_view::npos) {
            p = star + 1;
            t = ++mark;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*') ++p;
    return p == pattern.size();
}

// A match covers the whole address and is case-sensitive, so HTTPS in capitals is refused, as is
// https without the two slashes.
constexpr std::array<std::string_view, 4> kOpenerAllow = {"mailto:*", "tel:*", "http://*", "https://*"};

// The add-on's own state on the App, made on first use.
template <class T>
std::shared_ptr<T> state_of(App& app) {
    // One mutex for each T. It covers both the lookup and the creation, so two threads that come
    // first together share one T instead of each registering its own.
    static std::mutex create_mu;
    std::lock_guard lock(create_mu);
    auto l = app.try_state<T>();
    if (!l) {
        l = std::make_shared<T>();
        app.manage(l);
    }
    return l;
}

// The updates the checks found, by the identifier handed to the page, and whether a download runs.
struct Updates {
    static constexpr std::size_t kKept = 8;
    // Guards next, by_rid and downloading, which pool tasks and the calls themselves both touch.
    std::mutex mu;
    std::uint32_t next = 0;
    std::map<std::uint32_t, updater::Release> by_rid;
    bool downloading = false;
};

// Runs `task` on the worker pool inside the command boundary of the call `inv`.
template <class F>
void spawn_for(App& app, const Invocation& inv, F task) {
    // The name and the reply are captured on their own because `inv` is only a reference and may
    // be gone when the pool gets to the task. The tasks passed in here capture the App by
    // reference, so it must outlive them.
    app.spawn([name = inv.name, reply = inv.reply, task = std::move(task)]() mutable {
        run_command(name, *reply, task);
    });
}

// Reads an argument or answers the refusal; `out` is set only on success.
template <class T>
bool take(const Invocation& inv, const char* key, std::string_view command, T& out) {
    auto r = commands::read_arg<T>(*inv.args, key, command);
    if (!r) {
        // The reply is used up here, so a caller that gets false must return without answering
        // again.
        inv.reply->reject_text(r.error());
        return false;
    }
    out = std::move(*r);
    return true;
}

// {multiple, filters: [{name, extensions}], title}; answers a path, null when cancelled, the
// `unavailable` error when no dialog can open.
void dialog_open(App& app, const Invocation& inv) {
    std::optional<nlohmann::json> options;
    if (!take(inv, "options", "open", options)) return;
    // Missing options count as an empty object, and a null member as an absent one. The three
    // members read here are checked before a dialog opens, so a malformed one never reaches the
    // user.
    const nlohmann::json opts = options.value_or(nlohmann::json::object());
    auto refuse = [&](std::string_view why) { inv.reply->reject_text(commands::refusal_text("options", "open", why)); };
    if (!opts.is_object()) return refuse(json_text::invalid_type(opts, "struct OpenDialogOptions"));

    std::string title;
    bool multiple = false;
    std::vector<DialogFilter> filters;
    if (auto it = opts.find("title"); it != opts.end() && !it->is_null()) {
        if (!it->is_string()) return refuse("`title` must be a string");
        title = it->get<std::string>();
    }
    if (auto it = opts.find("multiple"); it != opts.end() && !it->is_null()) {
        if (!it->is_boolean()) return refuse("`multiple` must be a boolean");
        multiple = it->get<bool>();
    }
    if (auto it = opts.find("filters"); it != opts.end() && !it->is_null()) {
        if (!it->is_array()) return refuse("`filters` must be a list");
        for (const auto& f : *it) {
            // find answers end() on a JSON value that is not an object, so these lookups may come
            // before the is_object check.
            auto name = f.find("name");
            auto exts = f.find("extensions");
            if (!f.is_object() || name == f.end() || !name->is_string() || exts == f.end() || !exts->is_array())
                return refuse("each filter needs a `name` and a list of `extensions`");
            DialogFilter df{name->get<std::string>(), {}};
            for (const auto& e : *exts) {
                if (!e.is_string()) return refuse("each extension must be a string");
                df.extensions.push_back(e.get<std::string>());
            }
            filters.push_back(std::move(df));
        }
    }
    if (!app.dialogs().can_open()) return inv.reply->reject(shell::no_dialog_error().to_object_text());
    // The dialog blocks until the user answers: never on the thread that serves the page.
    spawn_for(app, inv, [&app, reply = inv.reply, title = std::move(title), filters = std::move(filters), multiple] {
        auto picked = app.dialogs().pick_file(title, filters);
        if (!picked) return reply->resolve("null");
        // Must come before the answer: the page can send the path straight on to the statement
        // import, where require_chosen_file accepts only a file picked in this run or one in the
        // imports folder.
        services::picked_files::remember(app, *picked);
        nlohmann::json path = picked->string();
        reply->resolve(dump(multiple ? nlohmann::json::array({path}) : path));
    });
}

void opener_open_url(const Invocation& inv) {
    std::string url;
    std::optional<std::string> with;
    // The || stops at the first refused argument, so the reply gets one refusal, not two.
    if (!take(inv, "url", "open_url", url) || !take(inv, "with", "open_url", with)) return;
    if (auto refusal = opener_refusal(url, with)) return inv.reply->reject_text(*refusal);
    if (auto err = services::browser::open_url(url)) return inv.reply->reject_text(*err);
    inv.reply->resolve("null");
}

void process_restart(App& app, const Invocation& inv) {
    // The restart is left to the main thread. restart_process returns only when it failed, so this
    // reply is used only for a rejection; after a successful restart nothing is answered.
    app.post_main([name = inv.name, reply = inv.reply] {
        run_command(name, *reply, [&] {
            std::string why = restart_process();
            LOG_ERROR("Restart failed: {}", why);
            reply->reject_text(why);
        });
    });
}

// ------------------------------------------------------------------ updater

// The event that carries a download's progress messages: {channel, index, message}, the index
// counting from 0 within one download, so the page can deliver them in order.
constexpr std::string_view kUpdaterProgressEvent = "updater:progress";

// A build made for tests reaches only the update server a test names; without one it has none.
bool no_update_server() { return net::loopback_only() && !net::test_address("TAVIO_TEST_UPDATER_URL"); }

// Where an update goes: the running build; in a build made for tests only the folder a test names,
// so no test can replace the binary under test.
std::expected<updater::InstallTarget, std::string> install_target() {
    if (!net::loopback_only()) return updater::running_target();
    auto dir = net::test_address("TAVIO_TEST_UPDATER_INSTALL_DIR");
    if (!dir) return std::unexpected("a build made for tests installs updates only into TAVIO_TEST_UPDATER_INSTALL_DIR");
    std::filesystem::path d = *dir;
    updater::InstallTarget t{d / "tavio", std::nullopt};
    std::error_code ec;
    // The binary's path is set whether or not the file exists; the module is added only when a
    // regular file is there. The error_code overload makes a missing folder count as no module
    // instead of throwing.
    if (std::filesystem::is_regular_file(d / "tavio-window.so", ec)) t.module = d / "tavio-window.so";
    return t;
}

nlohmann::ordered_json describe_update(std::uint32_t rid, const updater::Release& r) {
    nlohmann::ordered_json j;
    j["rid"] = rid;
    j["currentVersion"] = r.current_version;
    j["version"] = r.version;
    j["date"] = r.date ? nlohmann::ordered_json(*r.date) : nlohmann::ordered_json(nullptr);
    j["body"] = r.body ? nlohmann::ordered_json(*r.body) : nlohmann::ordered_json(nullptr);
    // Written by read_manifest from a value read under the nesting bound; checked again, as
    // everything the page is sent is written out recursively.
    j["rawJson"] = strict_json::nesting_within(r.raw_json, strict_json::kMaxDepth)
                       ? nlohmann::ordered_json::parse(r.raw_json, nullptr, false)
                       : nlohmann::ordered_json(nullptr);
    return j;
}

// Answers the newer release as a description the page keeps, or null when there is none.
void updater_check(App& app, const AppContext& ctx, const Invocation& inv) {
    if (no_update_server()) return inv.reply->resolve("null");
    // The settings are worked out here and captured by value, so the task does not need `ctx`
    // later.
    spawn_for(app, inv, [&app, reply = inv.reply, settings = updater::settings(ctx)] {
        auto found = updater::check(settings);
        if (!found) {
            LOG_WARN("Update check failed: {}", found.error());
            return reply->reject_text(found.error());
        }
        if (!*found) return reply->resolve("null");
        auto updates = state_of<Updates>(app);
        std::uint32_t rid = 0;
        {
            std::lock_guard lock(updates->mu);
            rid = ++updates->next;
            // Identifiers start at 1 and rise, so the first map entry is the oldest: after nine
            // finds, 1 is dropped and 2 to 9 remain.
            updates->by_rid.emplace(rid, **found);
            while (updates->by_rid.size() > Updates::kKept) updates->by_rid.erase(updates->by_rid.begin());
        }
        LOG_INFO("Version {} is available", (*found)->version);
        reply->resolve(json_text::dump(describe_update(rid, **found)));
    });
}

// Downloads the update `rid` names, verifies it and installs it, sending progress messages on
// the channel `onEvent`; answers null once the new build is in place.
void updater_download_and_install(App& app, const AppContext& ctx, const Invocation& inv) {
    constexpr std::string_view cmd = "download_and_install";
    std::uint32_t channel = 0, rid = 0;
    if (!take(inv, "onEvent", cmd, channel) || !take(inv, "rid", cmd, rid)) return;
    auto updates = state_of<Updates>(app);
    updater::Release release;
    {
        // Finding the release, testing the flag and setting it happen under one hold, so of two
        // calls at once only one can start a download.
        std::lock_guard lock(updates->mu);
        auto it = updates->by_rid.find(rid);
        if (it == updates->by_rid.end()) return inv.reply->reject_text(fmt::format("resource id {} is invalid", rid));
        if (updates->downloading) return inv.reply->reject_text("an update is already being downloaded");
        // Copied, because later checks can push this entry out of by_rid while the download runs.
        release = it->second;
        updates->downloading = true;
    }
    auto target = install_target();
    if (!target) {
        // The task that would clear the flag is not going to run, so it is cleared here; otherwise
        // every later download would be refused.
        std::lock_guard lock(updates->mu);
        updates->downloading = false;
        return inv.reply->reject_text(target.error());
    }
    // `updates` is captured as a shared pointer, which keeps the record alive until Finished has
    // cleared the flag.
    spawn_for(app, inv, [&app, reply = inv.reply, settings = updater::settings(ctx), release = std::move(release),
                         target = std::move(*target), updates, channel, rid] {
        // However the download ends (an exception included), the next one may start.
        struct Finished {
            Updates& u;
            ~Finished() {
                std::lock_guard lock(u.mu);
                u.downloading = false;
            }
        } finished{*updates};
        std::uint32_t index = 0;
        auto send = [&](nlohmann::ordered_json message) {
            nlohmann::ordered_json j;
            j["channel"] = channel;
            // One counter for all kinds of message: a start, two chunks and a finish carry 0, 1, 2
            // and 3.
            j["index"] = index++;
            j["message"] = std::move(message);
            app.emit_text(kUpdaterProgressEvent, json_text::dump(j));
        };
        updater::Progress progress;
        progress.started = [&](std::optional<std::uint64_t> length) {
            nlohmann::ordered_json data;
            data["contentLength"] = length ? nlohmann::ordered_json(*length) : nlohmann::ordered_json(nullptr);
            send({{"event", "Started"}, {"data", std::move(data)}});
        };
        progress.chunk = [&](std::size_t n) { send({{"event", "Progress"}, {"data", {{"chunkLength", n}}}}); };
        progress.finished = [&] { send({{"event", "Finished"}}); };

        auto err = updater::download_and_install(settings, release, target, progress);
        // Only an installed release is forgotten. After a failure its identifier stays, so the
        // page can try again with the same rid as long as it is among those kept.
        if (!err) {
            std::lock_guard lock(updates->mu);
            updates->by_rid.erase(rid);
        }
        if (err) {
            LOG_ERROR("Update to version {} failed: {}", release.version, *err);
            return reply->reject_text(*err);
        }
        LOG_INFO("Version {} is installed; it starts with the next launch", release.version);
        reply->resolve("null");
    });
}

}  // namespace

// A bare prefix test would also accept a longer host name or an added port, so the prefix must be
// followed by nothing or by the start of a path, query or fragment.
bool is_app_origin(std::string_view uri) {
    if (!uri.starts_with(kAppOrigin)) return false;
    auto rest = uri.substr(kAppOrigin.size());
    return rest.empty() || rest.front() == '/' || rest.front() == '?' || rest.front() == '#';
}

std::string unknown_command_text(std::string_view name) {
    return fmt::format("Command {} not found", text::echo(name));
}

std::vector<std::string_view> offered_addons() { return {kOffered.begin(), kOffered.end()}; }

// nullopt means allowed; a text is the refusal. A local page may pass with any command that is not
// an add-on's, and a page that is not local passes with none. plugin:event|listen is in kGrants
// but not in kOffered, so it is refused. A new add-on command needs a place in both lists and a
// branch in handle_addon_call.
std::optional<std::string> gate(std::string_view name, bool local_page) {
    if (local_page && !is_addon_command(name)) return std::nullopt;
    if (local_page && listed(kGrants, name) && listed(kOffered, name)) return std::nullopt;
    return fmt::format("Command {} not allowed by ACL", text::echo(name));
}

namespace {

void handle_addon_call(App& app, const AppContext& ctx, const Invocation& inv) {
    std::string_view name = inv.name;
    auto bar = name.find('|');
    // 7 is the length of "plugin:", which the name must start with. For plugin:dialog|open the bar
    // is at 13, so the group is the 6 characters from 7, dialog, and the command is open. Without
    // a bar the whole rest is the group and the command is empty, which no branch below accepts.
    std::string_view group = name.substr(7, bar == std::string_view::npos ? std::string_view::npos : bar - 7);
    std::string_view command = bar == std::string_view::npos ? std::string_view{} : name.substr(bar + 1);

    if (group == "app") {
        if (command == "version") return inv.reply->resolve(dump(ctx.config.version));
    } else if (group == "dialog") {
        if (command == "open") return dialog_open(app, inv);
    } else if (group == "opener") {
        if (command == "open_url") return opener_open_url(inv);
    } else if (group == "process") {
        if (command == "restart") return process_restart(app, inv);
    } else if (group == "updater") {
        if (command == "check") return updater_check(app, ctx, inv);
        if (command == "download_and_install") return updater_download_and_install(app, ctx, inv);
    }
    inv.reply->reject_text(unknown_command_text(command));
}

}  // namespace

void handle_addon(App& app, const AppContext& ctx, const Invocation& inv) {
    run_command(inv.name, *inv.reply, [&] { handle_addon_call(app, ctx, inv); });
}

// nullopt allows the address. Invalid UTF-8 and control characters are ruled out before matching,
// because '*' would accept them.
std::optional<std::string> opener_refusal(std::string_view url, const std::optional<std::string>& with) {
    // Every allowed pattern names no program, so a call that names one never matches.
    if (!with && text::is_valid_utf8(url) && !text::has_control_character(url)) {
        for (auto pattern : kOpenerAllow)
            if (glob_match(pattern, url)) return std::nullopt;
    }
    std::string refusal = fmt::format("Not allowed to open url {}", text::echo(url));
    if (with) refusal += fmt::format(" with {}", text::echo(*with));
    return refusal;
}

std::string restart_process() {
    std::ifstream in("/proc/self/cmdline", std::ios::binary);
    std::string raw((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::string> args;
    // The kernel ends each argument with a NUL byte. For tavio, NUL, --x, NUL the loop cuts at 5
    // and 9 and stops with start at 10, the size. Two NULs in a row keep an empty argument, and a
    // last argument without a NUL ends at the size.
    for (size_t start = 0; start < raw.size();) {
        size_t end = raw.find('\0', start);
        if (end == std::string::npos) end = raw.size();
        std::string a = raw.substr(start, end - start);
        // A sign-in callback address must reach the application once, not again after a restart.
        if (args.empty() || !a.starts_with("tavio:")) args.push_back(std::move(a));
        start = end + 1;
    }
    if (args.empty()) return "failed to restart: the command line of this process is unreadable";

    // The file now at this binary's path: after an update that is the new version, while
    // /proc/self/exe would still start the replaced one.
    std::string exe = "/proc/self/exe";
    char buf[4096];
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n > 0) {
        std::string target(buf, static_cast<size_t>(n));
        // Linux adds this suffix to the link's target once the running file was removed or
        // replaced: "/opt/tavio (deleted)" becomes "/opt/tavio". If nothing executable is found
        // there, /proc/self/exe stays the one to start.
        constexpr std::string_view deleted = " (deleted)";
        if (target.ends_with(deleted)) target.resize(target.size() - deleted.size());
        if (access(target.c_str(), X_OK) == 0) exe = target;
    }

    // The pointers lead into the strings of `args`, which must not change before execv. The null
    // at the end is how execv finds the end of the list.
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);

    // A successful exec discards stdio's buffers unwritten, so they are flushed first.
    std::fflush(nullptr);
    // The new image starts as a fresh process would: no inherited descriptors beyond the standard
    // three, no blocked signals.
    close_range(3, ~0u, CLOSE_RANGE_CLOEXEC);
    // The signal mask survives an exec, so it is emptied for the new image; the old one is kept in
    // case execv fails.
    sigset_t none;
    sigemptyset(&none);
    sigset_t old;
    pthread_sigmask(SIG_SETMASK, &none, &old);
    execv(exe.c_str(), argv.data());
    // Reached only on failure. errno is saved before another call can change it. The process then
    // goes on: its mask is restored, and its descriptors were only marked to close on exec, so
    // they are still open.
    int err = errno;
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
    return fmt::format("failed to restart: {}", std::strerror(err));
}

// An empty handler disconnects. Otherwise the launch addresses are delivered on every connect, so
// a second one delivers them again.
void UrlScheme::connect(Handler handler) {
    {
        std::lock_guard lock(mu_);
        handler_ = handler;
    }
    if (!handler) return;
    // Called with mu_ released, so a handler may itself call connect or open without a deadlock.
    for (const auto& url : launch_urls_) handler(url, "cold_start");
}

void UrlScheme::open(const std::vector<std::string>& urls) {
    Handler handler;
    {
        std::lock_guard lock(mu_);
        // The copy lets the handler run without the lock, and a connect meanwhile does not change
        // the one in use. Addresses that arrive while no handler is set are logged but not kept
        // for later.
        handler = handler_;
    }
    for (const auto& url : urls) {
        LOG_INFO("Received {} through the URL scheme", redacted(url));
        if (handler) handler(url, "on_open_url");
    }
}

void UrlScheme::log_launch() const {
    for (const auto& url : launch_urls_) LOG_INFO("Launched with {} through the URL scheme", redacted(url));
}

std::string UrlScheme::redacted(std::string_view url) {
    // The part from the first ? or # on can carry sign-in values, so it is kept out of the log:
    // tavio:cb?code=5 and tavio:cb#code=5 both become tavio:cb?... while an address with neither
    // is logged whole.
    auto cut = url.find_first_of("?#");
    std::string out(url.substr(0, cut));
    if (cut != std::string_view::npos) out += "?...";
    return out;
}

}  // namespace tavio::shell
