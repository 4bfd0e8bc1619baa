// The cloud sign-in commands: the session, sign-in start and callback, continuing with a stored
// session, sign-out.
#pragma once

namespace tavio::commands {

class Registry;
void register_auth_commands(Registry& r);

}  // namespace tavio::commands
