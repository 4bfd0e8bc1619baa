/*
 * Writes, creates and copies files so that success is reported only once the bytes have been
 * flushed to disk. os() supplies a table of functions over the POSIX calls, and the helpers take
 * such a table as a parameter so that single operations can be replaced; fstat, fchmod, read and
 * close are called directly. A durable replacement needs its calls in order: write a synced file
 * beside the target, rename it over the target, then sync_dir() on the folder.
 */
#include "base/files.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <sys/random.h>

#include <array>
#include <cerrno>
#include <string>
#include <vector>

namespace tavio::files {
namespace {

// Reads errno, so it must run before any other call that could change it. The generic category
// lets callers compare the result with std::errc values.
std::error_code last_error() { return {errno, std::generic_category()}; }

// Every file these helpers create is new: made by this open and no other, never through a link.
constexpr int kNewFile = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;

// create_unique() draws from these 62 characters and is_unique_name() accepts exactly them, so
// both change together.
constexpr std::string_view kNameLetters = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
constexpr std::size_t kUniqueLetters = 6;

// Closes `fd`; the first error of a sequence wins.
void close_into(int fd, std::error_code& ec) {
    // Close can be the first to report a failed write, so its error counts. EINTR is ignored and
    // the close not repeated: on Linux the descriptor is already released, and its number may
    // belong to another thread's file.
    if (::close(fd) != 0 && !ec && errno != EINTR) ec = last_error();
}

}  // namespace

// The table is built once, on the first call. The `copy` entry calls os() again only when it runs,
// by which time the table is complete.
const Ops& os() {
    static const Ops ops{
        .open = [](const Ops::Path& path, int flags, unsigned mode) -> std::expected<int, std::error_code> {
            const int fd = ::open(path.c_str(), flags, static_cast<mode_t>(mode));
            if (fd < 0) return std::unexpected(last_error());
            return fd;
        },
        .write = [](int fd, std::string_view bytes) -> std::expected<std::size_t, std::error_code> {
            const ssize_t n = ::write(fd, bytes.data(), bytes.size());
            if (n < 0) return std::unexpected(last_error());
            // A short count is passed on as it is; write_all() deals with the rest.
            return static_cast<std::size_t>(n);
        },
        .fsync = [](int fd) -> std::error_code { return ::fsync(fd) != 0 ? last_error() : std::error_code{}; },
        .rename = [](const Ops::Path& from, const Ops::Path& to) -> std::error_code {
            return ::rename(from.c_str(), to.c_str()) != 0 ? last_error() : std::error_code{};
        },
        .copy = [](const Ops::Path& from, const Ops::Path& to) { return copy_with(os(), from, to); },
        .remove = [](const Ops::Path& path) -> std::error_code {
            return ::unlink(path.c_str()) != 0 && errno != ENOENT ? last_error() : std::error_code{};
        },
    };
    return ops;
}

// Each round drops what was written: of 10 bytes with 4 accepted, the next call gets the remaining
// 6. Empty input succeeds without any call.
std::error_code write_all(const Ops& ops, int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const auto n = ops.write(fd, bytes);
        if (!n) {
            if (n.error() == std::errc::interrupted) continue;
            return n.error();
        }
        // A write that makes no progress would loop forever.
        if (*n == 0) return std::make_error_code(std::errc::io_error);
        // The cap matters for a replaced `write` that claims more than it was given: remove_prefix
        // beyond the size is undefined.
        bytes.remove_prefix(std::min(*n, bytes.size()));
    }
    return {};
}

// Takes over `fd`: it is closed on every path, so the caller must not use or close it afterwards.
std::error_code write_fd_synced(const Ops& ops, int fd, std::string_view bytes) {
    std::error_code ec;
    // A file left by an interrupted write keeps whatever mode it had: make it private.
    if (::fchmod(fd, 0600) != 0) ec = last_error();
    // Each step runs only if the ones before it succeeded, so `ec` keeps the first error; fsync
    // has to come before the close because it needs the descriptor.
    if (!ec) ec = write_all(ops, fd, bytes);
    if (!ec) ec = ops.fsync(fd);
    close_into(fd, ec);
    return ec;
}

std::error_code write_file_synced(const Ops& ops, const std::filesystem::path& path, std::string_view bytes) {
    // A file left by an interrupted write, or a link planted in its place, goes first.
    if (auto ec = ops.remove(path)) return ec;
    // kNewFile refuses an existing name, which is why the removal above must come first. The old
    // content is gone from here on, so a file that must survive a crash is replaced by rename
    // instead.
    const auto fd = ops.open(path, kNewFile, 0600);
    if (!fd) return fd.error();
    return write_fd_synced(ops, *fd, bytes);
}

// Only a name collision is tried again; other errors end the search at once, and 100 collisions in
// a row give file_exists. The caller owns the returned descriptor and must close it or hand it to
// write_fd_synced().
std::expected<NewFile, std::error_code> create_unique(const Ops& ops, const std::filesystem::path& dir,
                                                      std::string_view prefix, std::string_view suffix) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::array<unsigned char, kUniqueLetters> random{};
        if (::getrandom(random.data(), random.size(), 0) != static_cast<ssize_t>(random.size()))
            return std::unexpected(last_error());
        std::string name(prefix);
        // The remainder picks the letter: byte 65 gives 65 % 62 = 3, which is 'D'.
        for (unsigned char b : random) name += kNameLetters[b % kNameLetters.size()];
        name += suffix;
        const std::filesystem::path path = dir / name;
        const auto fd = ops.open(path, kNewFile, 0600);
        if (fd) return NewFile{*fd, path};
        if (fd.error() != std::errc::file_exists) return std::unexpected(fd.error());
    }
    return std::unexpected(std::make_error_code(std::errc::file_exists));
}

bool is_unique_name(std::string_view name, std::string_view suffix) {
    if (!name.ends_with(suffix)) return false;
    name.remove_suffix(suffix.size());
    // The shortest match is one character, a dot and six letters, eight in all. With suffix
    // ".tmp", "a.B3xY9z.tmp" passes and ".B3xY9z.tmp" does not.
    if (name.size() < kUniqueLetters + 2) return false;
    const std::string_view letters = name.substr(name.size() - kUniqueLetters);
    if (letters.find_first_not_of(kNameLetters) != std::string_view::npos) return false;
    return name[name.size() - kUniqueLetters - 1] == '.';
}

std::error_code sync_dir(const Ops& ops, const std::filesystem::path& dir) {
    // A folder can only be opened for reading, and O_DIRECTORY makes the open fail on anything
    // else. The mode is 0 because nothing is created.
    const auto fd = ops.open(dir, O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
    if (!fd) return fd.error();
    std::error_code ec = ops.fsync(*fd);
    close_into(*fd, ec);
    return ec;
}

std::error_code copy_with(const Ops& ops, const std::filesystem::path& from, const std::filesystem::path& to) {
    // O_NONBLOCK so that a FIFO picked by mistake cannot hang the open; it is refused just below.
    const auto in = ops.open(from, O_RDONLY | O_CLOEXEC | O_NONBLOCK, 0);
    if (!in) return in.error();
    struct stat st {};
    // Checks the open descriptor, not the path, so the file tested is the file read even if the
    // name changes meanwhile.
    if (::fstat(*in, &st) != 0 || !S_ISREG(st.st_mode)) {
        const auto ec = S_ISDIR(st.st_mode) ? std::make_error_code(std::errc::is_a_directory)
                                            : std::make_error_code(std::errc::invalid_argument);
        ::close(*in);
        return ec;
    }
    ::fcntl(*in, F_SETFL, ::fcntl(*in, F_GETFL) & ~O_NONBLOCK);
    // Copies stay private to the user, whatever the mode of the file they came from.
    const auto out = ops.open(to, kNewFile, 0600);
    if (!out) {
        ::close(*in);
        return out.error();
    }
    // Read and write errors both end the loop through `ec`, and fsync is then skipped. A target
    // that was already created stays in place after such an error, so removing it is up to the
    // caller.
    std::error_code ec;
    std::vector<char> buf(1 << 20);
    for (;;) {
        const ssize_t r = ::read(*in, buf.data(), buf.size());
        if (r < 0) {
            if (errno == EINTR) continue;
            ec = last_error();
            break;
        }
        if (r == 0) break;
        if ((ec = write_all(ops, *out, std::string_view(buf.data(), static_cast<std::size_t>(r))))) break;
    }
    if (!ec) ec = ops.fsync(*out);
    close_into(*out, ec);
    ::close(*in);
    return ec;
}

}  // namespace tavio::files
