// The account commands: list, create, edit, set the balance of and delete an account.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "db/sqlite.hpp"

namespace tavio::commands {

class Registry;
void register_account_commands(Registry& r);

namespace account {
// The account's record JSON as audit rows hold it; absent when it cannot be read for any reason.
std::optional<std::string> get_account_json(db::Connection& conn, std::int64_t id);
}  // namespace account

}  // namespace tavio::commands
