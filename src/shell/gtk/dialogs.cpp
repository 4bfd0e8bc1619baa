/*
 * Shows GTK file choosers on the main thread and hands their answers to the worker threads that
 * asked. ask() registers a promise in `waiting_`, sends a Request to the main loop and blocks;
 * show() opens the chooser, whose response handler fulfils the promise. `mu_` guards `waiting_`
 * and `closed_`, and whoever removes a promise from the list is the one who answers it. shutdown()
 * answers whatever still waits once the loop has ended. The start-up error dialog takes no part in
 * this and runs its own nested loop.
 */
#include "shell/gtk/dialogs.hpp"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "shell/gtk/test_hooks.hpp"

namespace tavio::shell::gtk {

void GtkDialogs::show_startup_error(const std::string& text) {
    if (GtkWindow* window = parent_()) gtk_widget_destroy(GTK_WIDGET(window));
    constexpr const char* kTitle = "Tavio could not start";
    // The title and the text go in through "%s", so a percent sign in an error message is not read
    // as a format.
    GtkWidget* d = gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL, GTK_MESSAGE_ERROR, GTK_BUTTONS_CLOSE, "%s", kTitle);
    gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(d), "%s", text.c_str());
    gtk_window_set_title(GTK_WINDOW(d), "Tavio");
    // "map" fires while gtk_dialog_run() is still showing the dialog. The idle callback delays the
    // closing response until its loop is running; sent directly, it would come before anyone
    // listens.
    if (TestHooks::enabled()) {
        g_signal_connect(d, "map", G_CALLBACK(+[](GtkWidget* w, gpointer) {
                             g_idle_add(+[](gpointer dialog) -> gboolean {
                                 gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_CLOSE);
                                 return G_SOURCE_REMOVE;
                             },
                                        w);
                         }),
                         nullptr);
        TestHooks::say("fatal-dialog " + nlohmann::json{{"title", kTitle}, {"text", text}}.dump());
    }
    gtk_dialog_run(GTK_DIALOG(d));
    gtk_widget_destroy(d);
}

using Answer = std::optional<std::filesystem::path>;
using Promise = std::promise<Answer>;

// One question on its way from ask() to the main thread. ask() allocates it and the response
// handler deletes it. It holds copies of the texts and filters because shutdown() can let ask()
// return, ending the caller's arguments, while the request is still in use.
struct GtkDialogs::Request {
    // Must outlive every open dialog: the response handler locks the owner's mutex even after
    // shutdown().
    GtkDialogs* owner;
    std::shared_ptr<Promise> promise;  // null when answered synchronously
    GtkFileChooserAction action;
    std::string title;
    std::string suggested_name;
    std::vector<DialogFilter> filters;
    Answer answer;
};

namespace {

// GTK 3 patterns are case-sensitive: "png" becomes "*.[pP][nN][gG]".
std::string pattern_for(const std::string& ext) {
    std::string p = "*.";
    for (char c : ext) {
        char lo = static_cast<char>(g_ascii_tolower(c)), up = static_cast<char>(g_ascii_toupper(c));
        // Only ASCII letters have two cases; a digit stays as it is, so "mp4" becomes
        // "*.[mM][pP]4". Wildcard characters are bracketed to match only themselves.
        if (lo != up) p += std::string("[") + lo + up + "]";
        else if (c == '*' || c == '?' || c == '[' || c == ']') p += std::string("[") + c + "]";
        else p += c;
    }
    return p;
}

// The caller owns the returned reference and must release it with g_object_unref().
GtkFileChooserNative* make_dialog(GtkWindow* parent, GtkFileChooserAction action,
                                  const std::string& title, const std::string& suggested_name,
                                  const std::vector<DialogFilter>& filters) {
    bool save = action == GTK_FILE_CHOOSER_ACTION_SAVE;
    const char* shown_title = !title.empty() ? title.c_str() : save ? "Save File" : "Open File";
    GtkFileChooserNative* d =
        gtk_file_chooser_native_new(shown_title, parent, action, save ? "_Save" : "_Open", "_Cancel");
    auto* chooser = GTK_FILE_CHOOSER(d);
    gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(d), TRUE);
    if (save) {
        gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
        if (!suggested_name.empty()) gtk_file_chooser_set_current_name(chooser, suggested_name.c_str());
    }
    for (const auto& f : filters) {
        GtkFileFilter* filter = gtk_file_filter_new();
        gtk_file_filter_set_name(filter, f.name.c_str());
        for (const auto& ext : f.extensions) gtk_file_filter_add_pattern(filter, pattern_for(ext).c_str());
        gtk_file_chooser_add_filter(chooser, filter);  // takes the floating reference
    }
    return d;
}

Answer chosen(GtkFileChooserNative* d, int response) {
    if (response != GTK_RESPONSE_ACCEPT) return std::nullopt;
    char* name = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(d));
    // An accepted choice without a local path has no file name and counts as a cancel.
    if (!name) return std::nullopt;
    std::filesystem::path p(name);
    g_free(name);
    return p;
}

}  // namespace

// Main thread only. Returns as soon as the dialog is shown; the answer arrives later through the
// response handler.
void GtkDialogs::show(Request* r) {
    GtkFileChooserNative* d =
        make_dialog(r->owner->parent_ ? r->owner->parent_() : nullptr, r->action, r->title,
                    r->suggested_name, r->filters);
    g_signal_connect(d, "response", G_CALLBACK(+[](GtkNativeDialog* dialog, int response, gpointer data) {
                         auto* req = static_cast<Request*>(data);
                         Answer a = chosen(GTK_FILE_CHOOSER_NATIVE(dialog), response);
                         {
                             // The same lock as in shutdown(), so only one side finds the promise
                             // in the list. Setting its value twice would throw.
                             std::lock_guard lock(req->owner->mu_);
                             auto& w = req->owner->waiting_;
                             auto it = std::find(w.begin(), w.end(), req->promise);
                             // Absent: shutdown() has answered already.
                             if (it != w.end()) {
                                 w.erase(it);
                                 req->promise->set_value(std::move(a));
                             }
                         }
                         // Done whether or not the promise was still waiting, since nobody else
                         // frees the request or the dialog.
                         delete req;
                         g_object_unref(dialog);
                     }),
                     r);
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(d));
}

Answer GtkDialogs::ask(GtkFileChooserAction action, const std::string& title, const std::string& suggested_name,
                       const std::vector<DialogFilter>& filters) {
    // Waiting on the future here would block the very loop that has to deliver the answer.
    if (g_main_context_is_owner(g_main_context_default())) {
        // Called on the main thread (not the intended use): run the dialog in a nested loop.
        GtkFileChooserNative* d = make_dialog(parent_ ? parent_() : nullptr, action, title, suggested_name, filters);
        int response = gtk_native_dialog_run(GTK_NATIVE_DIALOG(d));
        Answer a = chosen(d, response);
        g_object_unref(d);
        return a;
    }
    auto promise = std::make_shared<Promise>();
    auto future = promise->get_future();
    {
        std::lock_guard lock(mu_);
        // Checked under the same lock that adds the promise: either shutdown() finds it in the
        // list or this call sees `closed_`. With a gap between the two, the wait below might never
        // end.
        if (closed_) return std::nullopt;
        waiting_.push_back(promise);
    }
    auto* r = new Request{this, promise, action, title, suggested_name, filters, std::nullopt};
    g_main_context_invoke(
        nullptr,
        +[](gpointer data) -> gboolean {
            show(static_cast<Request*>(data));
            return G_SOURCE_REMOVE;
        },
        r);
    // Blocks until the user responds or shutdown() answers.
    return future.get();
}

Answer GtkDialogs::pick_file(const std::string& title, const std::vector<DialogFilter>& filters) {
    return ask(GTK_FILE_CHOOSER_ACTION_OPEN, title, {}, filters);
}

Answer GtkDialogs::save_file(const std::string& title, const std::string& suggested_name,
                             const std::vector<DialogFilter>& filters) {
    return ask(GTK_FILE_CHOOSER_ACTION_SAVE, title, suggested_name, filters);
}

// Call it once the main loop has ended. Emptying the list also tells a late response handler that
// its promise has been answered.
void GtkDialogs::shutdown() {
    std::lock_guard lock(mu_);
    closed_ = true;
    for (auto& p : waiting_) p->set_value(std::nullopt);
    waiting_.clear();
}

}  // namespace tavio::shell::gtk
