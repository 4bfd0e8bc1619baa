// The vehicle commands: the default schedule, vehicles and their maintenance tasks.
#pragma once

namespace tavio::commands {

class Registry;
void register_vehicle_commands(Registry& r);

}  // namespace tavio::commands
