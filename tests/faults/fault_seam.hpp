// Injected I/O faults: one plan that numbers every I/O step of an operation, through the file seam
// (files::Ops) and through SQLite (a VFS that wraps the default one), and fails the Nth.
//
//     test::FaultPlan plan(root());          // counts files under root() only
//     test::FaultVfs vfs(plan);              // new SQLite connections go through the plan
//     app_.set_files(test::faulty_ops(plan));
//     for (std::uint64_t n = 1;; ++n) {
//         plan.arm(n);
//         auto r = call("import_backup");
//         if (!plan.fired()) break;          // n is past the last step: every step was failed once
//         ... the data is the old or the new state, and r says which ...
//     }
//
// A failed step does nothing and answers the error a full disk or a failing device gives
// (ENOSPC or EIO; SQLITE_FULL, SQLITE_IOERR_*); the steps after it run as usual.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "base/files.hpp"

struct sqlite3_vfs;

namespace tavio::test {

class FaultPlan {
public:
    // Only files whose path starts with `under` count (empty: every named file).
    explicit FaultPlan(std::filesystem::path under = {}) : under_(std::move(under)) {}

    // Fails the nth step from now on (1 = the next one); 0 fails none. Resets the count.
    void arm(std::uint64_t n);
    // Stops failing; what the armed run counted and failed stays readable.
    void disarm();
    // One more step of kind `what` (for example "sqlite write tavio.db-wal", "rename"); true when it
    // is the one to fail.
    bool step(std::string_view what, const std::filesystem::path& path);
    bool counts(const std::filesystem::path& path) const;

    std::uint64_t steps() const;
    bool fired() const;
    // The failed step, as "N: what path".
    std::string failed_step() const;
    // Every step since arm(), as "what name" (for diagnostics).
    std::vector<std::string> log() const;

private:
    std::filesystem::path under_;
    mutable std::mutex mu_;
    std::uint64_t target_ = 0;
    std::uint64_t count_ = 0;
    bool fired_ = false;
    std::string failed_;
    std::vector<std::string> log_;
};

// The operating system's file operations, each step counted by `plan`; `copy` is built on the
// counted open, write and fsync, so each of its steps can fail too.
files::Ops faulty_ops(FaultPlan& plan);

// While alive, the default SQLite VFS: it forwards to the previous default and fails the plan's
// step among xOpen (SQLITE_CANTOPEN), xWrite (SQLITE_FULL), xSync (SQLITE_IOERR_FSYNC), xTruncate
// (SQLITE_IOERR_TRUNCATE) and xDelete (SQLITE_IOERR_DELETE) of files the plan counts. Only
// connections opened while it is alive use it. One at a time.
class FaultVfs {
public:
    explicit FaultVfs(FaultPlan& plan);
    ~FaultVfs();
    FaultVfs(const FaultVfs&) = delete;
    FaultVfs& operator=(const FaultVfs&) = delete;

private:
    sqlite3_vfs* previous_ = nullptr;
};

// Copies the database file and its -wal beside it into `into` as a crash at this moment would
// leave them (the -shm is rebuilt from the log on the next open), and answers the copy's path.
std::filesystem::path crash_copy(const std::filesystem::path& db, const std::filesystem::path& into);

}  // namespace tavio::test
