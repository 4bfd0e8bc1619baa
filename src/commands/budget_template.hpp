#pragma once

#include "commands/registry.hpp"

namespace tavio::commands {

// The built-in templates, applying one, and the template file export and import.
void register_budget_template_commands(Registry& r);

}  // namespace tavio::commands
