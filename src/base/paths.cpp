#include "base/paths.hpp"

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>

namespace tavio::paths {

std::optional<std::filesystem::path> app_data_dir(std::string_view identifier) {
    const char* xdg = std::getenv("XDG_DATA_HOME");
    // The XDG rules ignore a relative value.
    if (xdg && *xdg && xdg[0] == '/') return std::filesystem::path(xdg) / identifier;
    const char* home = std::getenv("HOME");
    if (home && *home && home[0] == '/') return std::filesystem::path(home) / ".local" / "share" / identifier;
    return std::nullopt;
}

std::error_code create_private_dirs(const std::filesystem::path& dir) {
    const auto not_a_folder = [] { return std::make_error_code(std::errc::not_a_directory); };
    struct stat st {};
    // A link to a folder counts as the folder; anything else standing there is an error, never
    // taken for the folder.
    if (::stat(dir.c_str(), &st) == 0) return S_ISDIR(st.st_mode) ? std::error_code{} : not_a_folder();
    if (errno != ENOENT) return {errno, std::generic_category()};
    const auto parent = dir.parent_path();
    if (!parent.empty() && parent != dir) {
        if (auto ec = create_private_dirs(parent)) return ec;
    }
    if (::mkdir(dir.c_str(), 0700) == 0) return {};
    if (errno != EEXIST) return {errno, std::generic_category()};
    // Made meanwhile by someone else: fine if it is a folder.
    if (::stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return {};
    return not_a_folder();
}

}  // namespace tavio::paths
