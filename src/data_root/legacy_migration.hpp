// The move of an earlier installation's data (identifier com.dorvelin.qelmo-finance) into the
// data root, and the renaming of its databases (qelmo-finance.db) to tavio.db. Runs at every start
// before the data root is created and before logging exists; what it did is answered, not logged.
#pragma once

#include <filesystem>
#include <optional>
#include <vector>

#include "base/error.hpp"
#include "base/files.hpp"

namespace tavio::app_migration {

inline constexpr const char* kLegacyDatabaseName = "qelmo-finance.db";

struct MigrationOutcome {
    std::optional<std::filesystem::path> moved_from;     // the legacy root, moved to become the data root
    std::optional<std::filesystem::path> left_in_place;  // the legacy root, left because the data root exists
    std::vector<std::filesystem::path> renamed_dirs;     // dataset folders whose database was renamed
    std::vector<std::filesystem::path> conflict_dirs;    // dataset folders holding both databases

    bool is_noop() const { return !moved_from && !left_in_place && renamed_dirs.empty() && conflict_dirs.empty(); }
};

// Stops at the first failure (AppError::File), keeping what was done; the next start goes on.
// The moves go through `ops`.
Result<MigrationOutcome> migrate_from_legacy_identity(const std::filesystem::path& root,
                                                      const std::optional<std::filesystem::path>& legacy_root,
                                                      const files::Ops& ops = files::os());

}  // namespace tavio::app_migration
