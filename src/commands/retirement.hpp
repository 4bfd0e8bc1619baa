// The retirement input and the retirement screen's settings commands.
#pragma once

namespace tavio::commands {

class Registry;
void register_retirement_commands(Registry& r);

}  // namespace tavio::commands
