// delete_all_data: empties the open dataset and removes the shared user profile documents.
#pragma once

namespace tavio::commands {

class Registry;
void register_danger_zone_commands(Registry& r);

}  // namespace tavio::commands
