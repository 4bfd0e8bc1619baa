#include "db/sidecar.hpp"

#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "db/mod.hpp"
#include "base/log.hpp"

TAVIO_LOG_TARGET("tavio_lib::db::backup");

namespace tavio::db::backup {

std::filesystem::path with_suffix(const std::filesystem::path& path, std::string_view suffix) {
    std::filesystem::path out = path;
    out += suffix;
    return out;
}

void remove_sidecars(const std::filesystem::path& db_path) {
    for (std::string_view suffix : {"-wal", "-shm"}) {
        const auto p = with_suffix(db_path, suffix);
        // unlink, not remove(): a directory in the sidecar's place is a failure, not something to delete.
        if (::unlink(p.c_str()) != 0 && errno != ENOENT) {
            const std::error_code ec(errno, std::generic_category());
            LOG_WARN("Failed to remove sidecar {}: {}", quoted_path(p), ec.message());
        }
    }
}

}  // namespace tavio::db::backup
