#include "commands/danger_zone.hpp"

#include "commands/registry.hpp"
#include "data_root/datasets.hpp"
#include "db/danger_zone.hpp"
#include "base/log.hpp"

TAVIO_LOG_TARGET("tavio_lib::commands::danger_zone");

namespace tavio::commands {

namespace {

Result<void> delete_all_data(App& app) {
    // The lock is held to the end, the removal of the profiles folder included.
    return db::with_db(app, [&](db::Connection& c) -> Result<void> {
        const auto total = TRY(db::danger_zone::wipe_all(c));
        LOG_INFO("Danger Zone wipe complete: {} rows deleted", total);
        // Return the freed pages to the file system; the data is gone either way.
        if (auto r = db::compact(c); !r) LOG_WARN("Post-wipe checkpoint/vacuum failed: {}", r.error().to_string());
        const auto root = TRY(::tavio::datasets::global_root(app));
        return ::tavio::datasets::remove_profiles_folder(root);
    });
}

}  // namespace

void register_danger_zone_commands(Registry& r) { r.sync("delete_all_data", delete_all_data); }

}  // namespace tavio::commands
