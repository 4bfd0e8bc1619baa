// delete_all_data: empties the open dataset and removes the shared user profile documents.
#pragma once

#include "commands/registry.hpp"

namespace tavio::commands {

Result<void> delete_all_data(App& app);

void register_danger_zone_commands(Registry& r);

}  // namespace tavio::commands
