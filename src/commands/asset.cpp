#include "commands/asset.hpp"

#include "commands/registry.hpp"
#include "db/asset.hpp"
#include "db/audit.hpp"
#include "db/mod.hpp"
#include "db/net_worth.hpp"

namespace tavio::commands {

namespace asset {

std::optional<std::string> get_asset_json(db::Connection& conn, std::int64_t id) {
    auto a = db::asset::get_asset_by_id(conn, id);
    if (!a) return std::nullopt;
    return record_text(*a);
}

namespace {

constexpr std::string_view kEntity = "passive_asset";

Result<std::vector<PassiveAsset>> get_assets(App& app) {
    return db::with_db(app, [](db::Connection& c) { return db::asset::get_all_assets(c); });
}

Result<PassiveAsset> create_asset(App& app, std::string name, std::string asset_type, std::int64_t value_cents) {
    return db::with_db(app, [&](db::Connection& c) -> Result<PassiveAsset> {
        auto created =
            TRY(db::asset::insert_asset(c, CreateAssetInput{std::move(name), std::move(asset_type), value_cents}));
        db::audit::write_after_commit(c, kEntity, created.id, "create", std::nullopt, record_text(created));
        db::net_worth::record_snapshot_after_commit(c);
        return created;
    });
}

Result<PassiveAsset> update_asset(App& app, std::int64_t id, std::string name, std::string asset_type) {
    return db::with_db(app, [&](db::Connection& c) -> Result<PassiveAsset> {
        auto before = get_asset_json(c, id);
        auto updated = TRY(db::asset::update_asset(c, id, UpdateAssetInput{std::move(name), std::move(asset_type)}));
        // No snapshot: a new type moves the value to its bucket from the next snapshot on.
        db::audit::write_after_commit(c, kEntity, id, "update", before, record_text(updated));
        return updated;
    });
}

Result<PassiveAsset> update_asset_value(App& app, std::int64_t id, std::int64_t value_cents) {
    return db::with_db(app, [&](db::Connection& c) -> Result<PassiveAsset> {
        auto [old_value, updated] = TRY(db::asset::update_asset_value(c, id, value_cents));
        db::audit::write_after_commit(c, kEntity, id, "value_update", db::audit::cents_text(old_value),
                                      db::audit::cents_text(value_cents));
        db::net_worth::record_snapshot_after_commit(c);
        return std::move(updated);
    });
}

Result<void> delete_asset(App& app, std::int64_t id) {
    return db::with_db(app, [&](db::Connection& c) -> Result<void> {
        auto before = get_asset_json(c, id);
        TRY_VOID(db::asset::delete_asset(c, id));
        db::audit::write_after_commit(c, kEntity, id, "delete", before, std::nullopt);
        db::net_worth::record_snapshot_after_commit(c);
        return {};
    });
}

}  // namespace
}  // namespace asset

void register_asset_commands(Registry& r) {
    using namespace asset;
    r.sync("create_asset", create_asset, arg<std::string>("name"), arg<std::string>("asset_type"),
           arg<std::int64_t>("value_cents"));
    r.sync("get_assets", get_assets);
    r.sync("update_asset_value", update_asset_value, arg<std::int64_t>("id"), arg<std::int64_t>("value_cents"));
    r.sync("update_asset", update_asset, arg<std::int64_t>("id"), arg<std::string>("name"),
           arg<std::string>("asset_type"));
    r.sync("delete_asset", delete_asset, arg<std::int64_t>("id"));
}

}  // namespace tavio::commands
