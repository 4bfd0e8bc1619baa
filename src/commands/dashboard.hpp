#pragma once

#include "commands/registry.hpp"

namespace tavio::commands {

// The month dashboard's figures: budget summary, top categories, spending breakdown.
void register_dashboard_commands(Registry& r);

}  // namespace tavio::commands
