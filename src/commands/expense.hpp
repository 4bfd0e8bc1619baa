// The expense commands: list a month, the latest expense, create, edit and delete.
#pragma once

namespace tavio::commands {

class Registry;
void register_expense_commands(Registry& r);

}  // namespace tavio::commands
