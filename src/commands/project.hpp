// The savings-project commands: projects, contributions and totals, the suggested allocation and
// its settlement, pace, account earmarks and project pictures.
#pragma once

namespace tavio::commands {

class Registry;
void register_project_commands(Registry& r);

}  // namespace tavio::commands
