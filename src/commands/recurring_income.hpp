// The recurring income template commands.
#pragma once

namespace tavio::commands {

class Registry;
void register_recurring_income_commands(Registry& r);

}  // namespace tavio::commands
