// Files dropped on the desktop window. The window hands over what the drop carried, a list of
// addresses (text/uri-list); this decides what the page hears of it, as the event
// window:file-dropped.
//
// One address of a local file (file:, with no host or "localhost") becomes
// {"kind":"file","path":"/..."}, and that path counts as chosen by the user, like an answer of the
// open dialog (services/picked_files). Everything else carries no path: {"kind":"several"} for more
// than one address, {"kind":"folder"} for a folder, {"kind":"other"} for anything else (no
// address, another scheme or host, a query or fragment, an escape that is malformed or stands for
// "/" or NUL, a path that is not valid UTF-8). The page decides what a drop means on the screen
// it shows.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tavio {
class App;
}

namespace tavio::shell {

inline constexpr std::string_view kFileDroppedEvent = "window:file-dropped";

// The addresses of a text/uri-list, in order: lines split at CR, LF or CRLF, trimmed of spaces and
// tabs; empty lines and comment lines ("#...") skipped.
std::vector<std::string> uri_list_entries(std::string_view uri_list);

// The local path a file: address names, or none (see above for what is refused).
std::optional<std::string> local_path_of(std::string_view uri);

// The event's payload (JSON text) for a drop carrying `uri_list`; reads only the file system's
// metadata (whether the path is a folder).
std::string file_drop_payload(std::string_view uri_list);

// Takes a drop: remembers a dropped regular file as chosen by the user and emits the event.
void take_file_drop(App& app, std::string_view uri_list);

}  // namespace tavio::shell
