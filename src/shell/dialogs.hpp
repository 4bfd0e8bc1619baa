// Native open/save dialogs as the backend and the interface use them.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace tavio::shell {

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
};

// Answers taken in order from a JSON array file (paths or null); a missing file or an exhausted
// list answers "cancelled". Used by the browser shell so tests can drive dialogs.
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

private:
    std::optional<std::filesystem::path> next();
    std::optional<std::filesystem::path> file_;
    std::size_t consumed_ = 0;
};

}  // namespace tavio::shell
