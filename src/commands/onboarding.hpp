// Onboarding status and the database status diagnostic of the open dataset.
#pragma once

namespace tavio::commands {

class Registry;
void register_onboarding_commands(Registry& r);

}  // namespace tavio::commands
