// The sidecar files of a database in WAL mode: `<db>-wal` (the write-ahead log) and `<db>-shm`
// (the shared-memory index). Whoever replaces or renames a database file removes them with it.
#pragma once

#include <filesystem>
#include <string_view>

namespace tavio::db::backup {

// The path's text followed by `suffix`, no separator, extension untouched:
// with_suffix(".../tavio.db", "-wal") is ".../tavio.db-wal".
std::filesystem::path with_suffix(const std::filesystem::path& path, std::string_view suffix);

// Deletes `<db>-wal` then `<db>-shm`. A missing file is fine; any other failure is logged at WARN
// and the other file is still tried. Never fails.
void remove_sidecars(const std::filesystem::path& db_path);

}  // namespace tavio::db::backup
