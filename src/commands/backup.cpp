#include "commands/backup.hpp"

#include <chrono>
#include <filesystem>
#include <optional>

#include <fmt/format.h>

#include "app.hpp"
#include "base/clock.hpp"
#include "commands/registry.hpp"
#include "data_root/datasets.hpp"
#include "base/date.hpp"
#include "db/backup.hpp"
#include "base/log.hpp"
#include "records/backup.hpp"
#include "shell/dialogs.hpp"

TAVIO_LOG_TARGET("tavio_lib::commands::backup");

namespace tavio::commands {

namespace fs = std::filesystem;
using ::tavio::datasets::dataset_dir_from_root;
using ::tavio::datasets::global_root;

namespace {

const std::vector<shell::DialogFilter>& backup_filters() {
    static const std::vector<shell::DialogFilter> filters{{"SQLite Database", {"db"}}};
    return filters;
}

std::string suggested_backup_name(const Clock& clock) {
    return fmt::format("tavio-backup-{}.db", date::text(date::local_today(clock)));
}

// JSON null when the save dialog was cancelled, else a BackupResult.
Result<OJson> export_backup(App& app) {
    if (!app.dialogs().can_open()) return fail(shell::no_dialog_error());
    const fs::path root = TRY(global_root(app));
    auto state = db::state_of(app);
    if (!state) return fail(AppError::not_configured());

    std::string dataset_id;
    fs::path db_path;
    TRY_VOID(db::with_active(*state, [&](db::ActiveDataset& a) -> Result<void> {
        if (!a.conn) return fail(AppError::not_configured());
        TRY_VOID(db::checkpoint(*a.conn));
        if (!a.id) return fail(AppError::not_configured());
        dataset_id = *a.id;
        db_path = TRY(dataset_dir_from_root(root, dataset_id)) / db::kDatabaseFileName;
        return {};
    }));

    // The dialog waits for the user without the lock.
    auto dest = shell::local_file(app.dialogs().save_file("", suggested_backup_name(app.clock()), backup_filters()));
    if (!dest) return OJson(nullptr);
    // Writing there would replace the open database (or its log) under its own connection.
    if (db::backup::is_database_file(*dest, db_path)) return fail(AppError::file("Cannot save a backup over the open database"));
    // Nor anywhere among the application's own files: another profile's database, the registry.
    if (db::backup::is_inside_data_root(*dest, root))
        return fail(AppError::validation(fmt::format(
            "Cannot save a backup inside Tavio's data folder ({}): choose a folder outside it", db::backup::path_text(root))));

    const files::Ops& ops = app.files();
    // The consistent copy is taken under the lock; writing it to the chosen place is not.
    std::optional<db::backup::ExportCopy> copy;
    TRY_VOID(db::with_active(*state, [&](db::ActiveDataset& a) -> Result<void> {
        if (!a.conn || !a.id) return fail(AppError::not_configured());
        if (*a.id != dataset_id)
            return fail(AppError::file("The open dataset changed while the backup was being saved; nothing was written"));
        copy.emplace(TRY(db::backup::copy_for_export(*a.conn, db_path, ops)));
        return {};
    }));
    TRY_VOID(db::backup::place_backup(*copy, *dest, ops));

    records::BackupResult result{db::backup::path_text(*dest)};
    LOG_INFO("Database backup exported to {}", result.path);
    return OJson(result);
}

// false when the open dialog was cancelled, true once the restore is done.
Result<bool> import_backup(App& app) {
    if (!app.dialogs().can_open()) return fail(shell::no_dialog_error());
    auto picked = shell::local_file(app.dialogs().pick_file("", backup_filters()));
    if (!picked) return false;

    const fs::path root = TRY(global_root(app));
    const fs::path canonical_root = db::backup::canonical_or_given(root);
    const fs::path source = TRY(db::backup::canonical_source(*picked));

    auto state = db::state_of(app);
    if (!state) return fail(AppError::not_configured());
    const files::Ops& ops = app.files();
    // Where the file would go, and whether it may: a short hold of the lock.
    std::string dataset_id;
    fs::path db_path;
    TRY_VOID(db::with_active(*state, [&](db::ActiveDataset& a) -> Result<void> {
        if (!a.id) return fail(AppError::not_configured());
        const fs::path dataset_dir = TRY(dataset_dir_from_root(canonical_root, *a.id));
        db_path = dataset_dir / db::kDatabaseFileName;
        switch (db::backup::restorable_source(source, db_path, canonical_root, dataset_dir)) {
            case db::backup::SourceRule::Allowed: break;
            case db::backup::SourceRule::OpenDatabase:
                return fail(AppError::file(std::string(db::backup::kOwnDatabaseMessage)));
            case db::backup::SourceRule::OtherProfile:
                return fail(AppError::file(std::string(db::backup::kOtherProfileMessage)));
        }
        if (!a.conn) return fail(AppError::not_configured());
        dataset_id = *a.id;
        return {};
    }));
    // Reading, copying and checking the picked file take as long as the file is large or slow:
    // no other command waits for them.
    const auto staged = TRY(db::backup::stage_backup(db_path, source, ops));
    // Held across the safety copy, the swap, the reopening and any roll-back: no other command
    // sees the restore.
    TRY_VOID(db::with_active(*state, [&](db::ActiveDataset& a) -> Result<void> {
        if (!a.id || !a.conn) return fail(AppError::not_configured());
        if (*a.id != dataset_id)
            return fail(AppError::file("The open dataset changed while the backup was being read; nothing was restored"));
        if (auto installed = db::backup::install_backup(a.conn, db_path, staged, ops); !installed) {
            // The profile's database could not even be reopened: no dataset is open until one is
            // selected again (which opens it afresh), so every command says so.
            if (!a.conn) a.id.reset();
            return installed;
        }
        LOG_INFO("Database restored from {}", db::backup::path_text(*picked));
        return {};
    }));
    return true;
}

}  // namespace

void register_backup_commands(Registry& r) {
    // Whether this shell can open a file dialog at all, so the interface can say so before asking.
    r.sync("can_choose_files", [](App& app) -> Result<bool> { return app.dialogs().can_open(); });
    r.async("export_backup", export_backup);
    r.async("import_backup", import_backup);
}

}  // namespace tavio::commands
