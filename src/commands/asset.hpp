// The passive-asset commands: list, create, rename or retype, revalue and delete.
#pragma once

namespace tavio::commands {

class Registry;
void register_asset_commands(Registry& r);

}  // namespace tavio::commands
