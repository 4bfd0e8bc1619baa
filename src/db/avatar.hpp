// The profile pictures of cloud accounts: `avatars.db` in `<data root>/profiles`, one row per
// account subject in `user_avatars`. It is not a dataset database: no migrations, no pragmas;
// each call opens its own connection (5 s busy timeout) and closes it before returning, so
// concurrent writes are ordered by SQLite's file lock and the last one wins.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "db/sqlite.hpp"
#include "base/error.hpp"

namespace tavio::db::avatar {

// One stored row.
struct StoredAvatar {
    std::vector<std::uint8_t> image_bytes;
    std::string mime_type;
    std::string uploaded_at;  // SQLite's UTC datetime('now')
    bool operator==(const StoredAvatar&) const = default;
};

// Creates the folder (0700; file error "Failed to create profiles dir: {}"), opens or creates
// `avatars.db` and creates the table when missing (its constraints: 1 to 65,536 bytes, MIME type
// "image/png" or "image/jpeg"). SQLite failures: the database error with SQLite's text.
Result<Connection> open(const std::filesystem::path& folder);

// The subject's picture, or none. Without `avatars.db` none, and nothing is created. Errors: the
// subject's validation error ("Invalid account identifier", before any file is touched), the
// database error of the open or the read.
Result<std::optional<StoredAvatar>> load_avatar(const std::filesystem::path& folder, std::string_view sub);

// Inserts the subject's picture or replaces its bytes, type and `uploaded_at`, then reads the row
// back. Errors: the subject's validation error; those of `open`; a violated constraint or other
// SQLite failure as the database error with SQLite's text; a row not found afterwards: database
// "The stored profile picture could not be read back".
Result<StoredAvatar> save_avatar(const std::filesystem::path& folder, std::string_view sub,
                                 std::span<const std::uint8_t> bytes, std::string_view mime_type);

}  // namespace tavio::db::avatar
