// The projection input command.
#pragma once

namespace tavio::commands {

class Registry;
void register_projection_commands(Registry& r);

}  // namespace tavio::commands
