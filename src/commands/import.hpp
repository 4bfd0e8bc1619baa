// The statement import commands: checking a statement file and confirming reviewed rows.
#pragma once

namespace tavio::commands {

class Registry;
void register_import_commands(Registry& r);

}  // namespace tavio::commands
