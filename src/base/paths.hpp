// Where the application keeps its data on this platform.
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>
#include <system_error>

namespace tavio::paths {

// `$XDG_DATA_HOME/<identifier>`, or `~/.local/share/<identifier>`; nullopt when neither is known.
std::optional<std::filesystem::path> app_data_dir(std::string_view identifier);

// Creates `dir` and every missing parent, each private to the user (0700, as the XDG rules ask of
// folders an application creates). A file (or anything but a folder, or a link to one) standing
// where a folder should be is the error "Not a directory" (ENOTDIR).
std::error_code create_private_dirs(const std::filesystem::path& dir);

}  // namespace tavio::paths
