// Passive assets: homes, vehicles, business stakes and other things owned, each with a value set
// by hand. The commands add the audit rows and snapshots; the assistant calls these directly.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

#include "db/sqlite.hpp"
#include "base/error.hpp"
#include "records/asset.hpp"

namespace tavio::db::asset {

using records::CreateAssetInput;
using records::PassiveAsset;
using records::UpdateAssetInput;

inline constexpr std::array<std::string_view, 4> kAssetTypes = {"real_estate", "vehicle", "business", "other"};

// Name (checked trimmed) then type, first failure only.
Result<void> validate_asset_fields(std::string_view name, std::string_view asset_type);

// Every asset, by name (SQLite's byte-wise order).
Result<std::vector<PassiveAsset>> get_all_assets(Connection& conn);
// Any failure, a missing row included: the database error "Asset not found".
Result<PassiveAsset> get_asset_by_id(Connection& conn, std::int64_t id);

// Validates (a value beyond money::kMaxCents either way: "Value is too large" on "value_cents"),
// stores the trimmed name, answers the new row ("Asset not found" if it cannot be read
// back; the row stays).
Result<PassiveAsset> insert_asset(Connection& conn, const CreateAssetInput& input);
// Validates, renames and retypes; no such asset: "Asset not found".
Result<PassiveAsset> update_asset(Connection& conn, std::int64_t id, const UpdateAssetInput& input);
// Sets the value (beyond money::kMaxCents either way: "Value is too large" on "value_cents", nothing
// written); answers the value before and the updated asset.
Result<std::pair<std::int64_t, PassiveAsset>> update_asset_value(Connection& conn, std::int64_t id,
                                                                 std::int64_t value_cents);
// No such asset: "Asset not found".
Result<void> delete_asset(Connection& conn, std::int64_t id);

}  // namespace tavio::db::asset
