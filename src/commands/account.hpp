// The account commands: list, create, edit, set the balance of and delete an account.
#pragma once

namespace tavio::commands {

class Registry;
void register_account_commands(Registry& r);

}  // namespace tavio::commands
