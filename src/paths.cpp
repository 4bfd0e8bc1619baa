/*
 * Picks the per-user data folder from the environment and creates a folder that only its owner can
 * enter.
 */
#include "paths.hpp"

#include <sys/stat.h>

#include <cstdlib>

namespace tavio::paths {

// Tries XDG_DATA_HOME, then HOME; unset, empty or relative values are passed over, and nullopt
// means neither served. Nothing is created here.
std::optional<std::filesystem::path> app_data_dir(std::string_view identifier) {
    const char* xdg = std::getenv("XDG_DATA_HOME");
    // The XDG rules ignore a relative value.
    if (xdg && *xdg && xdg[0] == '/') return std::filesystem::path(xdg) / identifier;
    const char* home = std::getenv("HOME");
    if (home && *home && home[0] == '/') return std::filesystem::path(home) / ".local" / "share" / identifier;
    return std::nullopt;
}

std::error_code create_private_dirs(const std::filesystem::path& dir) {
    std::error_code ec;
    if (std::filesystem::is_directory(dir, ec)) return {};
    auto parent = dir.parent_path();
    if (!parent.empty() && parent != dir) {
        // Parents other than our own folder keep the usual permissions.
        std::filesystem::create_directories(parent, ec);
        if (ec) return ec;
    }
    // The mode is given at creation, so the folder is not open to others even briefly. EEXIST
    // covers another process creating it after the check above.
    if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return {errno, std::generic_category()};
    return {};
}

}  // namespace tavio::paths
