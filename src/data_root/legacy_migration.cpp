/*
 * Brings data stored under an older name into the current layout in two phases. The first renames
 * the whole legacy folder to the data root when there is no root yet; the second goes through the
 * root and its dataset folders and renames the legacy database in each. Phase one has to run
 * first, so that databases arriving with the moved folder are found under the root. Work already
 * done no longer matches the checks on disk, so a run stopped by a failure can be repeated.
 */
#include "data_root/legacy_migration.hpp"

#include <system_error>

#include <fmt/format.h>

#include "data_root/datasets.hpp"
#include "db/mod.hpp"
#include "db/sidecar.hpp"
#include "db/sqlite.hpp"

namespace fs = std::filesystem;

namespace tavio::app_migration {

namespace {

AppError file_error(std::string text) { return AppError::file(std::move(text)); }

// Follows links, so a dangling link counts as absent, just like a missing path: the status call
// sets the error code for both.
bool exists_following(const fs::path& p) {
    std::error_code ec;
    (void)fs::status(p, ec);
    return !ec;
}

// Phase 1: the legacy root becomes the data root when there is none yet.
Result<void> move_legacy_root(const fs::path& root, const fs::path& legacy, MigrationOutcome& out,
                              const files::Ops& ops) {
    std::error_code ec;
    // Inspects the entry itself, because a followed link would pass for a real directory and the
    // rename would move only the link.
    const fs::file_status own = fs::symlink_status(legacy, ec);
    if (!ec && fs::is_symlink(own)) {
        return fail(file_error(fmt::format("{} is a symbolic link; refusing to migrate it because the data it points at "
                                           "may live anywhere. Move or replace it with a real directory",
                                           legacy.string())));
    }
    if (ec || !fs::is_directory(own)) return {};
    if (!exists_following(root)) {
        const fs::path parent = root.parent_path();
        fs::create_directories(parent, ec);
        if (ec) return fail(file_error(fmt::format("Failed to prepare {}: {}", parent.string(), ec.message())));
        if ((ec = ops.rename(legacy, root))) {
            return fail(file_error(fmt::format("Failed to move existing application data from {} to {}: {}",
                                               legacy.string(), root.string(), ec.message())));
        }
        out.moved_from = legacy;
    } else {
        out.left_in_place = legacy;
    }
    return {};
}

// The data root, then each usable-id folder of `datasets` that is a real directory.
Result<std::vector<fs::path>> candidate_dirs(const fs::path& root) {
    std::vector<fs::path> dirs{root};
    const fs::path folder = root / datasets::kDatasetsFolder;
    const auto read_error = [&](const std::error_code& ec) {
        return fail(file_error(fmt::format("Failed to read {}: {}", folder.string(), ec.message())));
    };
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    if (ec) {
        // Without a datasets folder the root is still a candidate, as it can hold a database of
        // its own.
        if (ec == std::errc::no_such_file_or_directory) return dirs;
        return read_error(ec);
    }
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec) return read_error(ec);
        const fs::path p = it->path();
        if (!datasets::is_usable_id(p.filename().native())) continue;
        std::error_code sec;
        if (!fs::is_directory(p, sec)) continue;
        std::error_code lec;
        // `is_directory` above follows links, so a second look at the entry itself is needed to
        // leave out links to directories.
        const fs::file_status own = fs::symlink_status(p, lec);
        if (!lec && fs::is_symlink(own)) continue;
        dirs.push_back(p);
    }
    // A failed increment turns the iterator into the end iterator and leaves the loop, so only
    // this check tells a broken listing from a finished one.
    if (ec) return read_error(ec);
    return dirs;
}

// Phase 2 for one folder: flush the legacy database's write-ahead log, then rename it.
Result<void> rename_in(const fs::path& dir, MigrationOutcome& out, const files::Ops& ops) {
    const fs::path legacy = dir / kLegacyDatabaseName;
    const fs::path current = dir / "tavio.db";
    std::error_code ec;
    if (!fs::is_regular_file(legacy, ec)) return {};
    // With both databases present neither is touched; the folder is reported and the run goes on
    // with the next one.
    if (exists_following(current)) {
        out.conflict_dirs.push_back(dir);
        return {};
    }
    {
        auto conn = db::Connection::open(legacy, db::OpenFlags{false, false});
        if (!conn) return fail(file_error(fmt::format("Failed to open {}: {}", legacy.string(), conn.error().message)));
        if (auto r = db::checkpoint(*conn); !r) {
            return fail(file_error(
                fmt::format("Failed to flush the write-ahead log of {}: {}", legacy.string(), r.error().message)));
        }
        // Closing the last connection removes the emptied log.
    }
    // SQLite finds the log by the database's name, so renaming the main file alone would separate
    // it from changes still in the log. The connection's scope has to end before this check.
    if (exists_following(db::backup::with_suffix(legacy, "-wal"))) {
        return fail(file_error(
            fmt::format("{} still has an unflushed write-ahead log; renaming it would lose data", legacy.string())));
    }
    if ((ec = ops.rename(legacy, current))) {
        return fail(file_error(
            fmt::format("Failed to rename {} to {}: {}", legacy.string(), current.string(), ec.message())));
    }
    // Clears both names: a stale log beside the new name would be taken for the renamed database's
    // own.
    db::backup::remove_sidecars(legacy);
    db::backup::remove_sidecars(current);
    out.renamed_dirs.push_back(dir);
    return {};
}

}  // namespace

Result<MigrationOutcome> migrate_from_legacy_identity(const fs::path& root, const std::optional<fs::path>& legacy_root,
                                                      const files::Ops& ops) {
    MigrationOutcome out;
    if (legacy_root && *legacy_root != root) TRY_VOID(move_legacy_root(root, *legacy_root, out, ops));

    std::error_code ec;
    if (!fs::is_directory(root, ec)) return out;
    for (const fs::path& dir : TRY(candidate_dirs(root))) TRY_VOID(rename_in(dir, out, ops));
    return out;
}

}  // namespace tavio::app_migration
