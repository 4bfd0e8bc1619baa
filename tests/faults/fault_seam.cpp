/*
 * Makes one chosen file operation fail, by counting operations and comparing each number with an
 * armed target. FaultPlan holds the count and the log; faulty_ops() feeds it from the program's
 * own file operations, and FaultVfs from SQLite's, through a VFS laid over the default one. Both
 * ask the plan before the real call, so a step chosen to fail never reaches the disk. The VFS
 * callbacks find the plan through globals, which is why only one FaultVfs may live at a time.
 * crash_copy() takes a database's files as they stand, for opening elsewhere.
 */
#include "faults/fault_seam.hpp"

#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <fmt/format.h>

namespace tavio::test {

namespace fs = std::filesystem;

// Steps are numbered from 1 after this call, so arm(0) counts without failing anything. A test can
// run once that way, read steps(), then repeat the run with 1, 2 and so on up to that number.
void FaultPlan::arm(std::uint64_t n) {
    std::lock_guard lock(mu_);
    target_ = n;
    count_ = 0;
    fired_ = false;
    failed_.clear();
    log_.clear();
}

// Only the target is cleared: the count, the log and the failed step stay readable, and later
// steps are still counted.
void FaultPlan::disarm() {
    std::lock_guard lock(mu_);
    target_ = 0;
}

// A plain text prefix test: with under_ "/tmp/a", "/tmp/a/x" counts and "/tmp/b/x" doesn't. An
// empty path counts only when no filter is set.
bool FaultPlan::counts(const fs::path& path) const {
    if (under_.empty()) return true;
    const auto& p = path.native();
    const auto& u = under_.native();
    return p.size() >= u.size() && p.compare(0, u.size(), u) == 0;
}

// True tells the caller to fail instead of doing the operation. After arm(2), an open is step 1
// and passes, a write is step 2 and fails, and an fsync is step 3 and passes again. Paths outside
// the filter don't move the count.
bool FaultPlan::step(std::string_view what, const fs::path& path) {
    if (!counts(path)) return false;
    std::lock_guard lock(mu_);
    ++count_;
    log_.push_back(fmt::format("{} {}", what, path.filename().string()));
    if (count_ != target_) return false;
    fired_ = true;
    failed_ = fmt::format("{}: {} {}", count_, what, path.string());
    return true;
}

std::uint64_t FaultPlan::steps() const {
    std::lock_guard lock(mu_);
    return count_;
}

bool FaultPlan::fired() const {
    std::lock_guard lock(mu_);
    return fired_;
}

std::string FaultPlan::failed_step() const {
    std::lock_guard lock(mu_);
    return failed_;
}

std::vector<std::string> FaultPlan::log() const {
    std::lock_guard lock(mu_);
    return log_;
}

// ---------------------------------------------------------------- the file seam

namespace {

// The path behind an open descriptor, for the plan's filter and its log.
fs::path fd_path(int fd) {
    // Linux keeps a link to each open file there. If it can't be read the path is empty, so a plan
    // with a filter leaves that operation alone.
    std::error_code ec;
    auto p = fs::read_symlink(fmt::format("/proc/self/fd/{}", fd), ec);
    return ec ? fs::path() : p;
}

std::error_code no_space() { return std::make_error_code(std::errc::no_space_on_device); }
std::error_code io_error() { return std::make_error_code(std::errc::io_error); }

}  // namespace

// The operations keep a reference to the plan, which must outlive them.
files::Ops faulty_ops(FaultPlan& plan) {
    const files::Ops& real = files::os();
    files::Ops ops;
    ops.open = [&plan, &real](const fs::path& path, int flags, unsigned mode) -> std::expected<int, std::error_code> {
        if (plan.step("open", path)) return std::unexpected(io_error());
        return real.open(path, flags, mode);
    };
    ops.write = [&plan, &real](int fd, std::string_view bytes) -> std::expected<std::size_t, std::error_code> {
        if (plan.step("write", fd_path(fd))) return std::unexpected(no_space());
        return real.write(fd, bytes);
    };
    ops.fsync = [&plan, &real](int fd) -> std::error_code {
        if (plan.step("fsync", fd_path(fd))) return io_error();
        return real.fsync(fd);
    };
    ops.rename = [&plan, &real](const fs::path& from, const fs::path& to) -> std::error_code {
        // Filtered and logged under the destination, the name the file is about to take.
        if (plan.step("rename", to)) return io_error();
        return real.rename(from, to);
    };
    ops.remove = [&plan, &real](const fs::path& path) -> std::error_code {
        if (plan.step("remove", path)) return io_error();
        return real.remove(path);
    };
    // The copy is the counted operations above, so each of its steps can fail.
    ops.copy = [&plan](const fs::path& from, const fs::path& to) -> std::error_code {
        // The inner set is built when a copy runs, not with the outer one, which would recurse
        // without end. It shares the plan, so the count runs on through the copy.
        return files::copy_with(faulty_ops(plan), from, to);
    };
    return ops;
}

// ---------------------------------------------------------------- the SQLite VFS

namespace {

FaultPlan* g_plan = nullptr;     // the plan of the one live FaultVfs
sqlite3_vfs* g_real = nullptr;   // the VFS it wraps
sqlite3_vfs g_vfs{};

// SQLite hands over raw memory and knows only the base, so base must stay the first member for the
// casts to hold. The path is constructed in v_open and destroyed in f_close.
struct FaultFile {
    sqlite3_file base;
    fs::path path;
    sqlite3_file* real;  // SQLite's own file object, allocated right after this one
};

// Connections opened while the VFS was alive may outlive it: their steps then count for no plan.
bool failing(std::string_view what, const fs::path& path) { return g_plan && g_plan->step(what, path); }

sqlite3_file* real_of(sqlite3_file* f) { return reinterpret_cast<FaultFile*>(f)->real; }
const fs::path& path_of(sqlite3_file* f) { return reinterpret_cast<FaultFile*>(f)->path; }

int f_close(sqlite3_file* f) {
    auto* ff = reinterpret_cast<FaultFile*>(f);
    // The real file is closed first, if it was opened at all. SQLite frees the memory but knows
    // nothing of the path, so its destructor is called by hand.
    int rc = ff->real->pMethods ? ff->real->pMethods->xClose(ff->real) : SQLITE_OK;
    ff->path.~path();
    return rc;
}
// Reads are neither counted nor failed. The forwarders pass the inner file, since the real VFS
// casts it to its own type.
int f_read(sqlite3_file* f, void* buf, int n, sqlite3_int64 off) {
    return real_of(f)->pMethods->xRead(real_of(f), buf, n, off);
}
int f_write(sqlite3_file* f, const void* buf, int n, sqlite3_int64 off) {
    // A full disk, matching the error of the file seam's write.
    if (failing("sqlite write", path_of(f))) return SQLITE_FULL;
    return real_of(f)->pMethods->xWrite(real_of(f), buf, n, off);
}
int f_truncate(sqlite3_file* f, sqlite3_int64 size) {
    if (failing("sqlite truncate", path_of(f))) return SQLITE_IOERR_TRUNCATE;
    return real_of(f)->pMethods->xTruncate(real_of(f), size);
}
int f_sync(sqlite3_file* f, int flags) {
    if (failing("sqlite sync", path_of(f))) return SQLITE_IOERR_FSYNC;
    return real_of(f)->pMethods->xSync(real_of(f), flags);
}
int f_size(sqlite3_file* f, sqlite3_int64* size) { return real_of(f)->pMethods->xFileSize(real_of(f), size); }
int f_lock(sqlite3_file* f, int l) { return real_of(f)->pMethods->xLock(real_of(f), l); }
int f_unlock(sqlite3_file* f, int l) { return real_of(f)->pMethods->xUnlock(real_of(f), l); }
int f_check(sqlite3_file* f, int* out) { return real_of(f)->pMethods->xCheckReservedLock(real_of(f), out); }
int f_control(sqlite3_file* f, int op, void* arg) { return real_of(f)->pMethods->xFileControl(real_of(f), op, arg); }
int f_sector(sqlite3_file* f) { return real_of(f)->pMethods->xSectorSize(real_of(f)); }
int f_caps(sqlite3_file* f) { return real_of(f)->pMethods->xDeviceCharacteristics(real_of(f)); }
// Changes to the WAL index are made directly in this mapped memory, so they don't appear as steps.
int f_shm_map(sqlite3_file* f, int page, int size, int extend, void volatile** out) {
    return real_of(f)->pMethods->xShmMap(real_of(f), page, size, extend, out);
}
int f_shm_lock(sqlite3_file* f, int offset, int n, int flags) {
    return real_of(f)->pMethods->xShmLock(real_of(f), offset, n, flags);
}
void f_shm_barrier(sqlite3_file* f) { real_of(f)->pMethods->xShmBarrier(real_of(f)); }
int f_shm_unmap(sqlite3_file* f, int del) { return real_of(f)->pMethods->xShmUnmap(real_of(f), del); }
int f_fetch(sqlite3_file* f, sqlite3_int64 off, int n, void** out) {
    return real_of(f)->pMethods->xFetch(real_of(f), off, n, out);
}
int f_unfetch(sqlite3_file* f, sqlite3_int64 off, void* p) { return real_of(f)->pMethods->xUnfetch(real_of(f), off, p); }

// Version 3 promises SQLite the shared memory and fetch entries. The forwarders call the inner
// file's entries unchecked, so the wrapped VFS has to provide them.
const sqlite3_io_methods g_methods = {
    3,        f_close,  f_read,  f_write,  f_truncate,    f_sync,       f_size,        f_lock,  f_unlock,
    f_check,  f_control, f_sector, f_caps, f_shm_map,   f_shm_lock,   f_shm_barrier, f_shm_unmap,
    f_fetch,  f_unfetch,
};

int v_open(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* f, int flags, int* out_flags) {
    auto* ff = reinterpret_cast<FaultFile*>(f);
    // SQLite calls xClose after a failed open only if pMethods is set. Cleared first, so an
    // injected failure isn't followed by a close of a path that was never constructed.
    ff->base.pMethods = nullptr;
    ff->real = reinterpret_cast<sqlite3_file*>(ff + 1);
    // Zeroed so that the pMethods test below is meaningful even if the real open gives up early.
    std::memset(ff->real, 0, static_cast<std::size_t>(g_real->szOsFile));
    const fs::path path = name ? fs::path(name) : fs::path();
    if (name && failing("sqlite open", path)) return SQLITE_CANTOPEN;
    int rc = g_real->xOpen(g_real, name, ff->real, flags, out_flags);
    // Tests pMethods rather than rc: a VFS may set it even when the open fails, and SQLite then
    // still calls xClose, which needs the path constructed.
    if (ff->real->pMethods) {
        // A temporary file without a name is never failed.
        new (&ff->path) fs::path(path);
        ff->base.pMethods = &g_methods;
    }
    return rc;
}
int v_delete(sqlite3_vfs*, const char* name, int sync_dir) {
    if (failing("sqlite delete", name)) return SQLITE_IOERR_DELETE;
    return g_real->xDelete(g_real, name, sync_dir);
}
// From here on the calls go straight to the real VFS and are not counted.
int v_access(sqlite3_vfs*, const char* name, int flags, int* out) { return g_real->xAccess(g_real, name, flags, out); }
int v_full(sqlite3_vfs*, const char* name, int n, char* out) { return g_real->xFullPathname(g_real, name, n, out); }
void* v_dlopen(sqlite3_vfs*, const char* name) { return g_real->xDlOpen(g_real, name); }
void v_dlerror(sqlite3_vfs*, int n, char* out) { g_real->xDlError(g_real, n, out); }
void (*v_dlsym(sqlite3_vfs*, void* h, const char* sym))(void) { return g_real->xDlSym(g_real, h, sym); }
void v_dlclose(sqlite3_vfs*, void* h) { g_real->xDlClose(g_real, h); }
int v_random(sqlite3_vfs*, int n, char* out) { return g_real->xRandomness(g_real, n, out); }
int v_sleep(sqlite3_vfs*, int us) { return g_real->xSleep(g_real, us); }
int v_time(sqlite3_vfs*, double* out) { return g_real->xCurrentTime(g_real, out); }
int v_last_error(sqlite3_vfs*, int n, char* out) { return g_real->xGetLastError(g_real, n, out); }
int v_time64(sqlite3_vfs*, sqlite3_int64* out) { return g_real->xCurrentTimeInt64(g_real, out); }

}  // namespace

FaultVfs::FaultVfs(FaultPlan& plan) {
    if (g_plan) std::abort();  // one at a time
    // A null name finds the current default VFS.
    previous_ = sqlite3_vfs_find(nullptr);
    g_real = previous_;
    g_plan = &plan;
    g_vfs = sqlite3_vfs{};
    // Version 2 is the first with xCurrentTimeInt64, which v_time64 forwards.
    g_vfs.iVersion = 2;
    // Room for both objects in one allocation: if FaultFile took 56 bytes and the real file 120,
    // SQLite would allocate 176 and the real one would begin at byte 56.
    g_vfs.szOsFile = static_cast<int>(sizeof(FaultFile)) + g_real->szOsFile;
    g_vfs.mxPathname = g_real->mxPathname;
    g_vfs.zName = "tavio-fault";
    g_vfs.xOpen = v_open;
    g_vfs.xDelete = v_delete;
    g_vfs.xAccess = v_access;
    g_vfs.xFullPathname = v_full;
    g_vfs.xDlOpen = v_dlopen;
    g_vfs.xDlError = v_dlerror;
    g_vfs.xDlSym = v_dlsym;
    g_vfs.xDlClose = v_dlclose;
    g_vfs.xRandomness = v_random;
    g_vfs.xSleep = v_sleep;
    g_vfs.xCurrentTime = v_time;
    g_vfs.xGetLastError = v_last_error;
    g_vfs.xCurrentTimeInt64 = v_time64;
    // The 1 makes it the default, so connections opened without naming a VFS go through it.
    sqlite3_vfs_register(&g_vfs, 1);
}

FaultVfs::~FaultVfs() {
    sqlite3_vfs_unregister(&g_vfs);
    // Registering the old VFS again makes it the default once more. g_real and g_vfs are left as
    // they are, because connections still open keep calling through them.
    sqlite3_vfs_register(previous_, 1);
    g_plan = nullptr;
}

// `into` must not be the database's own directory: the copy keeps the file name, so the loop would
// remove the source. Nothing should write to the database meanwhile, since its two files are
// copied one after the other.
fs::path crash_copy(const fs::path& db, const fs::path& into) {
    fs::create_directories(into);
    const fs::path copy = into / db.filename();
    // A -wal left from an earlier copy must not be paired with the new database, and copy_file
    // fails on an existing target.
    for (const char* suffix : {"", "-wal", "-shm"}) fs::remove(fs::path(copy.native() + suffix));
    fs::copy_file(db, copy);
    const fs::path wal(db.native() + "-wal");
    // Commits not yet checkpointed exist only in the WAL. The -shm file isn't copied, as SQLite
    // rebuilds that index from the WAL on opening.
    if (fs::exists(wal)) fs::copy_file(wal, fs::path(copy.native() + "-wal"));
    return copy;
}

}  // namespace tavio::test
