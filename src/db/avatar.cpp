/*
 * Keeps one picture per account subject in a small SQLite file of its own. Loading and saving both
 * check the subject first and then go through open, which prepares the folder, file and table
 * every time. Saving ends by loading the row again, so its answer comes from the database and not
 * from the arguments.
 */
#include "db/avatar.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <system_error>

#include <fmt/format.h>

#include "base/paths.hpp"
#include "services/profile_store.hpp"

namespace tavio::db::avatar {

namespace fs = std::filesystem;

namespace {

// IF NOT EXISTS leaves an existing table as it is, so changing a limit here does not reach files
// already created. length() of a blob counts bytes: 65536 is accepted, 65537 refused.
constexpr std::string_view kSchema = R"(CREATE TABLE IF NOT EXISTS user_avatars (
    cognito_sub TEXT PRIMARY KEY,
    image_bytes BLOB NOT NULL
        CONSTRAINT user_avatars_payload_positive CHECK (length(image_bytes) > 0)
        CONSTRAINT user_avatars_payload_ceiling CHECK (length(image_bytes) <= 65536),
    mime_type TEXT NOT NULL
        CONSTRAINT user_avatars_mime_allowed CHECK (mime_type IN ('image/png', 'image/jpeg')),
    uploaded_at TEXT NOT NULL DEFAULT (datetime('now'))
))";

fs::path db_path(const fs::path& folder) { return folder / "avatars.db"; }

// The pictures are the user's own: the file is created 0600 (SQLite gives its journal the same
// mode). An existing file, or a failure here, is left to SQLite's open.
void create_private_file_if_missing(const fs::path& path) {
    // O_EXCL makes this fail on an existing file, whose mode and content stay untouched. The
    // descriptor is only needed to create the file, so it is closed at once.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd >= 0) ::close(fd);
}

}  // namespace

Result<Connection> open(const fs::path& folder) {
    if (auto ec = paths::create_private_dirs(folder))
        return fail(AppError::file(fmt::format("Failed to create profiles dir: {}", ec.message())));
    // Must come before the open below, which would otherwise create the file with SQLite's default
    // mode.
    create_private_file_if_missing(db_path(folder));
    auto conn = TRY(Connection::open(db_path(folder), OpenFlags{.create = true, .read_only = false, .uri = false}));
    // Set before the schema statement, so that this one also waits for another connection's lock.
    TRY(conn.set_busy_timeout(5000));
    TRY(conn.execute_batch(kSchema));
    return conn;
}

Result<std::optional<StoredAvatar>> load_avatar(const fs::path& folder, std::string_view sub) {
    TRY(profile_store::validate_sub(sub));
    // Reading never creates the database: no file (or one that cannot be looked up) is no picture.
    std::error_code ec;
    // Needed because open would create the folder and the file.
    if (!fs::exists(db_path(folder), ec) || ec) return std::optional<StoredAvatar>{};
    auto conn = TRY(open(folder));
    auto st = TRY(conn.prepare("SELECT image_bytes, mime_type, uploaded_at FROM user_avatars WHERE cognito_sub = ?1"));
    st.bind(1, sub);
    return st.optional([](const Row& r) -> Result<StoredAvatar> {
        return StoredAvatar{TRY(r.get<Blob>(0)), TRY(r.get<std::string>(1)), TRY(r.get<std::string>(2))};
    });
}

Result<StoredAvatar> save_avatar(const fs::path& folder, std::string_view sub, std::span<const std::uint8_t> bytes,
                                 std::string_view mime_type) {
    TRY(profile_store::validate_sub(sub));
    {
        // The inner block closes this connection before load_avatar opens its own.
        auto conn = TRY(open(folder));
        auto st = TRY(conn.prepare(
            "INSERT INTO user_avatars (cognito_sub, image_bytes, mime_type, uploaded_at) "
            "VALUES (?1, ?2, ?3, datetime('now')) "
            "ON CONFLICT(cognito_sub) DO UPDATE SET image_bytes = excluded.image_bytes, "
            "mime_type = excluded.mime_type, uploaded_at = excluded.uploaded_at"));
        st.bind(1, sub).bind(2, bytes).bind(3, mime_type);
        TRY(st.run());
    }
    // Another save for the same subject may land in between; the answer is then that later
    // picture.
    auto row = TRY(load_avatar(folder, sub));
    if (!row) return fail(AppError::database("The stored profile picture could not be read back"));
    return std::move(*row);
}

}  // namespace tavio::db::avatar
