// Test-only control of the window, enabled by TAVIO_TEST_HOOKS=1 and off in normal use.
//
// The process then reports on standard output, one line each: "test-hook: drawn" when the window
// is first drawn, "test-hook: ready" when a page signals readiness, "test-hook: url <url>" for
// every URL handed over by a later launch, and the
// answers to the lines it reads on standard input:
//   eval <body>       runs <body> as an async function in the page  -> "test-hook: result <json>"
//                                                                       or "test-hook: error <text>"
//   snapshot <path>   writes the visible page as PNG                 -> "test-hook: snapshot <w>x<h>"
//   window            the window's title, size and background colour -> "test-hook: window <json>"
//   resize <w> <h>    resizes the window as a user would             -> "test-hook: resized"
//   emit <name> <json>  emits a backend event, as a command would     -> "test-hook: emitted"
//   dialog <path>     picks <path> in the open file dialog and accepts  -> "test-hook: dialog <json>"
//                     (its title and filter names), or "test-hook: dialog none" when none is open
//   drop [<uri> ...]  drops a text/uri-list of these addresses on the window, as a file manager
//                     would (what the window does with a real drop)  -> "test-hook: dropped"
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <functional>
#include <string>
#include <string_view>

namespace tavio::shell::gtk {

class TestHooks {
public:
    static bool enabled();
    static void say(std::string_view line);

    using Emit = std::function<void(std::string name, std::string payload_json)>;
    using Drop = std::function<void(std::string uri_list)>;
    TestHooks(GtkWindow* window, WebKitWebView* view, Emit emit, Drop drop);

private:
    static gboolean on_input(GIOChannel* ch, GIOCondition cond, gpointer self);
    void command(std::string_view line);
    void answer_dialog(const std::string& path);

    GtkWindow* window_;
    WebKitWebView* view_;
    Emit emit_;
    Drop drop_;
};

}  // namespace tavio::shell::gtk
