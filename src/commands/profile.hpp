// The signed-in account's profile and picture, and the country and region lists.
#pragma once

namespace tavio::commands {

class Registry;
void register_profile_commands(Registry& r);

}  // namespace tavio::commands
