#include "data_root/json_store.hpp"

#include <string>
#include <system_error>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "base/log.hpp"
#include "base/paths.hpp"

TAVIO_LOG_TARGET("tavio_lib::json_store");

namespace tavio::json_store {

std::filesystem::path temp_path_for(const std::filesystem::path& path) {
    std::filesystem::path tmp = path;
    tmp.replace_extension("json.tmp");
    return tmp;
}

namespace {

constexpr std::string_view kSharedSuffix = ".json.tmp";
constexpr std::string_view kUniqueSuffix = ".tmp";

}  // namespace

bool is_temp_name(std::string_view name) {
    return name.ends_with(kSharedSuffix) || files::is_unique_name(name, kUniqueSuffix);
}

std::vector<std::filesystem::path> remove_leftover_temps(const std::filesystem::path& dir) {
    std::vector<std::filesystem::path> removed;
    std::error_code ec;
    for (std::filesystem::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        // A link is removed itself, never followed; a folder of that name is not ours to remove.
        const auto type = it->symlink_status(ec).type();
        if (ec) break;
        if (type == std::filesystem::file_type::directory || !is_temp_name(it->path().filename().native())) continue;
        if (!files::os().remove(it->path())) removed.push_back(it->path());
    }
    return removed;
}

namespace {

// The shared steps of both writes; `write_temp` writes the text to a temporary file beside the
// target and sets its path, answering the failure if any.
template <class WriteTemp>
Result<void> write_through(const std::filesystem::path& path, const nlohmann::ordered_json& value,
                           bool remove_failed_temp, const files::Ops& ops, WriteTemp write_temp) {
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
    if (std::error_code ec = write_temp(dir, text, tmp))
        return fail(AppError::file(fmt::format("Failed to write JSON temp file: {}", ec.message())));
    if (auto ec = ops.rename(tmp, path)) {
        if (remove_failed_temp) (void)ops.remove(tmp);
        return fail(AppError::file(fmt::format("Failed to finalize JSON file: {}", ec.message())));
    }
    // Without this the rename itself may not survive a power cut. The new document is in place
    // by now, so a failure here is logged and the write answered as done: a refusal would say
    // the old document is still there.
    if (auto ec = files::sync_dir(ops, dir)) LOG_WARN("Failed to flush the folder of {}: {}", path.string(), ec.message());
    return {};
}

}  // namespace

Result<void> write_json_atomic(const std::filesystem::path& path, const nlohmann::ordered_json& value,
                               const files::Ops& ops) {
    return write_through(path, value, false, ops,
                         [&](const std::filesystem::path&, const std::string& text, std::filesystem::path& tmp) {
        tmp = temp_path_for(path);
        return files::write_file_synced(ops, tmp, text);
    });
}

Result<void> write_json_atomic_unique(const std::filesystem::path& path, const nlohmann::ordered_json& value,
                                      const files::Ops& ops) {
    return write_through(path, value, true, ops,
                         [&](const std::filesystem::path& dir, const std::string& text, std::filesystem::path& tmp) {
        auto file = files::create_unique(ops, dir, path.filename().string() + ".", kUniqueSuffix);
        if (!file) return file.error();
        tmp = file->path;
        const auto ec = files::write_fd_synced(ops, file->fd, text);
        if (ec) (void)ops.remove(tmp);
        return ec;
    });
}

}  // namespace tavio::json_store
