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
    // A whole-file copy of the regular file `from` into the new file `to` (created 0600 and
    // exclusively: a file or link already there is an error), flushed to disk;
    // `copy_with(os(), ...)` by default.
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

// Replaces whatever is at `path` (a link itself, never its target) by a new private file (0600,
// created exclusively), writes `bytes`, flushes them to disk and closes it.
std::error_code write_file_synced(const Ops& ops, const std::filesystem::path& path, std::string_view bytes);

// A new private file (0600) `<dir>/<prefix>XXXXXX<suffix>` with six random letters and digits,
// created exclusively through `ops.open` (a name already taken is tried again with other
// letters). Answers the open descriptor (write only) and the path.
struct NewFile {
    int fd;
    std::filesystem::path path;
};
std::expected<NewFile, std::error_code> create_unique(const Ops& ops, const std::filesystem::path& dir,
                                                      std::string_view prefix, std::string_view suffix);

// Whether `name` ends in `<six letters or digits><suffix>` after a non-empty `<something>.`, as
// create_unique names its files with a prefix ending in ".".
bool is_unique_name(std::string_view name, std::string_view suffix);

// Flushes the folder itself, so that a rename or creation in it survives a power cut.
std::error_code sync_dir(const Ops& ops, const std::filesystem::path& dir);

// The copy behind `Ops::copy`, built on `ops.open`, `ops.write` and `ops.fsync`.
std::error_code copy_with(const Ops& ops, const std::filesystem::path& from, const std::filesystem::path& to);

}  // namespace tavio::files
