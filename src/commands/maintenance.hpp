#pragma once

#include "commands/registry.hpp"

namespace tavio::commands {

// The vehicle catalogue commands: its status, the makes and the models of a make and year.
void register_maintenance_commands(Registry& r);

}  // namespace tavio::commands
