#include "db/mod.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <vector>

#include <fmt/format.h>

#include "app.hpp"
#include "db/backup.hpp"
#include "base/log.hpp"
#include "base/paths.hpp"

TAVIO_LOG_TARGET("tavio_lib::db");

namespace tavio::db {

namespace {

// SQLite gives its sidecar files the mode of the database file, so creating the database 0600
// keeps the write-ahead log and shared-memory index private too.
void create_private_file_if_missing(const std::filesystem::path& path) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0) ::close(fd);
    // Any failure (it exists, the folder is missing) is left to SQLite's open to report.
}

}  // namespace

Result<Connection> init_db(const std::filesystem::path& dataset_dir) {
    if (auto ec = paths::create_private_dirs(dataset_dir))
        return fail(AppError::file(fmt::format("Failed to create app data directory: {}", ec.message())));
    return open_configured(dataset_dir / kDatabaseFileName);
}

Result<Connection> open_configured(const std::filesystem::path& path) {
    create_private_file_if_missing(path);
    auto conn = TRY(Connection::open(path));
    TRY_VOID(conn.set_busy_timeout(kBusyTimeoutMs));
    // Read the schema before anything writes: a file that is not a database or whose schema is
    // damaged fails here, untouched ("file is not a database", "database disk image is malformed").
    TRY(conn.query_value<std::int64_t>("SELECT count(*) FROM sqlite_master"));
    TRY_VOID(conn.execute_batch("PRAGMA journal_mode=WAL; PRAGMA foreign_keys=ON;"));
    LOG_INFO("Database opened at {}", quoted_path(path));
    TRY_VOID(run_migrations(conn));
    return conn;
}

Result<void> run_migrations(Connection& conn, std::span<const Migration> list) {
    TRY_VOID(conn.execute_batch(
        "CREATE TABLE IF NOT EXISTS schema_version (version INTEGER PRIMARY KEY, applied_at TEXT NOT NULL)"));
    const auto current = TRY(schema_version(conn));
    const int latest = list.empty() ? 0 : list.back().version;
    if (current > latest) {
        // Migrating down is impossible and writing with an older schema could damage the data.
        return fail(AppError::database(
            fmt::format("This database was created by a newer version of Tavio (schema version {}; this version "
                        "supports up to {}). Update Tavio to open it.",
                        current, latest)));
    }
    // A new database takes every migration in one transaction: one commit (and one sync of the
    // log) instead of one per migration, which is most of a first start's time, and a failure
    // leaves nothing worth keeping. An existing database takes each migration in its own
    // transaction, so a failure keeps the ones before it and the next open tries the failed one again.
    std::vector<int> applied;
    const auto apply = [&](const Migration& m) -> Result<void> {
        TRY_VOID(conn.execute_batch(m.sql));
        TRY(conn.execute("INSERT INTO schema_version (version, applied_at) VALUES (?1, datetime('now'))", m.version));
        return {};
    };
    if (current == 0) {
        auto tx = TRY(Transaction::begin(conn));
        for (const Migration& m : list) {
            TRY_VOID(apply(m));
            applied.push_back(m.version);
        }
        TRY_VOID(tx.commit());
    } else {
        for (const Migration& m : list) {
            if (m.version <= current) continue;
            {
                auto tx = TRY(Transaction::begin(conn));
                if (auto r = apply(m); !r) {
                    for (int v : applied) LOG_INFO("Applied migration v{}", v);
                    return r;
                }
                TRY_VOID(tx.commit());
            }
            applied.push_back(m.version);
        }
    }
    for (int v : applied) LOG_INFO("Applied migration v{}", v);
    LOG_INFO("Migrations complete. Current schema version: {}", latest);
    return {};
}

Result<std::int64_t> schema_version(Connection& conn) {
    return conn.query_value<std::int64_t>("SELECT COALESCE(MAX(version), 0) FROM schema_version");
}

Result<void> checkpoint(Connection& conn) { return conn.execute_batch("PRAGMA wal_checkpoint(TRUNCATE)"); }

Result<void> compact(Connection& conn) {
    return conn.execute_batch("PRAGMA wal_checkpoint(TRUNCATE); VACUUM; PRAGMA wal_checkpoint(TRUNCATE);");
}

Result<records::DbStatus> status(Connection& conn, const std::filesystem::path& db_path) {
    const auto journal_mode = TRY(conn.query_value<std::string>("PRAGMA journal_mode"));
    records::DbStatus s;
    s.schema_version = TRY(schema_version(conn));
    s.migrations_applied = TRY(conn.query_value<std::int64_t>("SELECT COUNT(*) FROM schema_version"));
    s.db_path = backup::path_text(db_path);
    s.wal_mode = journal_mode == "wal";
    return s;
}

// ---------------------------------------------------------------- DbState

DbState::Guard::~Guard() {
    if (lock_.owns_lock() && std::uncaught_exceptions() > uncaught_) state_->poisoned_.store(true);
}

Result<DbState::Guard> DbState::lock() {
    std::unique_lock lock(mu_);
    if (poisoned_.load()) return fail(AppError::database(std::string(kPoisonedLockMessage)));
    return Guard(*this, std::move(lock));
}

bool DbState::poisoned() const { return poisoned_.load(); }

std::shared_ptr<DbState> state_of(const App& app) { return app.try_state<DbState>(); }

// ---------------------------------------------------------------- helpers

std::string quoted_path(const std::filesystem::path& path) { return debug_quoted(path.native()); }

}  // namespace tavio::db
