// The TFSA accumulated room command.
#pragma once

namespace tavio::commands {

class Registry;
void register_tfsa_commands(Registry& r);

}  // namespace tavio::commands
