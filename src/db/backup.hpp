// The file side of backup and restore: copying a database file, checking a file before it may
// replace the open database, and the restore itself with its roll-back. The sidecar path helpers
// (with_suffix, remove_sidecars) live in db/sidecar.hpp in the same namespace.
//
// A restore never writes over the database file: the picked file is copied beside it, that copy is
// checked, a complete safety copy of the current file is made, and the checked copy is renamed
// into place. Any failure after the connection was parked puts the safety copy back and reopens.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <limits>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "db/sidecar.hpp"
#include "db/sqlite.hpp"
#include "base/error.hpp"
#include "base/files.hpp"

namespace tavio::db::backup {

inline constexpr std::string_view kSafetySuffix = ".pre-restore";
inline constexpr std::string_view kInvalidBackupMessage = "Invalid backup file";
inline constexpr std::string_view kBackupWalMessage =
    "This backup file cannot be restored: the write-ahead log beside it (its name ending in \"-wal\") holds "
    "changes that are not in the file yet. Close every program that uses the file, or save a backup with "
    "Export, then try again.";
inline constexpr std::string_view kOwnDatabaseMessage =
    "This is the open profile's own database: pick a backup file to restore from";
inline constexpr std::string_view kOtherProfileMessage = "Cannot restore from a file inside another profile's data";

// Copies, renames and flushes go through `ops` (the App's file seam in the product), so tests can
// make any of them fail.

// The largest file a restore reads: anything longer is refused before a byte of it is copied.
inline constexpr std::uintmax_t kMaxBackupBytes = std::uintmax_t{2} << 30;  // 2 GiB

// The largest id, AUTOINCREMENT counter, count and net-worth snapshot total (either way) a restore
// takes: the largest whole number the interface's numbers hold exactly (2^53 - 1). Our writes stay
// far below it, and the differences the reads take of two totals stay inside 64 bits.
inline constexpr std::int64_t kMaxExactInteger = (std::int64_t{1} << 53) - 1;
// The positions a restore takes (a group's or category's sort_order, a project's priority): the
// reads take them as 32-bit numbers and a create puts the new row at the largest plus one, so
// within 32 bits and one short of the top.
inline constexpr std::int64_t kMinPosition = std::numeric_limits<std::int32_t>::min();
inline constexpr std::int64_t kMaxPosition = std::numeric_limits<std::int32_t>::max() - 1;

// A consistent copy of the database behind `conn`, taken with SQLite's online backup into
// `<db_path>.export` beside the database and unlinked once complete: only the open descriptor is
// left, so nothing of it stays behind whatever happens next (a crash during the copy leaves the
// named file, which remove_restore_leftovers removes at the next start). Closes it when destroyed.
class ExportCopy {
public:
    explicit ExportCopy(int fd) : fd_(fd) {}
    ExportCopy(ExportCopy&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    ExportCopy& operator=(ExportCopy&&) = delete;
    ExportCopy(const ExportCopy&) = delete;
    ~ExportCopy();
    int fd() const { return fd_; }

private:
    int fd_ = -1;
};

// Takes the export copy. The caller holds the database state's lock. `conn` must be the
// connection to the file at `db_path` (anything else, a parked in-memory database say, is
// refused). Failures are the file error "Failed to copy database: {}".
Result<ExportCopy> copy_for_export(Connection& conn, const std::filesystem::path& db_path,
                                   const files::Ops& ops = files::os());

// Writes the export copy to `dest` so that `dest` is never left half written and a crash leaves
// nothing beside it: into an unnamed file (O_TMPFILE) in `dest`'s folder, flushed and then linked
// in under its name (replacing a file already there through a hidden name renamed over it). Where
// the file system refuses unnamed files, a hidden temporary file beside `dest` renamed over it once
// complete. Needs no lock. Failures are the file error "Failed to copy database: {}".
Result<void> place_backup(const ExportCopy& copy, const std::filesystem::path& dest,
                          const files::Ops& ops = files::os());

// copy_for_export and place_backup in one go.
Result<void> write_backup(Connection& conn, const std::filesystem::path& db_path, const std::filesystem::path& dest,
                          const files::Ops& ops = files::os());

// Whether `dest` is the database file at `db_path` or one of its sidecars, by name or as the same
// file: a backup written there would replace the open database (or its log) under its connection.
bool is_database_file(const std::filesystem::path& dest, const std::filesystem::path& db_path);

// Whether `dest` is the data root `root` or anything inside it (every profile's folder and
// database, the registry and its companion files), by name or once links are resolved: a backup
// written there would replace the application's own files.
bool is_inside_data_root(const std::filesystem::path& dest, const std::filesystem::path& root);

// The canonical form of a picked backup file; one that cannot be resolved is the file error
// "Cannot read backup file: {}" with the system's reason.
Result<std::filesystem::path> canonical_source(const std::filesystem::path& picked);

// The canonical form of a folder, or the folder as given when it cannot be resolved.
std::filesystem::path canonical_or_given(const std::filesystem::path& dir);

// Whether a picked file may be restored into the dataset whose folder is `dataset_dir` under the
// data root `root`: never the open database itself (OpenDatabase), nothing of another dataset
// (OtherProfile). All paths are canonical; "inside" compares whole path components.
enum class SourceRule { Allowed, OpenDatabase, OtherProfile };
SourceRule restorable_source(const std::filesystem::path& source, const std::filesystem::path& db_path,
                             const std::filesystem::path& root, const std::filesystem::path& dataset_dir);
// restorable_source(...) == Allowed.
bool is_restorable_source(const std::filesystem::path& source, const std::filesystem::path& db_path,
                          const std::filesystem::path& root, const std::filesystem::path& dataset_dir);

// Checks a file (plain path, no create, schema not trusted, nothing written). Before SQLite opens
// it: a regular file of at most kMaxBackupBytes, starting with SQLite's header, whose length is the
// one its header gives (page size times page count). Then: it must pass the integrity check (CHECK
// constraints left out until the schema is known to be ours), record a schema version this build
// knows, hold the table budget_groups, and hold exactly the tables and indexes the
// migrations up to its version create (no views or triggers of its own; SQLite's own statistics
// tables sqlite_stat1 and sqlite_stat4 are allowed), compared by structure, not spelling: each
// table's columns (name, type, NOT NULL, default, primary key, hidden or generated) and foreign
// keys (with their actions), each index's columns, uniqueness and partiality, and each
// statement's SQL normalised for spacing, comments, keyword case and quoting (CHECK constraints,
// collations, index expressions). Last, its rows hold only what our writes store: each column the
// storage class of its type (INTEGER integers, TEXT text, REAL numbers, BLOB blobs; NULL only
// where allowed), money, odometer and interval columns within the limits the stores keep them in
// (money::kMaxCents, vehicle::kMaxKm, vehicle::kMaxIntervalMonths), positions within
// kMinPosition..kMaxPosition, ids, AUTOINCREMENT counters, hint counts and net-worth totals within
// kMaxExactInteger, every CHECK constraint kept, and every foreign key pointing at a row; and
// SQLite's own check of the CHECK constraints (on a read-write connection, the only kind that
// evaluates them; nothing is written). Any failure is the file error "Invalid backup file", with
// the reason (for a row: its table, column and rowid) in the WARN line. Sidecars SQLite leaves
// beside `path` while reading (and a stale rollback journal) are removed, so only call this on a
// file of our own.
Result<void> validate_backup_file(const std::filesystem::path& path);

// A picked file copied beside the database at `db_path` (as `<db_path>.restore`) and checked
// there, waiting to be installed. Holds the process's restore turn: two restores never overlap.
// The copy is removed when this goes away.
class StagedBackup {
public:
    StagedBackup(std::filesystem::path path, std::unique_lock<std::mutex> turn)
        : path_(std::move(path)), turn_(std::move(turn)) {}
    StagedBackup(StagedBackup&& other) noexcept
        : path_(std::exchange(other.path_, {})), turn_(std::move(other.turn_)) {}
    StagedBackup& operator=(StagedBackup&&) = delete;
    StagedBackup(const StagedBackup&) = delete;
    ~StagedBackup();
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
    std::unique_lock<std::mutex> turn_;
};

// Reads the picked file `source` (canonical, already allowed by is_restorable_source) for a
// restore into the database at `db_path`, without the database state's lock: a source that is not
// a regular file, is larger than kMaxBackupBytes or whose header is not SQLite's or disagrees with
// its length is refused before anything is copied (kInvalidBackupMessage), and so is one with a
// write-ahead log beside it that is not empty (kBackupWalMessage); then it is copied beside the
// database and that copy is checked (validate_backup_file): the file installed is the file that
// was checked, whatever happens to the picked one meanwhile.
Result<StagedBackup> stage_backup(const std::filesystem::path& db_path, const std::filesystem::path& source,
                                  const files::Ops& ops = files::os());

// Replaces the database at `db_path` with the staged copy. `slot` is the open dataset's
// connection, replaced in place; the caller holds the database state's lock. On failure the
// previous database is back in place and open, or `slot` is empty when the file at `db_path`
// cannot be opened at all (see roll_back), and the answer is the failing step's error.
Result<void> install_backup(std::optional<Connection>& slot, const std::filesystem::path& db_path,
                            const StagedBackup& staged, const files::Ops& ops = files::os());

// How far a restore got, which decides what a roll-back has to undo.
enum class RestoreStage {
    Parked,         // the connection is parked; the database file is unchanged
    SafetyCopied,   // the safety copy is complete; the database file is unchanged
    Installed,      // the checked copy replaced the database file
};

// Undoes a failed restore: puts the safety copy back when the file was replaced, reopens the
// database into `slot`, removes the safety copy. When the database at `db_path` cannot be opened
// (the file was replaced by a folder meanwhile, say), `slot` is left empty: no command reads or
// exports the parked in-memory database. Answers `error`; when the safety copy could not be put
// back it is kept and its path is added to the message. Its own failures are only logged.
AppError roll_back(std::optional<Connection>& slot, const std::filesystem::path& db_path,
                   const std::filesystem::path& safety_path, RestoreStage stage, AppError error,
                   const files::Ops& ops = files::os());

// Removes what an interrupted restore or export of the database at `db_path` left beside it: the
// copy of the picked file (`.restore`, with its sidecars), an incomplete safety copy
// (`.pre-restore.partial`) and an export copy (`.export`, with its journal).
// A complete safety copy (`.pre-restore`) is kept: after a failed roll-back it is the only copy of
// the previous data. Answers what was removed; failures are skipped. Only at start-up.
std::vector<std::filesystem::path> remove_restore_leftovers(const std::filesystem::path& db_path);

// A path as display text: bytes that are not valid UTF-8 become U+FFFD.
std::string path_text(const std::filesystem::path& path);

}  // namespace tavio::db::backup
