// The files the user picked in this run's native open dialog or dropped on the desktop window.
// The backend reads a file the page names only when it is one of them: a page (or anything that
// reaches the command surface) cannot make the backend read an arbitrary path.
//
// The shell's open dialog remembers each answer, the window each dropped file
// (shell/file_drop.hpp); readers ask before they open. Paths are compared
// in canonical form (links resolved, "." and ".." removed), so another spelling of a picked file
// passes and a link swapped in afterwards does not lead elsewhere. One set per App, kept for the
// process's life.
#pragma once

#include <filesystem>
#include <optional>

namespace tavio {
class App;
}

namespace tavio::services::picked_files {

// Records a dialog answer (its canonical form; the answer as given when it cannot be resolved).
void remember(App& app, const std::filesystem::path& picked);

// The canonical form of `path` when it names a file picked in this run; absent otherwise (also
// when it cannot be resolved).
std::optional<std::filesystem::path> picked(const App& app, const std::filesystem::path& path);

}  // namespace tavio::services::picked_files
