// Backup and restore of the open dataset's database: export_backup and import_backup.
#pragma once

#include <string>

#include <nlohmann/json_fwd.hpp>

#include "commands/registry.hpp"

namespace tavio::commands {

// The export's answer: where the backup was written, as text.
struct BackupResult {
    std::string path;
};
void to_json(nlohmann::ordered_json& j, const BackupResult& r);

// JSON null when the save dialog was cancelled, else a BackupResult.
Result<OJson> export_backup(App& app);
// false when the open dialog was cancelled, true once the restore is done.
Result<bool> import_backup(App& app);

void register_backup_commands(Registry& r);

}  // namespace tavio::commands
