// Starts the real desktop window (run by CTest under xvfb-run inside dbus-run-session) and drives
// it through its test hooks: the bridge, a screenshot, a second launch with a tavio: address, a
// refused navigation and a restart.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cairo.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "support/binary.hpp"
#include "support/temp_dir.hpp"

extern char** environ;

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

std::vector<std::string> env_with(const std::vector<std::pair<std::string, std::string>>& overrides) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        std::string kv = *e;
        bool replaced = false;
        for (const auto& [k, v] : overrides)
            if (kv.starts_with(k + "=")) replaced = true;
        if (!replaced) env.push_back(kv);
    }
    for (const auto& [k, v] : overrides) env.push_back(k + "=" + v);
    return env;
}

class Process {
public:
    Process(const std::vector<std::string>& args, const std::vector<std::string>& env, const fs::path& stderr_file,
            bool piped) {
        int in[2] = {-1, -1}, out[2] = {-1, -1};
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        if (piped) {
            if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) return;
            posix_spawn_file_actions_adddup2(&fa, in[0], 0);
            posix_spawn_file_actions_adddup2(&fa, out[1], 1);
        } else {
            posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
            posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
        }
        posix_spawn_file_actions_addopen(&fa, 2, stderr_file.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
        std::vector<char*> argv, envp;
        std::vector<std::string> a = args, e = env;
        for (auto& s : a) argv.push_back(s.data());
        argv.push_back(nullptr);
        for (auto& s : e) envp.push_back(s.data());
        envp.push_back(nullptr);
        if (posix_spawn(&pid_, argv[0], &fa, nullptr, argv.data(), envp.data()) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&fa);
        if (piped) {
            close(in[0]);
            close(out[1]);
            to_ = in[1];
            from_ = out[0];
        }
    }
    ~Process() {
        if (pid_ > 0 && !status_) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        if (to_ >= 0) close(to_);
        if (from_ >= 0) close(from_);
    }

    bool started() const { return pid_ > 0; }
    pid_t pid() const { return pid_; }

    void send(const std::string& line) {
        std::string l = line + "\n";
        ASSERT_EQ(write(to_, l.data(), l.size()), static_cast<ssize_t>(l.size()));
    }

    // The next output line that starts with `prefix`, skipping others; nullopt on timeout or EOF.
    std::optional<std::string> wait_line(const std::string& prefix, std::chrono::seconds timeout) {
        auto deadline = Clock::now() + timeout;
        for (;;) {
            size_t nl;
            while ((nl = buf_.find('\n')) != std::string::npos) {
                std::string line = buf_.substr(0, nl);
                buf_.erase(0, nl + 1);
                if (line.starts_with(prefix)) return line;
            }
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
            if (left <= 0) return std::nullopt;
            pollfd p{from_, POLLIN, 0};
            if (poll(&p, 1, static_cast<int>(left)) <= 0) continue;
            char chunk[65536];
            ssize_t n = read(from_, chunk, sizeof chunk);
            if (n <= 0) return std::nullopt;
            buf_.append(chunk, static_cast<size_t>(n));
        }
    }

    std::optional<int> wait_exit(std::chrono::seconds timeout) {
        auto deadline = Clock::now() + timeout;
        while (Clock::now() < deadline) {
            int st = 0;
            if (waitpid(pid_, &st, WNOHANG) == pid_) {
                status_ = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
                return status_;
            }
            std::this_thread::sleep_for(50ms);
        }
        return std::nullopt;
    }

private:
    pid_t pid_ = -1;
    int to_ = -1, from_ = -1;
    std::string buf_;
    std::optional<int> status_;
};

std::string read_file(const fs::path& p) {
    std::ifstream in(p);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

std::string read_logs(const fs::path& data_root) {
    std::string all;
    if (!fs::exists(data_root)) return all;
    for (const auto& e : fs::directory_iterator(data_root))
        if (e.path().filename().string().starts_with("tavio.log.")) all += read_file(e.path());
    return all;
}

// One window's own home: data, cache and configuration folders in a temporary folder, its stderr
// file, and the environment that points the binary there with the test hooks on.
struct WindowHome {
    tavio::test::TempDir tmp;
    fs::path data_home = tmp.path() / "data";
    fs::path data_root = data_home / "org.pelvaro.tavio";
    fs::path stderr_file = tmp.path() / "stderr.txt";
    std::vector<std::string> env = env_with({{"XDG_DATA_HOME", data_home.string()},
                                             {"XDG_CACHE_HOME", (tmp.path() / "cache").string()},
                                             {"XDG_CONFIG_HOME", (tmp.path() / "config").string()},
                                             {"TAVIO_TEST_HOOKS", "1"}});

    std::string diagnostics() const {
        return "stderr:\n" + read_file(stderr_file) + "\nlog:\n" + read_logs(data_root);
    }
};


size_t count(const std::string& haystack, const std::string& needle) {
    size_t n = 0;
    for (size_t pos = haystack.find(needle); pos != std::string::npos; pos = haystack.find(needle, pos + 1)) ++n;
    return n;
}

// Calls commands through the page's own bridge (the same message handler the interface uses), also
// with messages no interface code would write, and reports what the page shows.
const char* kProbe =
    "const call = (id, cmd, args) => new Promise((resolve) => {"
    "  const bridge = window.__tavioBridge; const original = bridge.resolve;"
    "  bridge.resolve = (i, ok, value) => { if (i !== id) return original(i, ok, value);"
    "    bridge.resolve = original; resolve({ ok, value }); };"
    "  window.webkit.messageHandlers.tavio.postMessage(JSON.stringify({ kind: 'invoke', id, cmd, args }));"
    "});"
    "for (let i = 0; i < 100 && !document.getElementById('surface-heading'); i++)"
    "  await new Promise((r) => setTimeout(r, 100));"
    "const raw = (id, text) => new Promise((resolve) => {"
    "  const bridge = window.__tavioBridge; const original = bridge.resolve;"
    "  bridge.resolve = (i, ok, value) => { if (i !== id) return original(i, ok, value);"
    "    bridge.resolve = original; resolve({ ok, value }); };"
    "  window.webkit.messageHandlers.tavio.postMessage(text);"
    "});"
    "const deep = [];"
    "for (const [id, levels] of [[900005, 100000], [900006, 1000000]])"
    "  deep.push(await raw(id, `{\"kind\":\"invoke\",\"id\":${id},\"cmd\":\"execute_chat_action\",\"args\":"
    "{\"params\":${'['.repeat(levels)}${']'.repeat(levels)}}}`));"
    "const version = await call(900001, 'plugin:app|version', {});"
    "const refused = await call(900002, 'plugin:window|set_title', { value: 'x' });"
    "const opener = await call(900003, 'plugin:opener|open_url', { url: 'file:///etc/passwd' });"
    "const listen = await call(900004, 'plugin:event|listen', { event: 'dataset:switched', target: { kind: 'Any' }, "
    "handler: 7 });"
    "const s = document.createElement('script'); s.textContent = 'window.__inlineRan = true';"
    "document.head.appendChild(s);"
    "const frame = document.createElement('iframe'); document.body.appendChild(frame);"
    "await new Promise((r) => setTimeout(r, 200));"
    "const subframeHandler = typeof frame.contentWindow?.webkit?.messageHandlers?.tavio;"
    "frame.remove();"
    "return { deep, version, refused, opener, listen, text: document.body.innerText, href: location.href,"
    "  inlineScriptBlocked: window.__inlineRan !== true, subframeHandler };";

nlohmann::json result_of(Process& p, const std::string& body) {
    p.send("eval " + body);
    auto line = p.wait_line("test-hook: ", 60s);
    if (!line || !line->starts_with("test-hook: result ")) {
        ADD_FAILURE() << "eval failed: " << line.value_or("(no answer)");
        return nullptr;
    }
    return nlohmann::json::parse(line->substr(18), nullptr, false);
}

struct ImageCheck {
    int width = 0, height = 0;
    size_t colours = 0;      // distinct colours seen (capped)
    size_t background_pixels = 0;  // pixels of the interface's page background
};

ImageCheck inspect_png(const fs::path& path) {
    ImageCheck r;
    cairo_surface_t* s = cairo_image_surface_create_from_png(path.c_str());
    if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(s);
        return r;
    }
    r.width = cairo_image_surface_get_width(s);
    r.height = cairo_image_surface_get_height(s);
    int stride = cairo_image_surface_get_stride(s);
    const unsigned char* data = cairo_image_surface_get_data(s);
    std::vector<uint32_t> seen;
    for (int y = 0; y < r.height; ++y) {
        auto* row = reinterpret_cast<const uint32_t*>(data + static_cast<size_t>(y) * stride);
        for (int x = 0; x < r.width; ++x) {
            uint32_t px = row[x] & 0xffffff;
            int red = (px >> 16) & 0xff, green = (px >> 8) & 0xff, blue = px & 0xff;
            if (std::abs(red - 0xf1) < 4 && std::abs(green - 0xf5) < 4 && std::abs(blue - 0xf9) < 4) ++r.background_pixels;
            if (seen.size() < 64 && std::find(seen.begin(), seen.end(), px) == seen.end()) seen.push_back(px);
        }
    }
    r.colours = seen.size();
    cairo_surface_destroy(s);
    return r;
}

TEST(GtkWindow, Smoke) {
    WindowHome home;
    ASSERT_FALSE(home.tmp.path().empty());
    auto& [tmp, data_home, data_root, stderr_file, env] = home;
    auto diagnostics = [&] { return home.diagnostics(); };

    // A cold start through a sign-in address.
    ::umask(022);
    Process app({tavio::test::tavio_binary(), "tavio://auth/callback?code=cold"}, env, stderr_file, true);
    ASSERT_TRUE(app.started());
    ASSERT_TRUE(app.wait_line("test-hook: ready", 90s)) << diagnostics();

    // The web view's own folders are private.
    for (const fs::path& dir : {data_home / "org.pelvaro.tavio.webview", tmp.path() / "cache" / "org.pelvaro.tavio"}) {
        struct stat st {};
        ASSERT_EQ(::stat(dir.c_str(), &st), 0) << dir;
        EXPECT_EQ(st.st_mode & 0777, 0700u) << dir;
    }

    // The window as configured.
    app.send("window");
    auto window_line = app.wait_line("test-hook: window ", 30s);
    ASSERT_TRUE(window_line) << diagnostics();
    auto window = nlohmann::json::parse(window_line->substr(18));
    EXPECT_EQ(window["title"], "Tavio");
    EXPECT_EQ(window["width"], 1280);
    EXPECT_EQ(window["height"], 800);
    EXPECT_EQ(window["icon"], true);

    // One command through the bridge, refusals, and what the page shows.
    auto probe = result_of(app, kProbe);
    ASSERT_TRUE(probe.is_object()) << diagnostics();
    // Arguments nested far too deep are refused, never built, and the window goes on.
    const nlohmann::json too_deep = {{"ok", false}, {"value", "the arguments nest deeper than 64 levels"}};
    EXPECT_EQ(probe["deep"], nlohmann::json::array({too_deep, too_deep}));
    EXPECT_EQ(probe["version"], (nlohmann::json{{"ok", true}, {"value", "0.3.20"}}));
    EXPECT_EQ(probe["refused"],
              (nlohmann::json{{"ok", false}, {"value", "Command plugin:window|set_title not allowed by ACL"}}));
    EXPECT_EQ(probe["opener"], (nlohmann::json{{"ok", false}, {"value", "Not allowed to open url file:///etc/passwd"}}));
    // Granted, but not offered: the interface never calls it.
    EXPECT_EQ(probe["listen"],
              (nlohmann::json{{"ok", false}, {"value", "Command plugin:event|listen not allowed by ACL"}}));
    // The first page after a launch is the profile picker.
    EXPECT_NE(probe["text"].get<std::string>().find("Choose a profile"), std::string::npos) << probe["text"];
    EXPECT_EQ(probe["href"], "tavio-app://localhost/picker");
    EXPECT_EQ(probe["inlineScriptBlocked"], true) << "the Content-Security-Policy must apply to the page";
    EXPECT_EQ(probe["subframeHandler"], "undefined") << "a frame must have no way to the command bridge";

    // Backend events reach the page in order, from any thread.
    result_of(app, "window.__seen = []; const b = window.__tavioBridge; const o = b.emit;"
                   "b.emit = (n, p) => { window.__seen.push([n, p]); o(n, p); }; return 1;");
    app.send(R"(emit test:first {"n":1})");
    ASSERT_TRUE(app.wait_line("test-hook: emitted", 10s));
    app.send(R"(emit test:second "two")");
    ASSERT_TRUE(app.wait_line("test-hook: emitted", 10s));
    std::this_thread::sleep_for(500ms);
    EXPECT_EQ(result_of(app, "return window.__seen;"), nlohmann::json::parse(R"([["test:first",{"n":1}],["test:second","two"]])"));

    // A screenshot of the rendered page.
    const fs::path png = TAVIO_SMOKE_SNAPSHOT;
    fs::remove(png);
    app.send("snapshot " + png.string());
    auto shot = app.wait_line("test-hook: ", 60s);
    ASSERT_TRUE(shot && shot->starts_with("test-hook: snapshot ")) << shot.value_or("(none)") << diagnostics();
    auto image = inspect_png(png);
    EXPECT_GE(image.width, 1024);
    EXPECT_GE(image.height, 680);
    EXPECT_GT(image.colours, 8u) << "the page looks blank";
    EXPECT_GT(image.background_pixels, static_cast<size_t>(image.width) * image.height / 2)
        << "the page is drawn without its styles";

    // The open-file dialog, asked by the page, answered by the user.
    const fs::path statement = tmp.path() / "statement.pdf";
    std::ofstream(statement) << "%PDF-1.4\n";
    app.send("eval return await new Promise((resolve) => { const b = window.__tavioBridge; const o = b.resolve;"
             "b.resolve = (i, ok, v) => { if (i !== 900020) return o(i, ok, v); b.resolve = o; resolve({ ok, v }); };"
             "window.webkit.messageHandlers.tavio.postMessage(JSON.stringify({ kind: 'invoke', id: 900020,"
             "cmd: 'plugin:dialog|open', args: { options: { multiple: false, filters: [{ name: 'Statements',"
             "extensions: ['png', 'jpg', 'jpeg', 'pdf'] }] } } })); });");
    std::optional<std::string> dialog;
    for (int i = 0; i < 50 && !(dialog && *dialog != "test-hook: dialog none"); ++i) {
        std::this_thread::sleep_for(200ms);
        app.send("dialog " + statement.string());
        dialog = app.wait_line("test-hook: dialog", 30s);
    }
    ASSERT_TRUE(dialog && *dialog != "test-hook: dialog none") << diagnostics();
    EXPECT_EQ(nlohmann::json::parse(dialog->substr(18)),
              (nlohmann::json{{"title", "Open File"}, {"filters", {"Statements"}}}));
    auto picked = app.wait_line("test-hook: result ", 30s);
    ASSERT_TRUE(picked) << diagnostics();
    EXPECT_EQ(nlohmann::json::parse(picked->substr(18)),
              (nlohmann::json{{"ok", true}, {"v", statement.string()}}));

    // The page cannot be sent elsewhere.
    result_of(app, "location.href = 'https://example.invalid/'; return 1;");
    std::this_thread::sleep_for(1s);
    auto where = result_of(app, "return location.href;");
    EXPECT_EQ(where, "tavio-app://localhost/picker");

    // A second launch hands its address to the running instance and ends.
    Process second({tavio::test::tavio_binary(), "tavio://auth/callback?code=x"}, env, stderr_file, false);
    ASSERT_TRUE(second.started());
    EXPECT_EQ(second.wait_exit(60s), 0) << diagnostics();
    EXPECT_TRUE(app.wait_line("test-hook: url tavio://auth/callback?code=x", 30s)) << diagnostics();
    std::string logs = read_logs(data_root);
    EXPECT_NE(logs.find(" INFO tavio_lib::shell::gtk: Second instance intercepted (2 argv entries); focusing main window\n"),
              std::string::npos)
        << logs;
    EXPECT_EQ(count(logs, "Received tavio://auth/callback?... through the URL scheme"), 1u) << logs;
    EXPECT_EQ(count(logs, "Launched with tavio://auth/callback?... through the URL scheme"), 1u) << logs;
    // The deep-link lines say whether a code was present ("code=true"), never the code itself.
    EXPECT_EQ(logs.find("code=cold"), std::string::npos) << "a sign-in code reached the log";
    EXPECT_EQ(logs.find("code=x"), std::string::npos) << "a sign-in code reached the log";

    // A restart replaces the process in place and starts the interface again, without the
    // launch address.
    app.send("eval window.webkit.messageHandlers.tavio.postMessage(JSON.stringify({ kind: 'invoke', id: 900010, "
             "cmd: 'plugin:process|restart', args: {} })); return 1;");
    ASSERT_TRUE(app.wait_line("test-hook: ready", 90s)) << diagnostics();
    auto again = result_of(app, "return await new Promise((resolve) => { const b = window.__tavioBridge; "
                                "const o = b.resolve; b.resolve = (i, ok, v) => { if (i !== 900011) return o(i, ok, v); "
                                "b.resolve = o; resolve(v); }; window.webkit.messageHandlers.tavio.postMessage("
                                "JSON.stringify({ kind: 'invoke', id: 900011, cmd: 'plugin:app|version', args: {} })); });");
    EXPECT_EQ(again, "0.3.20");
    logs = read_logs(data_root);
    EXPECT_EQ(count(logs, "Tavio started"), 2u) << logs;
    EXPECT_EQ(count(logs, "Launched with tavio://"), 1u) << logs;

    kill(app.pid(), SIGTERM);
    EXPECT_EQ(app.wait_exit(60s), 0) << diagnostics();
}

// Every message the page sends to the window, kept in the page.
const std::string kRecordMessages =
    "window.__sent = []; document.addEventListener('tavio:message', (e) => window.__sent.push(JSON.parse(e.detail)));";
// The commands a file choice leads to, with their arguments.
const std::string kFileCommands =
    "return window.__sent.filter((m) => m.kind === 'invoke' && ['plugin:dialog|open', 'validate_cc_file',"
    "  'save_import_clipboard_image', 'import_cc_statement'].includes(m.cmd)).map((m) => [m.cmd, m.args]);";

// Waits up to 20 s for an element matching `selector` to read `expected`; the text it ends with
// (null when there is no such element).
nlohmann::json text_of(Process& app, const std::string& selector, const std::string& expected) {
    const std::string query = "document.querySelector(" + nlohmann::json(selector).dump() + ")?.textContent";
    return result_of(app, "for (let i = 0; i < 200 && " + query + " !== " + nlohmann::json(expected).dump() +
                              "; i++) await new Promise((r) => setTimeout(r, 100));"
                              "return " + query + " ?? null;");
}

// From the profile picker past the set-up to the import screen; true once its chooser shows.
bool open_import_screen(Process& app) {
    result_of(app, "const call = (id, cmd) => new Promise((resolve) => { const b = window.__tavioBridge;"
                   "  const o = b.resolve; b.resolve = (i, ok, v) => { if (i !== id) return o(i, ok, v);"
                   "  b.resolve = o; resolve(ok); };"
                   "  window.webkit.messageHandlers.tavio.postMessage(JSON.stringify({ kind: 'invoke', id, cmd, args: {} })); });"
                   "return [await call(900101, 'mark_picker_passed'), await call(900102, 'complete_onboarding')];");
    result_of(app, "location.href = 'tavio-app://localhost/import'; return 1;");
    if (!app.wait_line("test-hook: ready", 60s)) return false;
    return text_of(app, "[data-testid=import-drop-target] .ui-empty__title", "Import a credit card statement") ==
           "Import a credit card statement";
}

// After a statement was dropped: it was checked, then read with the path the check returned; the
// read passed the check that the user chose the file and stopped only because no AI provider is set
// up, still on the import screen.
void expect_import_started_with(Process& app, const fs::path& statement, const std::function<std::string()>& diagnostics) {
    EXPECT_EQ(text_of(app, ".ui-empty__title", "Statement reading isn't set up"), "Statement reading isn't set up")
        << diagnostics();
    EXPECT_EQ(result_of(app, kFileCommands),
              nlohmann::json::array({nlohmann::json::array({"validate_cc_file", {{"file_path", statement.string()}}}),
                                     nlohmann::json::array({"import_cc_statement", {{"file_path", statement.string()}}})}));
    EXPECT_EQ(result_of(app, "return location.href;"), "tavio-app://localhost/import");
}

// A file dropped on the window reaches the import screen as a path, goes through the file check and
// starts the import as a picked file would; a folder or two files are refused on the screen, and a
// drop on another screen does nothing.
TEST(GtkWindow, TakesAStatementFileDroppedOnTheImportScreen) {
    WindowHome home;
    ASSERT_FALSE(home.tmp.path().empty());
    auto& [tmp, data_home, data_root, stderr_file, env] = home;
    auto diagnostics = [&] { return home.diagnostics(); };
    const fs::path files = tmp.path() / "files";
    fs::create_directories(files / "statements");
    const fs::path statement = files / "March statement.pdf";
    std::ofstream(statement) << "%PDF-1.4\n";
    const std::string statement_uri = "file://" + (files / "March%20statement.pdf").string();
    const std::string folder_uri = "file://" + (files / "statements").string();

    Process app({tavio::test::tavio_binary()}, env, stderr_file, true);
    ASSERT_TRUE(app.started());
    ASSERT_TRUE(app.wait_line("test-hook: ready", 90s)) << diagnostics();
    // On the profile picker a drop does nothing: no command, and the page stays.
    ASSERT_TRUE(text_of(app, "#surface-heading", "Choose a profile").is_string()) << diagnostics();
    result_of(app, kRecordMessages + "return 1;");
    app.send("drop " + statement_uri);
    ASSERT_TRUE(app.wait_line("test-hook: dropped", 10s));
    std::this_thread::sleep_for(1s);
    EXPECT_EQ(result_of(app, kFileCommands), nlohmann::json::array());
    EXPECT_EQ(result_of(app, "return location.href;"), "tavio-app://localhost/picker");

    ASSERT_TRUE(open_import_screen(app)) << diagnostics();
    result_of(app, kRecordMessages + "return 1;");

    // The drop target while files are dragged over the page (which sees them as a list of
    // addresses).
    EXPECT_EQ(result_of(app, "const dt = new DataTransfer(); dt.setData('text/uri-list', 'file:///a.pdf');"
                             "const target = document.querySelector('[data-testid=import-drop-target]');"
                             "target.dispatchEvent(new DragEvent('dragenter', { dataTransfer: dt, bubbles: true }));"
                             "await new Promise((r) => setTimeout(r, 100));"
                             "const over = document.querySelector('.import__drop-hint').textContent;"
                             "target.dispatchEvent(new DragEvent('dragleave', { dataTransfer: dt, bubbles: true }));"
                             "await new Promise((r) => setTimeout(r, 100));"
                             "return [over, document.querySelector('.import__drop-hint').textContent];"),
              nlohmann::json::parse(R"(["Drop a statement here", "Or drop the file anywhere on this screen."])"));

    // A folder, or two files: refused on the screen, with no command.
    struct Refused {
        std::string addresses;
        std::string message;
    };
    for (const auto& [addresses, message] : std::vector<Refused>{
             {folder_uri, "That's a folder. Drop one statement file: a PDF, PNG or JPEG."},
             {statement_uri + " " + statement_uri, "Drop one statement file at a time."},
             {"https://example.com/statement.pdf", "Only a file from this computer can be dropped here."},
         }) {
        app.send("drop " + addresses);
        ASSERT_TRUE(app.wait_line("test-hook: dropped", 10s));
        EXPECT_EQ(text_of(app, "#import-file-error", message), message) << addresses;
    }
    EXPECT_EQ(result_of(app, kFileCommands), nlohmann::json::array());

    // The statement: checked, then read with the path the check returned. The read passes the
    // check that the user chose the file and stops only because no AI provider is set up.
    app.send("drop " + statement_uri);
    ASSERT_TRUE(app.wait_line("test-hook: dropped", 10s));
    expect_import_started_with(app, statement, diagnostics);

    kill(app.pid(), SIGTERM);
    EXPECT_EQ(app.wait_exit(60s), 0) << diagnostics();
}

// The same through a real drag from another application (tavio_gtk_drag_source, a stand-in for a
// file manager, driven through the X test extension): the page shows its drop target while the
// drag is over it, a folder is refused, and a statement starts the import with its path.
TEST(GtkWindow, TakesAFileDraggedFromAnotherApplication) {
#ifndef TAVIO_DRAG_SOURCE
    GTEST_SKIP() << "built without the X test extension";
#else
    WindowHome home;
    ASSERT_FALSE(home.tmp.path().empty());
    auto& [tmp, data_home, data_root, stderr_file, env] = home;
    auto diagnostics = [&] { return home.diagnostics(); };
    const fs::path statement = tmp.path() / "March statement.pdf";
    std::ofstream(statement) << "%PDF-1.4\n";
    fs::create_directories(tmp.path() / "statements");

    Process app({tavio::test::tavio_binary()}, env, stderr_file, true);
    ASSERT_TRUE(app.started());
    ASSERT_TRUE(app.wait_line("test-hook: ready", 90s)) << diagnostics();
    ASSERT_TRUE(open_import_screen(app)) << diagnostics();
    result_of(app, kRecordMessages +
                       "window.__targetShown = false; new MutationObserver(() => { if (document.querySelector("
                       "'.import__drop--over')) window.__targetShown = true; }).observe(document.body, { subtree: true,"
                       " attributes: true, attributeFilter: ['class'] }); return 1;");
    // Drags `uri_list` onto the middle of the page (the window sits at the screen's origin).
    auto drag = [&](const std::string& uri_list) {
        Process source({TAVIO_DRAG_SOURCE, uri_list, "600", "400"}, env, stderr_file, false);
        EXPECT_TRUE(source.started());
        return source.wait_exit(60s);
    };

    EXPECT_EQ(drag("file://" + (tmp.path() / "statements").string() + "\r\n"), 0) << diagnostics();
    EXPECT_EQ(text_of(app, "#import-file-error", "That's a folder. Drop one statement file: a PDF, PNG or JPEG."),
              "That's a folder. Drop one statement file: a PDF, PNG or JPEG.");
    EXPECT_EQ(result_of(app, "return [window.__targetShown, document.querySelectorAll('.import__drop--over').length];"),
              nlohmann::json::parse("[true, 0]"));
    EXPECT_EQ(result_of(app, kFileCommands), nlohmann::json::array());

    EXPECT_EQ(drag("file://" + (tmp.path() / "March%20statement.pdf").string() + "\r\n"), 0) << diagnostics();
    expect_import_started_with(app, statement, diagnostics);

    kill(app.pid(), SIGTERM);
    EXPECT_EQ(app.wait_exit(60s), 0) << diagnostics();
#endif
}

// The window opens in the colours of the theme the page last showed, before the page is ready, so
// a launch shows no flash of another colour.
TEST(GtkWindow, OpensInTheThemeThePageLastShowed) {
    WindowHome home;
    ASSERT_FALSE(home.tmp.path().empty());
    auto& [tmp, data_home, data_root, stderr_file, env] = home;
    const fs::path look_file = data_home / "org.pelvaro.tavio.webview" / "look";
    auto background = [](Process& p) {
        p.send("window");
        auto line = p.wait_line("test-hook: window ", 30s);
        return line ? nlohmann::json::parse(line->substr(18)).value("background", "") : std::string("(none)");
    };

    {
        Process app({tavio::test::tavio_binary()}, env, stderr_file, true);
        ASSERT_TRUE(app.started());
        EXPECT_TRUE(app.wait_line("test-hook: drawn", 90s)) << read_file(stderr_file);
        ASSERT_TRUE(app.wait_line("test-hook: ready", 90s)) << read_file(stderr_file);
        // Nothing kept yet and no desktop preference: the light page's background.
        EXPECT_EQ(background(app), "#f1f5f9");
        // The page turns dark, as the theme control does.
        result_of(app, "document.documentElement.classList.remove('light');"
                       "document.documentElement.classList.add('dark'); return 1;");
        for (int i = 0; i < 100 && read_file(look_file) != "dark"; ++i) std::this_thread::sleep_for(100ms);
        EXPECT_EQ(read_file(look_file), "dark");
        EXPECT_EQ(background(app), "#080d18");
        kill(app.pid(), SIGTERM);
        EXPECT_EQ(app.wait_exit(60s), 0);
    }

    // The next launch is dark from its first frame.
    Process app({tavio::test::tavio_binary()}, env, stderr_file, true);
    ASSERT_TRUE(app.started());
    EXPECT_EQ(background(app), "#080d18");
    ASSERT_TRUE(app.wait_line("test-hook: ready", 90s)) << read_file(stderr_file);
    kill(app.pid(), SIGTERM);
    EXPECT_EQ(app.wait_exit(60s), 0);
}

// A fatal start-up error is shown in a message dialog as well as on standard error: a user who
// started the application from the desktop sees why it stopped.
TEST(GtkWindow, AFatalStartUpErrorIsShownInAMessageDialog) {
    WindowHome home;
    ASSERT_FALSE(home.tmp.path().empty());
    auto& [tmp, data_home, data_root, stderr_file, env] = home;
    fs::create_directories(data_root);
    std::ofstream(data_root / "datasets.json") << R"([{"id":"default","id":"x"}])";

    Process app({tavio::test::tavio_binary()}, env, stderr_file, true);
    ASSERT_TRUE(app.started());
    auto line = app.wait_line("test-hook: fatal-dialog ", 90s);
    ASSERT_TRUE(line) << read_file(stderr_file);
    const auto shown = nlohmann::json::parse(line->substr(std::string("test-hook: fatal-dialog ").size()));
    EXPECT_EQ(shown["title"], "Tavio could not start");
    const std::string text = shown["text"];
    EXPECT_TRUE(text.starts_with("dataset registry is corrupt or unreadable: ")) << text;
    EXPECT_EQ(app.wait_exit(60s), 101);
    EXPECT_NE(read_file(stderr_file).find(text + "\n"), std::string::npos) << read_file(stderr_file);
}

}  // namespace
