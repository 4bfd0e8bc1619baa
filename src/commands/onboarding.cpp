#include "commands/onboarding.hpp"

#include "commands/registry.hpp"
#include "data_root/datasets.hpp"
#include "db/onboarding.hpp"

namespace tavio::commands {

namespace {

Result<records::DbStatus> get_db_status(App& app) {
    const auto root = TRY(::tavio::datasets::global_root(app));
    // The folder and the figures are read under one hold of the lock, so they always describe the
    // same dataset even while a switch is under way.
    return db::with_active(app, [&](db::ActiveDataset& a) -> Result<records::DbStatus> {
        if (!a.id || !a.conn) return fail(AppError::not_configured());
        const auto dir = TRY(::tavio::datasets::dataset_dir_from_root(root, *a.id));
        return db::status(*a.conn, dir / db::kDatabaseFileName);
    });
}

}  // namespace

void register_onboarding_commands(Registry& r) {
    r.sync("get_db_status", get_db_status);
    r.sync_db("check_onboarding_status", db::onboarding::status);
    r.sync_db("complete_onboarding", db::onboarding::complete);
}

}  // namespace tavio::commands
