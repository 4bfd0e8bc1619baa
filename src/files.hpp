// The file-system seam: the operations through which files that must survive a crash are written
// (the JSON store, backup and restore, the move of an earlier installation's data). Tests replace
// single operations to provoke a full disk, a failing fsync or a short write.
#pragma once

#include <cstddef>
#include <expected>
#include <filesystem>
#include <functional>
#include <string_view>
#include <system_error>

namespace tavio::files {

struct Ops {
    using Path = std::filesystem::path;
    // open(2) with these flags and mode; answers the descriptor.
    std::function<std::expected<int, std::error_code>(const Path& path, int flags, unsigned mode)> open;
    // One write(2): answers how many bytes were written, which may be fewer than asked.
    std::function<std::expected<std::size_t, std::error_code>(int fd, std::string_view bytes)> write;
    // fsync(2).
    std::function<std::error_code(int fd)> fsync;
    // rename(2): replaces `to` atomically.
    std::function<std::error_code(const Path& from, const Path& to)> rename;
    // A whole-file copy of the regular file `from` onto `to` (created 0600 or truncated), flushed
    // to disk; `copy_with(os(), ...)` by default.
    std::function<std::error_code(const Path& from, const Path& to)> copy;
    // unlink(2); a path that is not there is success.
    std::function<std::error_code(const Path& path)> remove;
};

// The operating system's operations.
const Ops& os();

// Writes all of `bytes`, going on after short writes and interrupted calls.
std::error_code write_all(const Ops& ops, int fd, std::string_view bytes);

// Writes `bytes` to the open file `fd` (made private, 0600, first), flushes them to disk and closes
// it, also after a failure.
std::error_code write_fd_synced(const Ops& ops, int fd, std::string_view bytes);

// Creates or truncates `path` as a private file (0600, also when it existed with another mode),
// writes `bytes`, flushes them to disk and closes it.
std::error_code write_file_synced(const Ops& ops, const std::filesystem::path& path, std::string_view bytes);

// Flushes the folder itself, so that a rename or creation in it survives a power cut.
std::error_code sync_dir(const Ops& ops, const std::filesystem::path& dir);

// The copy behind `Ops::copy`, built on `ops.open`, `ops.write` and `ops.fsync`.
std::error_code copy_with(const Ops& ops, const std::filesystem::path& from, const std::filesystem::path& to);

}  // namespace tavio::files
