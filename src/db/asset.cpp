/*
 * Stores and reads the rows of passive_assets on the caller's connection. Inserts and updates
 * check their input before any SQL runs, then read the row back by id, so the caller gets the
 * values as stored, timestamps included. No function here opens a transaction, so a failed
 * read-back does not undo the write before it.
 */
#include "db/asset.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "base/money.hpp"
#include "base/stored_values.hpp"
#include "base/text.hpp"

namespace tavio::db::asset {

namespace {

constexpr std::string_view kSelectById =
    "SELECT id, name, asset_type, value_cents, created_at, updated_at FROM passive_assets WHERE id = ?1";

// Reads by position, so the column lists of kSelectById and of the query in get_all_assets must
// both keep this order.
Result<PassiveAsset> row_to_asset(const Row& r) {
    PassiveAsset a;
    a.id = TRY(r.get<std::int64_t>(0));
    a.name = TRY(r.get<std::string>(1));
    a.asset_type = TRY(r.get<std::string>(2));
    a.value_cents = TRY(r.get<std::int64_t>(3));
    a.created_at = TRY(r.get<std::string>(4));
    a.updated_at = TRY(r.get<std::string>(5));
    return a;
}

AppError not_found() { return AppError::database("Asset not found"); }

Result<void> validate_value(std::int64_t value_cents) {
    return money::check_limit(value_cents, "value_cents", "Value is too large");
}

}  // namespace

Result<void> validate_asset_fields(std::string_view name, std::string_view asset_type) {
    // A name of nothing but white space counts as missing. The line check also sees the trimmed
    // text, which is the form the writers store.
    if (text::trim_white_space(name).empty()) return fail(AppError::validation("Asset name is required", "name"));
    TRY_VOID(text::check_line(text::trim_white_space(name), "name"));
    // The match is exact, case included: "vehicle" passes, "Vehicle" is refused.
    if (std::find(kAssetTypes.begin(), kAssetTypes.end(), asset_type) == kAssetTypes.end())
        return fail(AppError::validation(fmt::format("Invalid asset type: {}", text::echo(asset_type)), "asset_type"));
    return {};
}

Result<std::vector<PassiveAsset>> get_all_assets(Connection& conn) {
    auto st = TRY(conn.prepare(
        "SELECT id, name, asset_type, value_cents, created_at, updated_at FROM passive_assets ORDER BY name"));
    return st.all(row_to_asset);
}

Result<PassiveAsset> get_asset_by_id(Connection& conn, std::int64_t id) {
    // Inside the lambda TRY returns only from the lambda, so a failed prepare and a missing row
    // both arrive in `found` and become the same error.
    auto found = [&]() -> Result<PassiveAsset> {
        auto st = TRY(conn.prepare(kSelectById));
        st.bind(1, id);
        return st.one(row_to_asset);
    }();
    if (!found) return fail(not_found());
    return found;
}

Result<PassiveAsset> insert_asset(Connection& conn, const CreateAssetInput& input) {
    TRY_VOID(validate_asset_fields(input.name, input.asset_type));
    TRY_VOID(validate_value(input.value_cents));
    TRY(conn.execute("INSERT INTO passive_assets (name, asset_type, value_cents) VALUES (?1, ?2, ?3)",
                     text::trim_white_space(input.name), input.asset_type, input.value_cents));
    // The rowid is the connection's latest insert, so no other insert may run on it in between.
    return get_asset_by_id(conn, conn.last_insert_rowid());
}

Result<PassiveAsset> update_asset(Connection& conn, std::int64_t id, const UpdateAssetInput& input) {
    TRY_VOID(validate_asset_fields(input.name, input.asset_type));
    // SQLite counts matched rows even when the new values equal the old, so 0 means that no row
    // has this id. The value is left alone; update_asset_value sets it.
    const auto changed = TRY(conn.execute(
        "UPDATE passive_assets SET name = ?1, asset_type = ?2, updated_at = datetime('now') WHERE id = ?3",
        text::trim_white_space(input.name), input.asset_type, id));
    if (changed == 0) return fail(not_found());
    return get_asset_by_id(conn, id);
}

Result<std::pair<std::int64_t, PassiveAsset>> update_asset_value(Connection& conn, std::int64_t id,
                                                                 std::int64_t value_cents) {
    TRY_VOID(validate_value(value_cents));
    // Read before the UPDATE overwrites it. This also finds a missing row, which is why the
    // UPDATE's own count is not checked.
    auto old_value = conn.query_value<std::int64_t>("SELECT value_cents FROM passive_assets WHERE id = ?1", id);
    if (!old_value) return fail(not_found());
    TRY(conn.execute("UPDATE passive_assets SET value_cents = ?1, updated_at = datetime('now') WHERE id = ?2",
                     value_cents, id));
    auto asset = TRY(get_asset_by_id(conn, id));
    return std::pair{*old_value, std::move(asset)};
}

Result<void> delete_asset(Connection& conn, std::int64_t id) {
    const auto changed = TRY(conn.execute("DELETE FROM passive_assets WHERE id = ?1", id));
    if (changed == 0) return fail(not_found());
    return {};
}

}  // namespace tavio::db::asset
