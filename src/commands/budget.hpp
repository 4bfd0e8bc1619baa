// The budget groups, categories, category order and month status commands.
#pragma once

namespace tavio::commands {

class Registry;
void register_budget_commands(Registry& r);

}  // namespace tavio::commands
