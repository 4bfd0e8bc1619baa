// Native open and save dialogs (GtkFileChooserNative: the desktop portal where there is one).
#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <future>
#include <list>
#include <mutex>

#include "shell/dialogs.hpp"

namespace tavio::shell::gtk {

class GtkDialogs final : public Dialogs {
public:
    // `parent` is asked on the main thread for the window the dialog belongs to (may be null).
    explicit GtkDialogs(std::function<GtkWindow*()> parent) : parent_(std::move(parent)) {}

    std::optional<std::filesystem::path> pick_file(const std::string& title,
                                                   const std::vector<DialogFilter>& filters) override;
    std::optional<std::filesystem::path> save_file(const std::string& title, const std::string& suggested_name,
                                                   const std::vector<DialogFilter>& filters) override;

    // Closes the window (so no page can reach a command meanwhile) and shows `text` in a modal
    // error message dialog until the user closes it. With test hooks the dialog is announced
    // ("test-hook: fatal-dialog <json>") and closed at once.
    void show_startup_error(const std::string& text) override;

    // The event loop has ended: every waiting and later dialog answers "cancelled".
    void shutdown();

private:
    struct Request;
    std::optional<std::filesystem::path> ask(GtkFileChooserAction action, const std::string& title,
                                             const std::string& suggested_name, const std::vector<DialogFilter>& filters);
    static void show(Request* r);

    std::function<GtkWindow*()> parent_;
    std::mutex mu_;
    bool closed_ = false;
    std::list<std::shared_ptr<std::promise<std::optional<std::filesystem::path>>>> waiting_;
};

}  // namespace tavio::shell::gtk
