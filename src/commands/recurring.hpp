// The recurring expense template commands and the manual apply of one month.
#pragma once

namespace tavio::commands {

class Registry;
void register_recurring_commands(Registry& r);

}  // namespace tavio::commands
