/*
 * Turns the passive-asset commands into audited database writes. Create, edit and delete give
 * money_write a callback that does the store's work, together with the action name and the
 * snapshot choice. A new value takes another path: the store updates it first, then the old and
 * new amounts are passed to after_commit. Each command holds the database lock from with_db for
 * its whole run.
 */
#include "commands/asset.hpp"

#include "commands/registry.hpp"
#include "db/asset.hpp"
#include "db/money_write.hpp"

namespace tavio::commands {

namespace {

namespace money_write = db::money_write;
using money_write::Snapshot;
using records::CreateAssetInput;
using records::PassiveAsset;
using records::UpdateAssetInput;

constexpr std::string_view kEntity = "passive_asset";

// The asset's record JSON as audit rows hold it; absent when it cannot be read for any reason.
constexpr auto asset_json = money_write::json_by_id<db::asset::get_asset_by_id>;

Result<PassiveAsset> create_asset(App& app, std::string name, std::string asset_type, std::int64_t value_cents) {
    CreateAssetInput input{std::move(name), std::move(asset_type), value_cents};
    return db::with_db(app, [&](db::Connection& c) {
        return money_write::create(c, {kEntity, "create", Snapshot::Always},
                                   [&](db::Connection& c) { return db::asset::insert_asset(c, input); });
    });
}

// UpdateAssetInput carries no value, so renaming or retyping cannot alter the amount; that goes
// through update_asset_value, which asks for a snapshot.
Result<PassiveAsset> update_asset(App& app, std::int64_t id, std::string name, std::string asset_type) {
    UpdateAssetInput input{std::move(name), std::move(asset_type)};
    return db::with_db(app, [&](db::Connection& c) {
        // No snapshot: a new type moves the value to its bucket from the next snapshot on.
        return money_write::change(c, {kEntity, "update", Snapshot::Never}, id, asset_json,
                                   [&](db::Connection& c) { return db::asset::update_asset(c, id, input); });
    });
}

Result<PassiveAsset> update_asset_value(App& app, std::int64_t id, std::int64_t value_cents) {
    return db::with_db(app, [&](db::Connection& c) -> Result<PassiveAsset> {
        // The old value comes back from the update itself. When the update fails, TRY returns
        // before after_commit, so no entry describes a change that did not happen.
        auto [old_value, updated] = TRY(db::asset::update_asset_value(c, id, value_cents));
        // Runs without comparing the two amounts, so setting the same value again is recorded too.
        money_write::after_commit(c, {kEntity, "value_update", Snapshot::Always}, id, db::audit::cents_text(old_value),
                                  db::audit::cents_text(value_cents));
        // A structured binding is not moved on return by itself, hence the explicit std::move.
        return std::move(updated);
    });
}

Result<void> delete_asset(App& app, std::int64_t id) {
    // The last audit action for an asset; asset_json is passed so that the record can be read by
    // its id around the delete.
    return db::with_db(app, [&](db::Connection& c) {
        return money_write::change(c, {kEntity, "delete", Snapshot::Always}, id, asset_json,
                                   [&](db::Connection& c) { return db::asset::delete_asset(c, id); });
    });
}

}  // namespace

void register_asset_commands(Registry& r) {
    r.sync("create_asset", create_asset, arg<std::string>("name"), arg<std::string>("asset_type"),
           arg<std::int64_t>("value_cents"));
    r.sync_db("get_assets", db::asset::get_all_assets);
    // Both arguments are 64-bit integers matched by position, so swapping them would compile and
    // treat the amount as an id.
    r.sync("update_asset_value", update_asset_value, arg<std::int64_t>("id"), arg<std::int64_t>("value_cents"));
    r.sync("update_asset", update_asset, arg<std::int64_t>("id"), arg<std::string>("name"),
           arg<std::string>("asset_type"));
    r.sync("delete_asset", delete_asset, arg<std::int64_t>("id"));
}

}  // namespace tavio::commands
