// Backup and restore of the open dataset's database: export_backup and import_backup.
#pragma once

namespace tavio::commands {

class Registry;
void register_backup_commands(Registry& r);

}  // namespace tavio::commands
