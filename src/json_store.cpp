#include "json_store.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <system_error>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "paths.hpp"

namespace tavio::json_store {
namespace {

std::string os_text(int err) { return std::error_code(err, std::generic_category()).message(); }

// Writes all of `text` to an open file and flushes it to stable storage; closes the file.
int write_fd_and_sync(int fd, const std::string& text) {
    int err = 0;
    // A temporary file left by an interrupted write keeps whatever mode it had: make it private.
    if (::fchmod(fd, 0600) != 0) err = errno;
    const char* p = text.data();
    size_t left = text.size();
    while (err == 0 && left > 0) {
        const ssize_t n = ::write(fd, p, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            err = errno;
            break;
        }
        p += n;
        left -= static_cast<size_t>(n);
    }
    if (err == 0 && ::fsync(fd) != 0) err = errno;
    if (::close(fd) != 0 && err == 0 && errno != EINTR) err = errno;
    return err;
}

// Writes all of `text` to a new or truncated private file and flushes it to stable storage.
int write_and_sync(const std::filesystem::path& path, const std::string& text) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return errno;
    return write_fd_and_sync(fd, text);
}

int sync_dir(const std::filesystem::path& dir) {
    const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return errno;
    int err = ::fsync(fd) != 0 ? errno : 0;
    ::close(fd);
    return err;
}

}  // namespace

std::filesystem::path temp_path_for(const std::filesystem::path& path) {
    std::filesystem::path tmp = path;
    tmp.replace_extension("json.tmp");
    return tmp;
}

namespace {

// The shared steps of both writes; `write_temp` writes the text to a temporary file beside the
// target and answers its path, or the errno of the failure.
template <class WriteTemp>
Result<void> write_through(const std::filesystem::path& path, const nlohmann::ordered_json& value,
                           bool remove_failed_temp, WriteTemp write_temp) {
    if (path.empty() || !path.has_filename() || path.filename() == "." || path.filename() == "..")
        return fail(AppError::file("Invalid JSON file path"));
    std::filesystem::path dir = path.parent_path();
    if (dir.empty()) dir = ".";

    if (auto ec = paths::create_private_dirs(dir))
        return fail(AppError::file(fmt::format("Failed to create parent dir: {}", ec.message())));

    std::string text;
    try {
        text = value.dump(2);
    } catch (const nlohmann::json::exception& e) {
        return fail(AppError::file(fmt::format("Failed to serialize JSON data: {}", e.what())));
    }

    std::filesystem::path tmp;
    if (int err = write_temp(dir, text, tmp))
        return fail(AppError::file(fmt::format("Failed to write JSON temp file: {}", os_text(err))));
    if (::rename(tmp.c_str(), path.c_str()) != 0) {
        const int err = errno;
        if (remove_failed_temp) ::unlink(tmp.c_str());
        return fail(AppError::file(fmt::format("Failed to finalize JSON file: {}", os_text(err))));
    }
    // Without this the rename itself may not survive a power cut.
    if (int err = sync_dir(dir))
        return fail(AppError::file(fmt::format("Failed to finalize JSON file: {}", os_text(err))));
    return {};
}

}  // namespace

Result<void> write_json_atomic(const std::filesystem::path& path, const nlohmann::ordered_json& value) {
    return write_through(path, value, false,
                         [&](const std::filesystem::path&, const std::string& text, std::filesystem::path& tmp) {
        tmp = temp_path_for(path);
        return write_and_sync(tmp, text);
    });
}

Result<void> write_json_atomic_unique(const std::filesystem::path& path, const nlohmann::ordered_json& value) {
    return write_through(path, value, true,
                         [&](const std::filesystem::path& dir, const std::string& text, std::filesystem::path& tmp) {
        std::string name = (dir / path.filename()).string() + ".XXXXXX.tmp";
        const int fd = ::mkostemps(name.data(), 4, O_CLOEXEC);
        if (fd < 0) return errno;
        tmp = name;
        const int err = write_fd_and_sync(fd, text);
        if (err != 0) ::unlink(name.c_str());
        return err;
    });
}

}  // namespace tavio::json_store
