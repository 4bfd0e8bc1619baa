// Opening a dataset database (WAL, foreign keys, busy timeout, migrations) and the database state:
// the one open connection of the active dataset behind one mutex.
//
// Every database command reaches the data through with_db:
//
//     return db::with_db(app, [&](db::Connection& c) -> Result<Account> { ... });
//
// A poisoned lock answers AppError::Database "poisoned lock: another task failed inside"; no open
// dataset answers AppError::not_configured(). Lock order: the registry lock first, then this one.
#pragma once

#include <atomic>
#include <exception>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "db/migrations.hpp"
#include "db/sqlite.hpp"
#include "base/error.hpp"
#include "records/onboarding.hpp"

namespace tavio {
class App;
}

namespace tavio::db {

inline constexpr std::string_view kDatabaseFileName = "tavio.db";
inline constexpr std::string_view kPoisonedLockMessage = "poisoned lock: another task failed inside";
inline constexpr int kBusyTimeoutMs = 5000;

// Creates `dataset_dir` (private, 0700) and opens `dataset_dir/tavio.db` with open_configured.
Result<Connection> init_db(const std::filesystem::path& dataset_dir);

// Opens (creating, private 0600) a database file in the configuration every connection uses:
// extended result codes, 5 s busy timeout, WAL, foreign keys on; then brings it to the latest
// schema version. A file that is not a database, is corrupt or records a newer schema version
// than this build knows is refused with a database error and left untouched.
Result<Connection> open_configured(const std::filesystem::path& path);

// The migration runner: applies every migration of `list` above the recorded version, each with its
// schema_version row, all in one transaction (a failure leaves the recorded version and schema as
// they were). Exposed so tests can build older schemas.
Result<void> run_migrations(Connection& conn, std::span<const Migration> list = migrations());

// The highest version in schema_version (0 when it holds none). The table must exist.
Result<std::int64_t> schema_version(Connection& conn);

// Folds the write-ahead log into the database file and empties it (wal_checkpoint TRUNCATE).
Result<void> checkpoint(Connection& conn);

// Gives the free pages back to the file system: checkpoint, VACUUM, checkpoint (in WAL mode the
// rebuilt file reaches the database file only with the second checkpoint).
Result<void> compact(Connection& conn);

// The database status diagnostic of the connection to the file at `db_path`: the path as text,
// whether its journal mode is WAL, the schema version and the number of migrations recorded.
Result<records::DbStatus> status(Connection& conn, const std::filesystem::path& db_path);

// The open dataset: identifier and connection, replaced together.
struct ActiveDataset {
    std::optional<std::string> id;
    std::optional<Connection> conn;
};

// One mutex around the ActiveDataset. A guard destroyed while an exception unwinds marks the lock
// poisoned; from then on every lock() fails until the process restarts.
class DbState {
public:
    class Guard {
    public:
        Guard(Guard&& other) noexcept = default;
        Guard& operator=(Guard&&) = delete;
        Guard(const Guard&) = delete;
        ~Guard();
        ActiveDataset& operator*() const { return state_->active_; }
        ActiveDataset* operator->() const { return &state_->active_; }

    private:
        friend class DbState;
        Guard(DbState& s, std::unique_lock<std::mutex> l)
            : state_(&s), lock_(std::move(l)), uncaught_(std::uncaught_exceptions()) {}
        DbState* state_;
        std::unique_lock<std::mutex> lock_;
        int uncaught_;
    };

    DbState() = default;
    DbState(const DbState&) = delete;
    DbState& operator=(const DbState&) = delete;

    // Takes the mutex; a poisoned one is released at once and answers kPoisonedLockMessage.
    Result<Guard> lock();
    bool poisoned() const;

private:
    std::mutex mu_;
    std::atomic<bool> poisoned_{false};
    ActiveDataset active_;
};

// The DbState registered with the application, or nullptr before start-up registers it.
std::shared_ptr<DbState> state_of(const App& app);

// Runs `f(Connection&)` (answering Result<T>) on the open connection with the lock held.
template <class F>
auto with_db(DbState& state, F&& f) -> std::invoke_result_t<F, Connection&> {
    auto guard = TRY(state.lock());
    if (!guard->conn) return fail(AppError::not_configured());
    return std::forward<F>(f)(*guard->conn);
}

template <class F>
auto with_db(const App& app, F&& f) -> std::invoke_result_t<F, Connection&> {
    auto state = state_of(app);
    if (!state) return fail(AppError::not_configured());
    return with_db(*state, std::forward<F>(f));
}

// Runs `f(ActiveDataset&)` with the lock held, whether or not a dataset is open (switching,
// restore, reading the open dataset's id).
template <class F>
auto with_active(DbState& state, F&& f) -> std::invoke_result_t<F, ActiveDataset&> {
    auto guard = TRY(state.lock());
    return std::forward<F>(f)(*guard);
}

template <class F>
auto with_active(const App& app, F&& f) -> std::invoke_result_t<F, ActiveDataset&> {
    auto state = state_of(app);
    if (!state) return fail(AppError::not_configured());
    return with_active(*state, std::forward<F>(f));
}

// A path between double quotes with backslash escapes, as log lines print paths.
std::string quoted_path(const std::filesystem::path& path);

}  // namespace tavio::db
