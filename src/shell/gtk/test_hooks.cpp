/*
 * Lets a test drive a GTK window with a web view through standard input and read the outcome on
 * standard output. A watch on the main loop takes one line at a time, strips its ending and hands
 * it to a dispatcher that picks the action by the first word. Scripts, snapshots and file dialogs
 * finish in later callbacks, so their answers can arrive after those of commands sent later; the
 * other commands answer before the next line is read. Answers share one writer, which adds the
 * prefix and flushes.
 */
#include "shell/gtk/test_hooks.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <nlohmann/json.hpp>

namespace tavio::shell::gtk {
namespace {

// The view's own background, drawn until the page paints, as "#rrggbb".
std::string background_hex(WebKitWebView* view) {
    // Channels run from 0 to 1 and are rounded to the nearest byte: 0.5 gives 127.5 + 0.5 = 128,
    // printed as 80. Alpha is left out. The mask holds each value to two hex digits, so "#", six
    // digits and the closing NUL exactly fill the eight bytes.
    GdkRGBA c{};
    webkit_web_view_get_background_color(view, &c);
    auto byte = [](double v) { return static_cast<unsigned>(v * 255.0 + 0.5) & 0xffu; };
    char out[8];
    std::snprintf(out, sizeof out, "#%02x%02x%02x", byte(c.red), byte(c.green), byte(c.blue));
    return out;
}

}  // namespace

bool TestHooks::enabled() {
    const char* v = std::getenv("TAVIO_TEST_HOOKS");
    // Only the exact value "1" switches the hooks on; "true" or an empty value does not. The null
    // test comes first because a string_view cannot be built from a null pointer.
    return v && std::string_view(v) == "1";
}

void TestHooks::say(std::string_view line) {
    // The flush matters because standard output is normally fully buffered when it is a pipe: a
    // test waiting for its answer would otherwise wait on text still held in this process.
    std::string out = "test-hook: " + std::string(line) + "\n";
    std::fwrite(out.data(), 1, out.size(), stdout);
    std::fflush(stdout);
}

TestHooks::TestHooks(GtkWindow* window, WebKitWebView* view, Emit emit, Drop drop)
    : window_(window), view_(view), emit_(std::move(emit)), drop_(std::move(drop)) {
    GIOChannel* ch = g_io_channel_unix_new(0);
    // The watch keeps `this` as a bare pointer, so the object must outlive the watch and stay at
    // the same address. The watch holds its own reference to the channel, which is why the
    // constructor can give up its own at once.
    g_io_add_watch(ch, static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR), &TestHooks::on_input, this);
    g_io_channel_unref(ch);
}

gboolean TestHooks::on_input(GIOChannel* ch, GIOCondition cond, gpointer self) {
    // Input is tested before hang-up because both flags can be set together: lines still waiting
    // after the writer has closed are read first, and the watch then ends at end of file.
    if (cond & G_IO_IN) {
        gchar* line = nullptr;
        gsize len = 0;
        GIOStatus st = g_io_channel_read_line(ch, &line, &len, nullptr, nullptr);
        if (st == G_IO_STATUS_NORMAL && line) {
            // This view points into `line`, which is freed below, so a command has to copy
            // whatever a later callback needs.
            std::string_view l(line, len);
            while (!l.empty() && (l.back() == '\n' || l.back() == '\r')) l.remove_suffix(1);
            static_cast<TestHooks*>(self)->command(l);
        }
        g_free(line);
        if (st == G_IO_STATUS_EOF || st == G_IO_STATUS_ERROR) return G_SOURCE_REMOVE;
        return G_SOURCE_CONTINUE;
    }
    return G_SOURCE_REMOVE;  // the test closed its end
}

void TestHooks::command(std::string_view line) {
    if (line.starts_with("eval ")) {
        std::string body(line.substr(5));
        // The callback runs once the script has settled. It captures nothing, so that it converts
        // to a plain C function pointer, and can still answer because `say` is static.
        webkit_web_view_call_async_javascript_function(
            view_, body.c_str(), -1, nullptr, nullptr, nullptr, nullptr,
            +[](GObject* src, GAsyncResult* res, gpointer) {
                GError* err = nullptr;
                JSCValue* v = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(src), res, &err);
                if (!v) {
                    say(std::string("error ") + (err ? err->message : "unknown"));
                    if (err) g_error_free(err);
                    return;
                }
                // `undefined` has no JSON form, so a body that returns nothing is answered with
                // "null".
                char* json = jsc_value_is_undefined(v) ? nullptr : jsc_value_to_json(v, 0);
                say(std::string("result ") + (json ? json : "null"));
                g_free(json);
                g_object_unref(v);
            },
            nullptr);
    } else if (line.starts_with("snapshot ")) {
        // The snapshot is finished after `line` is gone, so the path travels as a heap copy that
        // the callback frees on success and failure alike.
        auto* path = g_strdup(std::string(line.substr(9)).c_str());
        webkit_web_view_get_snapshot(
            view_, WEBKIT_SNAPSHOT_REGION_VISIBLE, WEBKIT_SNAPSHOT_OPTIONS_NONE, nullptr,
            +[](GObject* src, GAsyncResult* res, gpointer data) {
                auto* p = static_cast<char*>(data);
                GError* err = nullptr;
                cairo_surface_t* s = webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(src), res, &err);
                if (!s) {
                    say(std::string("error ") + (err ? err->message : "no snapshot"));
                    if (err) g_error_free(err);
                } else if (cairo_surface_write_to_png(s, p) != CAIRO_STATUS_SUCCESS) {
                    say("error the snapshot could not be written");
                    cairo_surface_destroy(s);
                } else {
                    say("snapshot " + std::to_string(cairo_image_surface_get_width(s)) + "x" +
                        std::to_string(cairo_image_surface_get_height(s)));
                    cairo_surface_destroy(s);
                }
                g_free(p);
            },
            path);
    } else if (line == "window") {
        int w = 0, h = 0;
        gtk_window_get_size(window_, &w, &h);
        // A window without a title yields a null pointer, which cannot become a JSON string; it is
        // reported as "".
        nlohmann::json j = {{"title", gtk_window_get_title(window_) ? gtk_window_get_title(window_) : ""},
                            {"width", w},
                            {"height", h},
                            {"icon", gtk_window_get_icon(window_) != nullptr},
                            {"visible", gtk_widget_get_visible(GTK_WIDGET(window_)) != 0},
                            {"background", background_hex(view_)}};
        say("window " + j.dump());
    } else if (line.starts_with("resize ")) {
        // "resize W H": the window's size as a user would drag it (the page lays itself out anew).
        int w = 0, h = 0;
        // Both numbers must parse and be positive: "resize 800" converts only one and "resize 0
        // 600" fails the range test, and either leaves the window as it is.
        if (std::sscanf(std::string(line.substr(7)).c_str(), "%d %d", &w, &h) == 2 && w > 0 && h > 0) {
            gtk_window_resize(window_, w, h);
            say("resized");
        } else {
            say("error resize needs a width and a height");
        }
    } else if (line.starts_with("dialog ")) {
        answer_dialog(std::string(line.substr(7)));
    } else if (line.starts_with("emit ")) {
        auto rest = line.substr(5);
        // Only the first space separates, so a payload may hold spaces; it is handed on as text
        // without being parsed here.
        auto space = rest.find(' ');
        if (space == std::string_view::npos) return say("error emit needs a name and a payload");
        emit_(std::string(rest.substr(0, space)), std::string(rest.substr(space + 1)));
        say("emitted");
    } else if (line == "drop" || line.starts_with("drop ")) {
        // The addresses, space-separated here (an address holds no space), as a CRLF-ended list.
        std::string list;
        // "drop a  b" becomes "a\r\nb\r\n": runs of spaces make no empty entries. A bare "drop"
        // still calls the handler, with an empty list.
        std::string_view rest = line.substr(4);
        while (!rest.empty()) {
            const size_t start = rest.find_first_not_of(' ');
            if (start == std::string_view::npos) break;
            rest.remove_prefix(start);
            const size_t end = std::min(rest.find(' '), rest.size());
            list += std::string(rest.substr(0, end)) + "\r\n";
            rest.remove_prefix(end);
        }
        drop_(std::move(list));
        say("dropped");
    } else {
        say("error unknown command");
    }
}

void TestHooks::answer_dialog(const std::string& path) {
    GtkWidget* dialog = nullptr;
    GList* all = gtk_window_list_toplevels();
    // With several visible file dialogs the last one in the list is taken. Freeing the list
    // afterwards releases only its nodes, not the windows.
    for (GList* l = all; l; l = l->next)
        if (GTK_IS_FILE_CHOOSER_DIALOG(l->data) && gtk_widget_get_visible(GTK_WIDGET(l->data))) dialog = GTK_WIDGET(l->data);
    g_list_free(all);
    if (!dialog) return say("dialog none");

    nlohmann::json filters = nlohmann::json::array();
    GSList* list = gtk_file_chooser_list_filters(GTK_FILE_CHOOSER(dialog));
    for (GSList* f = list; f; f = f->next) filters.push_back(gtk_file_filter_get_name(GTK_FILE_FILTER(f->data)));
    g_slist_free(list);
    // Title and filters are read now because the dialog may be gone once its response has been
    // handled.
    nlohmann::json info = {{"title", gtk_window_get_title(GTK_WINDOW(dialog))}, {"filters", filters}};

    // The chooser loads the folder asynchronously: accept once the selection has taken.
    gtk_file_chooser_set_filename(GTK_FILE_CHOOSER(dialog), path.c_str());
    // State of the polling timer below, which owns it and deletes it on its last tick.
    struct Pending {
        GtkWidget* dialog;
        std::string path;
        std::string info;
        int tries = 0;
    };
    g_timeout_add(
        100,
        +[](gpointer data) -> gboolean {
            auto* p = static_cast<Pending*>(data);
            char* chosen = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(p->dialog));
            bool ready = chosen && p->path == chosen;
            g_free(chosen);
            // The 50th tick gives up, about 5 seconds at 100 ms each. The comparison is exact, so
            // the path must be spelled as the chooser reports it.
            if (!ready && ++p->tries < 50) return G_SOURCE_CONTINUE;
            if (ready) gtk_dialog_response(GTK_DIALOG(p->dialog), GTK_RESPONSE_ACCEPT);
            say(ready ? "dialog " + p->info : "error the dialog did not take the file");
            delete p;
            return G_SOURCE_REMOVE;
        },
        new Pending{dialog, path, info.dump()});
}

}  // namespace tavio::shell::gtk
