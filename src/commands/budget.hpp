#pragma once

#include "commands/registry.hpp"

namespace tavio::commands {

// The budget groups, categories, category order and month status commands.
void register_budget_commands(Registry& r);

}  // namespace tavio::commands
