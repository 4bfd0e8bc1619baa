// Native open/save dialogs as the backend and the interface use them.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "base/error.hpp"

namespace tavio::shell {

// What a command answers when it needs a file chosen and no dialog can open.
inline constexpr const char* kNoDialogMessage = "File choosing is available in the desktop window.";
// An `unavailable` error with its own message (the bare one means the AI service is unreachable).
inline AppError no_dialog_error() {
    AppError e = AppError::unavailable();
    e.message = kNoDialogMessage;
    return e;
}

struct DialogFilter {
    std::string name;
    std::vector<std::string> extensions;  // without dots
};

// A dialog's answer as a local file: native dialogs answer absolute paths, and anything else (a
// cancel, an empty or relative answer) counts as a cancel.
inline std::optional<std::filesystem::path> local_file(std::optional<std::filesystem::path> answer) {
    if (!answer || answer->empty() || !answer->is_absolute()) return std::nullopt;
    return answer;
}

class Dialogs {
public:
    virtual ~Dialogs() = default;
    // Both block the calling thread until the user answers; never call them on the main thread.
    // nullopt means the user cancelled.
    virtual std::optional<std::filesystem::path> pick_file(const std::string& title,
                                                           const std::vector<DialogFilter>& filters) = 0;
    virtual std::optional<std::filesystem::path> save_file(const std::string& title, const std::string& suggested_name,
                                                           const std::vector<DialogFilter>& filters) = 0;
    // A start-up failure that ends the process, shown to the user; called on the main thread
    // before the process exits, returns once the user closed it. Shells without windows show
    // nothing (the text is on standard error already).
    virtual void show_startup_error(const std::string& /*text*/) {}
    // False when no dialog can open at all; callers then answer no_dialog_error() rather than
    // a cancel the user never chose.
    virtual bool can_open() const { return true; }
};

// Answers taken in order from a JSON array file (paths or null); an unreadable file or an exhausted
// list answers "cancelled". Used by the browser shell so tests can drive dialogs; without an
// answers file no dialog can open (the page has no native dialogs).
class QueuedDialogs final : public Dialogs {
public:
    explicit QueuedDialogs(std::optional<std::filesystem::path> answers_file) : file_(std::move(answers_file)) {}
    std::optional<std::filesystem::path> pick_file(const std::string&, const std::vector<DialogFilter>&) override {
        return next();
    }
    std::optional<std::filesystem::path> save_file(const std::string&, const std::string&,
                                                   const std::vector<DialogFilter>&) override {
        return next();
    }
    bool can_open() const override { return file_.has_value(); }

private:
    std::optional<std::filesystem::path> next();
    std::optional<std::filesystem::path> file_;
    std::size_t consumed_ = 0;
};

}  // namespace tavio::shell
