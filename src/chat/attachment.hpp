// The file a chat message carries: only a file picked in this run's open dialog.
#pragma once

#include <filesystem>

#include "base/error.hpp"

namespace tavio {
class App;
}

namespace tavio::chat {

// The canonical path of an attachment the page names, once it is known to be a file picked in
// this run's open dialog: the kind is checked first (attachment_unsupported_type), and a path
// that was never picked is attachment_unreadable. The backend reads no other file.
Result<std::filesystem::path> picked_attachment(const App& app, const std::filesystem::path& path);

}  // namespace tavio::chat
