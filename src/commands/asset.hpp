// The passive-asset commands: list, create, rename or retype, revalue and delete.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "db/sqlite.hpp"

namespace tavio::commands {

class Registry;
void register_asset_commands(Registry& r);

namespace asset {
// The asset's record JSON as audit rows hold it; absent when it cannot be read for any reason.
std::optional<std::string> get_asset_json(db::Connection& conn, std::int64_t id);
}  // namespace asset

}  // namespace tavio::commands
