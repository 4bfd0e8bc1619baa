// The spending-trends command.
#pragma once

namespace tavio::commands {

class Registry;
void register_spending_trends_commands(Registry& r);

}  // namespace tavio::commands
