#include "commands/onboarding.hpp"

#include "../datasets.hpp"
#include "app.hpp"
#include "db/backup.hpp"
#include "db/mod.hpp"
#include "db/onboarding.hpp"

namespace tavio::commands {

void to_json(nlohmann::ordered_json& j, const OnboardingStatus& s) {
    j = nlohmann::ordered_json{{"needs_onboarding", s.needs_onboarding}, {"setup_incomplete", s.setup_incomplete}};
}

void to_json(nlohmann::ordered_json& j, const DbStatus& s) {
    j = nlohmann::ordered_json{{"db_path", s.db_path},
                               {"wal_mode", s.wal_mode},
                               {"schema_version", s.schema_version},
                               {"migrations_applied", s.migrations_applied}};
}

Result<DbStatus> get_db_status(App& app) {
    const auto root = TRY(::tavio::datasets::global_root(app));
    // The folder and the figures are read under one hold of the lock, so they always describe the
    // same dataset even while a switch is under way.
    return db::with_active(app, [&](db::ActiveDataset& a) -> Result<DbStatus> {
        if (!a.id || !a.conn) return fail(AppError::not_configured());
        const auto dir = TRY(::tavio::datasets::dataset_dir_from_root(root, *a.id));
        db::Connection& c = *a.conn;
        const auto journal_mode = TRY(c.query_value<std::string>("PRAGMA journal_mode"));
        DbStatus s;
        s.schema_version = TRY(c.query_value<std::int64_t>("SELECT COALESCE(MAX(version), 0) FROM schema_version"));
        s.migrations_applied = TRY(c.query_value<std::int64_t>("SELECT COUNT(*) FROM schema_version"));
        s.db_path = db::backup::path_text(dir / db::kDatabaseFileName);
        s.wal_mode = journal_mode == "wal";
        return s;
    });
}

Result<OnboardingStatus> check_onboarding_status(App& app) {
    return db::with_db(app, [](db::Connection& c) -> Result<OnboardingStatus> {
        const auto s = TRY(db::onboarding::status(c));
        return OnboardingStatus{s.needs_onboarding, s.setup_incomplete};
    });
}

Result<void> complete_onboarding(App& app) {
    return db::with_db(app, [](db::Connection& c) { return db::onboarding::complete(c); });
}

void register_onboarding_commands(Registry& r) {
    r.sync("get_db_status", get_db_status);
    r.sync("check_onboarding_status", check_onboarding_status);
    r.sync("complete_onboarding", complete_onboarding);
}

}  // namespace tavio::commands
