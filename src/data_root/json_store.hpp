// Atomic JSON documents: a reader sees the previous document or the new one, never a part.
#pragma once

#include <filesystem>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "base/error.hpp"
#include "base/files.hpp"

namespace tavio::json_store {

// The temporary file a write goes through: the target with its last extension replaced by
// `json.tmp` (datasets.json -> datasets.json.tmp, x -> x.json.tmp).
std::filesystem::path temp_path_for(const std::filesystem::path& path);

// Writes `value` pretty-printed (two-space indent, UTF-8, no trailing newline) to `path`: creates
// the parent folder (paths::create_private_dirs), replaces whatever is at the temporary path (a
// link itself, never its target) by a new 0600 file (created exclusively), writes and flushes it,
// renames it over the target and flushes the folder, all through `ops`. Failures are AppError::File; after one the
// target holds its previous content (or is still absent). A failed flush of the folder after the rename is only
// logged: the new content is in place. Writes of one target must not overlap.
Result<void> write_json_atomic(const std::filesystem::path& path, const nlohmann::ordered_json& value,
                               const files::Ops& ops = files::os());

// Same, through a temporary file of this write's own (`<name>.XXXXXX.tmp`, files::create_unique
// beside the target), for documents that several writers may replace at once: no writer can
// truncate another's temporary file, and the last rename wins. A failed write removes its file.
Result<void> write_json_atomic_unique(const std::filesystem::path& path, const nlohmann::ordered_json& value,
                                      const files::Ops& ops = files::os());

// Whether a file name is one of the temporary names above (`*.json.tmp`, `*.XXXXXX.tmp`).
bool is_temp_name(std::string_view name);

// Removes the temporary files that interrupted writes left in `dir` (not in its subfolders): every
// entry with a temporary name that is not a folder. Answers what was removed; a failure to list
// or remove is skipped. Only for folders whose documents this process alone writes, at start-up.
std::vector<std::filesystem::path> remove_leftover_temps(const std::filesystem::path& dir);

}  // namespace tavio::json_store
