/*
 * Resolves the data root and turns a dataset id into a folder under it, refusing an unusable id
 * before any path is built.
 */
#include "commands/dataset_paths.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "app.hpp"

namespace tavio::commands::dataset_paths {

Result<std::filesystem::path> global_root(const App& app) {
    if (app.data_root().empty())
        return fail(AppError::file("Failed to resolve app data dir: no data directory is known"));
    return app.data_root();
}

Result<std::filesystem::path> dataset_dir_from_root(const std::filesystem::path& root, std::string_view id) {
    const bool usable = !id.empty() && id.size() <= 128 && std::all_of(id.begin(), id.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-';
    });
    if (!usable) return fail(AppError::validation(fmt::format("Unknown dataset: {}", id), "dataset_id"));
    // "default" passes the character test like other ids; "a1-b" gives root/datasets/a1-b, while
    // "../x" has already failed at its first dot.
    if (id == "default") return root;
    return root / "datasets" / std::string(id);
}

}  // namespace tavio::commands::dataset_paths
