// The yearly summary command.
#pragma once

namespace tavio::commands {

class Registry;
void register_yearly_summary_commands(Registry& r);

}  // namespace tavio::commands
