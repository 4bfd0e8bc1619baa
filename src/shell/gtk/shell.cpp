#include "shell/gtk/shell.hpp"

#include <glib-unix.h>
#include <gtk/gtk.h>
#include <libsoup/soup.h>
#include <webkit2/webkit2.h>

#include <csignal>
#include <cstdint>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "app.hpp"
#include "commands/registry.hpp"
#include "base/log.hpp"
#include "base/paths.hpp"
#include "services/browser.hpp"
#include "shell/addons.hpp"
#include "shell/assets.hpp"
#include "shell/call_json.hpp"
#include "shell/config.hpp"
#include "shell/file_drop.hpp"
#include "shell/gtk/dialogs.hpp"
#include "shell/gtk/test_hooks.hpp"
#include "shell/window_module.hpp"
#include "base/text.hpp"

TAVIO_LOG_TARGET("tavio_lib::shell::gtk");

namespace tavio::shell::gtk {
namespace {

// Tasks for the main thread, run one at a time in the order they were posted.
// Tasks posted before the queue is opened (while set-up has not run) wait for it.
class MainQueue {
public:
    void post(std::function<void()> task) {
        std::lock_guard lock(mu_);
        tasks_.push_back(std::move(task));
        schedule_locked();
    }

    void open() {
        std::lock_guard lock(mu_);
        open_ = true;
        if (!tasks_.empty()) schedule_locked();
    }

private:
    static gboolean drain(gpointer self) {
        auto* q = static_cast<MainQueue*>(self);
        // A bounded batch, so a flood of tasks cannot starve input and drawing.
        for (int i = 0; i < 64; ++i) {
            std::function<void()> task;
            {
                std::lock_guard lock(q->mu_);
                if (q->tasks_.empty()) {
                    q->scheduled_ = false;
                    return G_SOURCE_REMOVE;
                }
                task = std::move(q->tasks_.front());
                q->tasks_.pop_front();
            }
            // Nothing may leave a GLib callback by an exception: it would end the process.
            log::run_catching(kTavioLogTarget, "A task of the window's main loop", task);
        }
        return G_SOURCE_CONTINUE;
    }

    void schedule_locked() {
        if (open_ && !scheduled_) {
            scheduled_ = true;
            g_idle_add_full(G_PRIORITY_DEFAULT, &MainQueue::drain, this, nullptr);
        }
    }

    std::mutex mu_;
    std::deque<std::function<void()>> tasks_;
    bool scheduled_ = false;
    bool open_ = false;
};

// The page's background colours (the interface's design tokens), drawn by the window and the view
// until the page paints, so a launch shows no other colour first.
constexpr GdkRGBA kLightBackground{0xf1 / 255.0, 0xf5 / 255.0, 0xf9 / 255.0, 1.0};
constexpr GdkRGBA kDarkBackground{0x08 / 255.0, 0x0d / 255.0, 0x18 / 255.0, 1.0};


// Events emitted before the page is ready wait here; a page that never gets ready must not make
// the queue grow without bound.
constexpr size_t kMaxQueuedEvents = 10000;

struct Shell {
    const AppContext& ctx;
    std::function<void(App&)> setup;
    MainQueue* main = new MainQueue;  // lives for the process: idle sources may outlast the shell
    std::shared_ptr<GtkDialogs> dialogs;
    std::unique_ptr<App> app;
    GtkApplication* gapp = nullptr;
    GtkWindow* window = nullptr;  // the window labelled "main"
    WebKitWebView* view = nullptr;
    std::unique_ptr<TestHooks> hooks;
    bool started = false;
    bool set_up = false;           // set-up has run: commands and URLs may be handled
    std::vector<std::string> early_urls;  // handed over by a later launch before set-up ran

    // The look the page last reported ("light" or "dark") and the file that keeps it for the next
    // launch, beside the view's own storage.
    std::string look;
    std::string look_file;
    GtkCssProvider* window_css = nullptr;
    gulong first_draw = 0;  // the test hooks' report of the first frame

    // Main thread only: the page now in the view (a reload starts a new one), whether it has
    // said it is ready, and the events it has not received yet.
    std::uint64_t page = 0;
    bool ready = false;
    std::deque<std::pair<std::string, std::string>> queued_events;

    // The addresses (text/uri-list) that the drag now over the view carries, as the view received
    // them, and that drag (a reference is held, so a later drag cannot be taken for it).
    // `drop_waits`: the drag was dropped before its addresses arrived; they are asked for.
    GdkDragContext* drag = nullptr;
    std::optional<std::string> drag_uris;
    bool drop_waits = false;

    explicit Shell(const AppContext& c) : ctx(c) {}

    void start();
    void finish_start();
    void create_window();
    void apply_look(const std::string& theme);
    void second_instance(int argc, const char* cwd);
    void deliver_urls(const std::vector<std::string>& urls);
    void on_message(const std::string& text, bool local);
    void resolve(std::uint64_t page_id, double id, bool ok, const std::string& json_text);
    void push_event(std::string name, std::string payload);
    void call_page(const char* body, GVariant* args);
    void follow_drag(GdkDragContext* context);
    void end_drag();
};

// Runs `body` in the page with named arguments: nothing is spliced into script text.
void Shell::call_page(const char* body, GVariant* args) {
    if (!view) {
        g_variant_unref(g_variant_ref_sink(args));
        return;
    }
    webkit_web_view_call_async_javascript_function(
        view, body, -1, args, nullptr, nullptr, nullptr,
        +[](GObject* src, GAsyncResult* res, gpointer) {
            GError* err = nullptr;
            JSCValue* v = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(src), res, &err);
            // A page that is going away cannot take the answer; nothing else to do.
            if (err) g_error_free(err);
            if (v) g_object_unref(v);
        },
        nullptr);
}

void Shell::resolve(std::uint64_t page_id, double id, bool ok, const std::string& json_text) {
    if (page_id != page) return;  // asked by a page that is gone
    GVariantDict d;
    g_variant_dict_init(&d, nullptr);
    g_variant_dict_insert(&d, "id", "d", id);
    g_variant_dict_insert(&d, "ok", "i", ok ? 1 : 0);  // booleans cannot be passed as arguments
    g_variant_dict_insert(&d, "value", "s", text::to_valid_utf8(json_text).c_str());
    call_page("window.__tavioBridge?.resolve(id, ok === 1, JSON.parse(value));", g_variant_dict_end(&d));
}

void Shell::push_event(std::string name, std::string payload) {
    if (!ready) {
        if (queued_events.size() >= kMaxQueuedEvents) queued_events.pop_front();
        queued_events.emplace_back(std::move(name), std::move(payload));
        return;
    }
    GVariantDict d;
    g_variant_dict_init(&d, nullptr);
    g_variant_dict_insert(&d, "name", "s", text::to_valid_utf8(name).c_str());
    g_variant_dict_insert(&d, "payload", "s", text::to_valid_utf8(payload).c_str());
    call_page("window.__tavioBridge?.emit(name, JSON.parse(payload));", g_variant_dict_end(&d));
}

void Shell::on_message(const std::string& text, bool local) {
    auto [msg, too_deep] = read_page_message(text);
    if (!msg.is_object()) return;  // no id to answer to
    auto kind = msg.find("kind");
    if (kind == msg.end() || !kind->is_string()) return;

    if (*kind == "ready") {
        if (!local || ready) return;
        ready = true;
        if (hooks) TestHooks::say("ready");
        auto pending = std::move(queued_events);
        queued_events.clear();
        for (auto& [name, payload] : pending) push_event(std::move(name), std::move(payload));
        return;
    }
    if (*kind == "look") {
        auto theme = msg.find("theme");
        if (!local || theme == msg.end() || !theme->is_string()) return;
        const std::string t = theme->get<std::string>();
        if ((t != "light" && t != "dark") || t == look) return;
        apply_look(t);
        GError* err = nullptr;
        if (!g_file_set_contents(look_file.c_str(), t.c_str(), static_cast<gssize>(t.size()), &err)) {
            LOG_WARN("The window's colours could not be kept for the next launch: {}", err ? err->message : "?");
            if (err) g_error_free(err);
        }
        return;
    }
    if (*kind != "invoke") return;
    auto id_it = msg.find("id");
    if (id_it == msg.end() || !id_it->is_number()) return;
    double id = id_it->get<double>();

    auto reply = std::make_shared<Reply>([this, page_id = page, id](bool ok, std::string json_text) {
        main->post([this, page_id, id, ok, t = std::move(json_text)] { resolve(page_id, id, ok, t); });
    });
    if (too_deep) return reply->reject_text(too_deep_text());
    auto cmd = msg.find("cmd");
    if (cmd == msg.end() || !cmd->is_string()) return reply->reject_text("the command name must be a string");
    std::string name = cmd->get<std::string>();
    auto args_it = msg.find("args");
    nlohmann::json args = args_it == msg.end() || args_it->is_null() ? nlohmann::json::object() : *args_it;
    if (!args.is_object()) return reply->reject_text("the arguments must be a JSON object");

    if (auto refusal = gate(name, local)) return reply->reject_text(*refusal);
    Invocation inv{std::move(name), std::make_shared<const nlohmann::json>(std::move(args)), reply};
    // Run after this signal handler returns, in arrival order with everything else on the loop.
    main->post([this, inv = std::move(inv)] {
        run_command(inv.name, *inv.reply, [&] {
            if (is_addon_command(inv.name)) return handle_addon(*app, ctx, inv);
            if (!commands::registry().dispatch(*app, inv)) inv.reply->reject_text(unknown_command_text(inv.name));
        });
    });
}

void Shell::second_instance(int argc, const char* /*cwd*/) {
    LOG_INFO("Second instance intercepted ({} argv entries); focusing main window", argc);
    if (!window) return;
    gtk_window_deiconify(window);
    gtk_widget_show(GTK_WIDGET(window));
    gtk_window_present(window);
}

void Shell::deliver_urls(const std::vector<std::string>& urls) {
    if (urls.empty() || !app) return;
    if (!set_up) {
        early_urls.insert(early_urls.end(), urls.begin(), urls.end());
        return;
    }
    if (hooks)
        for (const auto& u : urls) TestHooks::say("url " + u);
    if (auto scheme = app->try_state<UrlScheme>()) scheme->open(urls);
}

// ---- files dropped on the window ----

// The view asks for a drag's data while it is over the page (the page hears dragenter and dragover
// and shows where a file may go); the addresses among that data are kept here for the drop.
void Shell::follow_drag(GdkDragContext* context) {
    if (drag == context) return;
    end_drag();
    drag = GDK_DRAG_CONTEXT(g_object_ref(context));
}

void Shell::end_drag() {
    if (drag) g_object_unref(drag);
    drag = nullptr;
    drag_uris.reset();
    drop_waits = false;
}

GdkAtom uri_list_target() { return gdk_atom_intern_static_string("text/uri-list"); }

void take_dropped(Shell* s, GdkDragContext* context, std::string uris, guint time) {
    gtk_drag_finish(context, TRUE, FALSE, time);
    s->end_drag();
    if (s->app) take_file_drop(*s->app, uris);
}

// Whether a drag comes from outside the page and carries addresses (files from a file manager,
// links). The page's own drags (reordering, a link moved within the page) stay the view's.
bool carries_addresses(GtkWidget* view, GdkDragContext* context) {
    return gtk_drag_get_source_widget(context) != view &&
           g_list_find(gdk_drag_context_list_targets(context), uri_list_target()) != nullptr;
}

// Such a drop is the window's: the view never opens a dropped file or address itself, and the page
// hears of the drop as the event window:file-dropped (a local file with its path). Other drops
// (text) stay the view's own. The view's own drop handler does not run, so the view ends the drag
// over the page (the page hears dragleave).
gboolean on_drag_drop(GtkWidget* widget, GdkDragContext* context, gint, gint, guint time, gpointer self) {
    auto* s = static_cast<Shell*>(self);
    if (!carries_addresses(widget, context)) return FALSE;
    s->follow_drag(context);
    if (s->drag_uris) {
        take_dropped(s, context, std::move(*s->drag_uris), time);
    } else {
        s->drop_waits = true;
        gtk_drag_get_data(widget, context, uri_list_target(), time);
    }
    return TRUE;
}

void on_drag_data_received(GtkWidget* widget, GdkDragContext* context, gint, gint, GtkSelectionData* data, guint,
                           guint time, gpointer self) {
    auto* s = static_cast<Shell*>(self);
    if (gtk_selection_data_get_target(data) != uri_list_target() || !carries_addresses(widget, context)) return;
    gint length = 0;
    const guchar* bytes = gtk_selection_data_get_data_with_length(data, &length);
    std::string uris = bytes && length > 0 ? std::string(reinterpret_cast<const char*>(bytes), static_cast<size_t>(length)) : "";
    s->follow_drag(context);
    if (s->drop_waits) {
        // Asked for by the drop above: the view never sees it.
        g_signal_stop_emission_by_name(widget, "drag-data-received");
        take_dropped(s, context, std::move(uris), time);
        return;
    }
    s->drag_uris = std::move(uris);
}

// ---- the command bridge's page side ----

constexpr const char* kBridgeWorld = "tavio-bridge";

// In the bridge's world: hands the page's messages to the handler.
// It also reports the page's theme (the "dark" class on the root element) whenever it changes, so
// the next launch opens in the same colours.
constexpr const char* kForwarder = R"JS((() => {
  const handler = window.webkit.messageHandlers.tavio;
  document.addEventListener('tavio:message', (e) => {
    if (e.target === document && typeof e.detail === 'string') handler.postMessage(e.detail);
  });
  let reported = null;
  const report = () => {
    const root = document.documentElement;
    if (!root) return;
    const theme = root.classList.contains('dark') ? 'dark' : 'light';
    if (theme === reported) return;
    reported = theme;
    handler.postMessage(JSON.stringify({ kind: 'look', theme }));
  };
  document.addEventListener('DOMContentLoaded', () => {
    report();
    new MutationObserver(report).observe(document.documentElement, { attributes: true, attributeFilter: ['class'] });
  });
})();)JS";

// In the page's world: the handler object the interface's transport looks for.
constexpr const char* kPageShim = R"JS((() => {
  const postMessage = (message) => {
    document.dispatchEvent(new CustomEvent('tavio:message', { detail: String(message) }));
  };
  const handlers = Object.freeze({ tavio: Object.freeze({ postMessage }) });
  Object.defineProperty(window, 'webkit', { value: Object.freeze({ messageHandlers: handlers }) });
})();)JS";

// ---- the page's origin: assets on the private scheme ----

// Every answer is a whole file: a memory stream over exactly the file's bytes, its length given
// as the stream's size, so nothing the view asks for can reach past the file. The request's
// headers (Range included) and body are never read.

void serve_asset(WebKitURISchemeRequest* request, gpointer) {
    std::string_view uri = webkit_uri_scheme_request_get_uri(request);
    std::optional<Asset> asset;
    if (is_app_origin(uri)) asset = find_asset(uri.substr(kAppOrigin.size()));
    if (!asset) {
        GError* err = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "not found");
        webkit_uri_scheme_request_finish_error(request, err);
        g_error_free(err);
        return;
    }
    auto* bytes = new std::string(std::move(asset->bytes));
    GBytes* gb = g_bytes_new_with_free_func(bytes->data(), bytes->size(),
                                            +[](gpointer p) { delete static_cast<std::string*>(p); }, bytes);
    GInputStream* stream = g_memory_input_stream_new_from_bytes(gb);
    WebKitURISchemeResponse* response =
        webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(gb)));
    webkit_uri_scheme_response_set_status(response, 200, "OK");
    webkit_uri_scheme_response_set_content_type(response, asset->content_type.c_str());
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    soup_message_headers_append(headers, "Content-Type", asset->content_type.c_str());
    soup_message_headers_append(headers, "Content-Security-Policy", std::string(kContentSecurityPolicy).c_str());
    soup_message_headers_append(headers, "X-Content-Type-Options", "nosniff");
    soup_message_headers_append(headers, "Referrer-Policy", "no-referrer");
    soup_message_headers_append(headers, "Access-Control-Allow-Origin", std::string(kAppOrigin).c_str());
    webkit_uri_scheme_response_set_http_headers(response, headers);  // takes the headers
    webkit_uri_scheme_request_finish_with_response(request, response);
    g_object_unref(response);
    g_object_unref(stream);
    g_bytes_unref(gb);
}

// Only the application's own pages load in the window. A link the user follows to an address the
// link opener allows opens in the system's handler instead; everything else is refused.
gboolean decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer) {
    if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
    auto* nav = webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(nav));
    std::string_view u = uri ? uri : "";
    if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && is_app_origin(u)) {
        webkit_policy_decision_use(decision);
        return TRUE;
    }
    webkit_policy_decision_ignore(decision);
    if (webkit_navigation_action_is_user_gesture(nav) && !is_app_origin(u) && !opener_refusal(u)) {
        if (auto err = services::browser::open_url(std::string(u))) LOG_WARN("{}", *err);
    } else if (!is_app_origin(u)) {
        LOG_WARN("Refused to load {} in the window", UrlScheme::redacted(u));
    }
    return TRUE;
}

void Shell::apply_look(const std::string& theme) {
    look = theme;
    const GdkRGBA& colour = theme == "dark" ? kDarkBackground : kLightBackground;
    if (view) webkit_web_view_set_background_color(view, &colour);
    if (window_css) {
        gchar* rgba = gdk_rgba_to_string(&colour);
        std::string css = std::string("window { background-color: ") + rgba + "; }";
        g_free(rgba);
        gtk_css_provider_load_from_data(window_css, css.c_str(), -1, nullptr);
    }
}

// The look kept by the last launch; without one, the desktop's preference for dark windows.
std::string stored_look(const std::string& file) {
    gchar* text = nullptr;
    gsize size = 0;
    if (g_file_get_contents(file.c_str(), &text, &size, nullptr)) {
        std::string t(text, size);
        g_free(text);
        if (t == "dark" || t == "light") return t;
    }
    gboolean prefer_dark = FALSE;
    if (GtkSettings* settings = gtk_settings_get_default())
        g_object_get(settings, "gtk-application-prefer-dark-theme", &prefer_dark, nullptr);
    return prefer_dark ? "dark" : "light";
}

void Shell::create_window() {
    auto* win = GTK_WINDOW(gtk_application_window_new(gapp));
    window = win;
    const WindowConfig& wc = ctx.config.window;
    gtk_window_set_title(win, wc.title.c_str());
    gtk_window_set_default_size(win, static_cast<int>(wc.width), static_cast<int>(wc.height));
    GdkGeometry geometry{};
    geometry.min_width = static_cast<int>(wc.min_width);
    geometry.min_height = static_cast<int>(wc.min_height);
    gtk_window_set_geometry_hints(win, nullptr, &geometry, GDK_HINT_MIN_SIZE);
    gtk_window_set_resizable(win, wc.resizable);
    const WindowIcon& icon = ctx.default_window_icon;
    // The pixels stay where they are in the executable; the pixbuf only points at them.
    GdkPixbuf* pixbuf = gdk_pixbuf_new_from_data(icon.rgba.data(), GDK_COLORSPACE_RGB, TRUE, 8, icon.width, icon.height,
                                                 icon.width * 4, nullptr, nullptr);
    gtk_window_set_icon(win, pixbuf);
    g_object_unref(pixbuf);
    g_signal_connect(win, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer self) {
                         auto* s = static_cast<Shell*>(self);
                         s->window = nullptr;
                         s->view = nullptr;
                     }),
                     this);

    // The web view's own storage (the interface's preferences) sits beside the data root, not in
    // it: the data root is created and filled by the setup steps alone.
    std::string data_dir = std::string(g_get_user_data_dir()) + "/" + ctx.config.identifier + ".webview";
    std::string cache_dir = std::string(g_get_user_cache_dir()) + "/" + ctx.config.identifier;
    // Both hold what the pages stored and fetched: private (0700) from the start. WebKit would
    // create them with the default mode; a failure here is left to WebKit to report.
    for (const std::string& dir : {data_dir, cache_dir}) {
        if (auto ec = paths::create_private_dirs(dir))
            LOG_WARN("Failed to create the web view's folder {}: {}", dir, ec.message());
    }
    look_file = data_dir + "/look";
    window_css = gtk_css_provider_new();
    gtk_style_context_add_provider(gtk_widget_get_style_context(GTK_WIDGET(win)), GTK_STYLE_PROVIDER(window_css),
                                   GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    WebKitWebsiteDataManager* data = webkit_website_data_manager_new("base-data-directory", data_dir.c_str(),
                                                                     "base-cache-directory", cache_dir.c_str(), nullptr);
    WebKitWebContext* web = webkit_web_context_new_with_website_data_manager(data);
    g_object_unref(data);
    webkit_web_context_set_cache_model(web, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
    webkit_web_context_register_uri_scheme(web, std::string(kAppScheme).c_str(), serve_asset, this, nullptr);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(web);
    webkit_security_manager_register_uri_scheme_as_secure(security, std::string(kAppScheme).c_str());
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, std::string(kAppScheme).c_str());

    WebKitUserContentManager* content = webkit_user_content_manager_new();
    g_signal_connect(content, "script-message-received::tavio",
                     G_CALLBACK(+[](WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer self) {
                         auto* s = static_cast<Shell*>(self);
                         G_GNUC_BEGIN_IGNORE_DEPRECATIONS
                         JSCValue* value = webkit_javascript_result_get_js_value(result);
                         G_GNUC_END_IGNORE_DEPRECATIONS
                         if (!s->view || !jsc_value_is_string(value)) return;
                         // Only the forwarder reaches the handler, and it runs in the top frame of
                         // the application's pages alone; the address is checked once more here.
                         const char* uri = webkit_web_view_get_uri(s->view);
                         bool local = uri && is_app_origin(uri);
                         char* text = jsc_value_to_string(value);
                         log::run_catching(kTavioLogTarget, "A message of the page", [&] {
                             std::string t = text ? text : "";
                             g_free(std::exchange(text, nullptr));
                             s->on_message(t, local);
                         });
                         g_free(text);
                     }),
                     this);
    // The handler lives in a script world of its own, out of reach of page scripts. A forwarder in
    // that world, injected into the top frame of the application's pages only, passes the page's
    // messages on; frames and pages of any other origin have no way to it.
    webkit_user_content_manager_register_script_message_handler_in_world(content, "tavio", kBridgeWorld);
    const char* const own_pages[] = {"tavio-app://localhost/*", nullptr};
    WebKitUserScript* forwarder =
        webkit_user_script_new_for_world(kForwarder, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                         WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, kBridgeWorld, own_pages, nullptr);
    WebKitUserScript* shim = webkit_user_script_new(kPageShim, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                    WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, own_pages, nullptr);
    webkit_user_content_manager_add_script(content, forwarder);
    webkit_user_content_manager_add_script(content, shim);
    webkit_user_script_unref(forwarder);
    webkit_user_script_unref(shim);

    view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", web, "user-content-manager", content,
                                        nullptr));
    g_object_unref(web);
    g_object_unref(content);
    WebKitSettings* settings = webkit_web_view_get_settings(view);
    webkit_settings_set_enable_developer_extras(settings, ctx.config.window.devtools);
    webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);

    // Until the page paints, the window and the view show the page's own background.
    apply_look(stored_look(look_file));

    g_signal_connect(view, "decide-policy", G_CALLBACK(decide_policy), this);
    // Before the view's own handlers: the window takes drops of files (see on_drag_drop).
    g_signal_connect(view, "drag-data-received", G_CALLBACK(on_drag_data_received), this);
    g_signal_connect(view, "drag-drop", G_CALLBACK(on_drag_drop), this);
    g_signal_connect(view, "load-changed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer self) {
                         if (event != WEBKIT_LOAD_STARTED) return;
                         auto* s = static_cast<Shell*>(self);
                         ++s->page;
                         s->ready = false;
                     }),
                     this);
    g_signal_connect(view, "web-process-terminated",
                     G_CALLBACK(+[](WebKitWebView* v, WebKitWebProcessTerminationReason reason, gpointer) {
                         LOG_ERROR("The page's process ended ({}); reloading the interface", static_cast<int>(reason));
                         webkit_web_view_reload(v);
                     }),
                     nullptr);

    gtk_container_add(GTK_CONTAINER(win), GTK_WIDGET(view));
    if (TestHooks::enabled())
        first_draw = g_signal_connect_after(win, "draw", G_CALLBACK(+[](GtkWidget* w, cairo_t*, gpointer self) -> gboolean {
                                   g_signal_handler_disconnect(w, static_cast<Shell*>(self)->first_draw);
                                   TestHooks::say("drawn");
                                   return FALSE;
                               }),
                               this);
    gtk_widget_show_all(GTK_WIDGET(win));
    if (TestHooks::enabled())
        hooks = std::make_unique<TestHooks>(
            win, view, [this](std::string name, std::string payload) { app->emit_text(name, std::move(payload)); },
            [this](std::string uri_list) { take_file_drop(*app, uri_list); });
    // The bare origin, so the router's first path is "/". The page's process starts while set-up
    // runs; its commands wait in the main queue until set-up is done.
    webkit_web_view_load_uri(view, (std::string(kAppOrigin) + "/").c_str());
    // Set-up runs once nothing more urgent is pending: the window's mapping and first frame (drawn
    // at a higher priority) and the page process's messages go first, so the window is on screen
    // at once.
    g_idle_add_full(G_PRIORITY_DEFAULT_IDLE, +[](gpointer s) -> gboolean {
        static_cast<Shell*>(s)->finish_start();
        return G_SOURCE_REMOVE;
    }, this, nullptr);
}

void Shell::finish_start() {
    if (set_up) return;
    set_up = true;
    setup(*app);
    main->open();
    auto urls = std::move(early_urls);
    early_urls.clear();
    deliver_urls(urls);
}

void Shell::start() {
    dialogs = std::make_shared<GtkDialogs>([this] { return window; });
    App::Hooks app_hooks{
        [this](std::string_view event, std::string payload) {
            main->post([this, e = std::string(event), p = std::move(payload)]() mutable {
                push_event(std::move(e), std::move(p));
            });
        },
        [q = main](std::function<void()> task) { q->post(std::move(task)); },
        dialogs,
    };
    app = std::make_unique<App>(std::move(app_hooks));
    create_window();
}

std::vector<std::string> scheme_urls(int argc, char** argv, std::string_view scheme) {
    std::vector<std::string> urls;
    for (int i = 1; i < argc; ++i) {
        std::string_view a = argv[i];
        if (a.size() > scheme.size() && a.starts_with(scheme) && a[scheme.size()] == ':') urls.emplace_back(a);
    }
    return urls;
}

int on_command_line(GApplication* gapp, GApplicationCommandLine* cl, gpointer self) {
    auto* s = static_cast<Shell*>(self);
    if (!g_application_command_line_get_is_remote(cl)) {
        // This process's own launch: its URLs reach setup through run()'s launch options.
        if (!s->started) {
            s->started = true;
            s->start();
        }
        return 0;
    }
    int argc = 0;
    char** argv = g_application_command_line_get_arguments(cl, &argc);
    s->second_instance(argc, g_application_command_line_get_cwd(cl));
    // Addresses of our scheme travel on as an "open" request, like those sent by the desktop.
    auto urls = scheme_urls(argc, argv, s->ctx.config.url_scheme);
    g_strfreev(argv);
    if (!urls.empty()) {
        std::vector<GFile*> files;
        for (const auto& u : urls) files.push_back(g_file_new_for_uri(u.c_str()));
        g_application_open(gapp, files.data(), static_cast<int>(files.size()), "");
        for (GFile* f : files) g_object_unref(f);
    }
    return 0;
}

void on_open(GApplication*, GFile** files, int n, const char*, gpointer self) {
    auto* s = static_cast<Shell*>(self);
    std::vector<std::string> urls;
    std::string prefix = s->ctx.config.url_scheme + ":";
    for (int i = 0; i < n; ++i) {
        char* uri = g_file_get_uri(files[i]);
        if (uri && std::string_view(uri).starts_with(prefix)) urls.emplace_back(uri);
        g_free(uri);
    }
    s->deliver_urls(urls);
}

}  // namespace

bool display_available() { return gtk_init_check(nullptr, nullptr); }

int run(const AppContext& ctx, int argc, char** argv, const std::function<void(App&)>& setup) {
    auto* s = new Shell(ctx);  // reachable from callbacks until the process ends
    s->setup = setup;
    s->gapp = gtk_application_new(ctx.config.identifier.c_str(),
                                  static_cast<GApplicationFlags>(G_APPLICATION_HANDLES_COMMAND_LINE |
                                                                 G_APPLICATION_HANDLES_OPEN));
    g_signal_connect(s->gapp, "command-line", G_CALLBACK(on_command_line), s);
    g_signal_connect(s->gapp, "open", G_CALLBACK(on_open), s);
    g_signal_connect(s->gapp, "activate", G_CALLBACK(+[](GApplication*, gpointer self) {
                         auto* sh = static_cast<Shell*>(self);
                         if (sh->window) gtk_window_present(sh->window);
                     }),
                     s);
    auto quit = +[](gpointer gapp) -> gboolean {
        g_application_quit(G_APPLICATION(gapp));
        return G_SOURCE_CONTINUE;
    };
    g_unix_signal_add(SIGTERM, quit, s->gapp);
    g_unix_signal_add(SIGINT, quit, s->gapp);

    int status = g_application_run(G_APPLICATION(s->gapp), argc, argv);

    // Workers waiting on a dialog would never be answered now.
    if (s->dialogs) s->dialogs->shutdown();
    s->app.reset();
    return status;
}

}  // namespace tavio::shell::gtk

// The module's one export: the window's entry points, found by the binary at run time.
extern "C" __attribute__((visibility("default"))) const tavio::shell::WindowEntry* tavio_window_entry() {
    static const tavio::shell::WindowEntry entry{&tavio::shell::gtk::display_available, &tavio::shell::gtk::run};
    return &entry;
}
