#include "commands/danger_zone.hpp"

#include <filesystem>
#include <system_error>

#include <fmt/format.h>

#include "../datasets.hpp"
#include "app.hpp"
#include "db/danger_zone.hpp"
#include "db/mod.hpp"
#include "log.hpp"

TAVIO_LOG_TARGET("tavio_lib::commands::danger_zone");

namespace tavio::commands {

Result<void> delete_all_data(App& app) {
    // The lock is held to the end, the removal of the profiles folder included.
    return db::with_db(app, [&](db::Connection& c) -> Result<void> {
        const auto total = TRY(db::danger_zone::wipe_all(c));
        LOG_INFO("Danger Zone wipe complete: {} rows deleted", total);
        // Return the freed pages to the file system; the data is gone either way. In WAL mode the
        // rebuilt file reaches the database file only with the second checkpoint.
        if (auto r = c.execute_batch("PRAGMA wal_checkpoint(TRUNCATE); VACUUM; PRAGMA wal_checkpoint(TRUNCATE);"); !r)
            LOG_WARN("Post-wipe checkpoint/vacuum failed: {}", r.error().to_string());
        const auto root = TRY(::tavio::datasets::global_root(app));
        std::error_code ec;
        // remove_all does not follow a symbolic link in the folder's place; a missing folder is fine.
        std::filesystem::remove_all(root / "profiles", ec);
        if (ec) return fail(AppError::file(fmt::format("Failed to delete profiles: {}", ec.message())));
        return {};
    });
}

void register_danger_zone_commands(Registry& r) { r.sync("delete_all_data", delete_all_data); }

}  // namespace tavio::commands
