// The dataset commands: list, create, rename, delete, select, the open dataset, the launch picker.
#pragma once

namespace tavio::commands {

class Registry;
void register_dataset_commands(Registry& r);

}  // namespace tavio::commands
