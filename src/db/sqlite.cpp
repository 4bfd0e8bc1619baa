/*
 * Wraps the SQLite C API in owning types that report failures as values. A Connection prepares
 * Statements, which collect bind errors and report them at the first step, and a Transaction rolls
 * back on destruction unless it was finished. Error text is read from the connection right after
 * the failing call, before another call can replace it. Connections are opened without SQLite's
 * own mutex, so callers must not use one from two threads at once.
 */
#include "db/sqlite.hpp"

#include <atomic>

#include <sqlite3.h>

#include <chrono>
#include <thread>

#include <fmt/format.h>

namespace tavio::db {

// column_type hands out SQLite's raw codes, which are compared with the detail constants. This
// stops the build if the two sets ever differ.
static_assert(detail::kInteger == SQLITE_INTEGER && detail::kFloat == SQLITE_FLOAT && detail::kText == SQLITE_TEXT &&
              detail::kBlob == SQLITE_BLOB && detail::kNull == SQLITE_NULL);

// The no-rows case is recognised by its kind and exact message, so an error built with other text
// would be treated as a real database failure.
bool is_no_rows(const AppError& e) { return e.kind == AppError::Kind::Database && e.message == kNoRowsMessage; }

// ---------------------------------------------------------------- errors

namespace detail {

// Prefers the connection's message, which gives details such as a table name. The generic text for
// the code is used when there is no handle or its message is empty.
AppError error_from(sqlite3* db, int rc) {
    if (db) {
        const char* msg = sqlite3_errmsg(db);
        if (msg && *msg) return AppError::database(msg);
    }
    return AppError::database(fmt::format("Error code {}: {}", rc, sqlite3_errstr(rc)));
}

namespace {
const char* type_name(int type) {
    switch (type) {
        case SQLITE_INTEGER: return "Integer";
        case SQLITE_FLOAT: return "Real";
        case SQLITE_TEXT: return "Text";
        case SQLITE_BLOB: return "Blob";
        default: return "Null";
    }
}
}  // namespace

// Needs a current row, because it reports the type of the value actually stored there, not a
// declared column type.
AppError invalid_column_type(sqlite3_stmt* s, int index) {
    const char* name = sqlite3_column_name(s, index);
    return AppError::database(fmt::format("Invalid column type {} at index: {}, name: {}",
                                          type_name(sqlite3_column_type(s, index)), index, name ? name : ""));
}

AppError integer_out_of_range(int index, std::int64_t value) {
    return AppError::database(fmt::format("Integer {} out of range at index {}", value, index));
}

AppError invalid_column_index(int index) { return AppError::database(fmt::format("Invalid column index: {}", index)); }

// sqlite3_data_count is 0 when no row is current, so this also answers 0 before the first step and
// after the last row. SQLite's own type codes start at 1, so 0 can't be mistaken for one.
int column_type(sqlite3_stmt* s, int index) {
    if (index < 0 || index >= sqlite3_data_count(s)) return 0;
    return sqlite3_column_type(s, index);
}
std::int64_t column_int64(sqlite3_stmt* s, int index) { return sqlite3_column_int64(s, index); }
double column_double(sqlite3_stmt* s, int index) { return sqlite3_column_double(s, index); }
std::string column_text(sqlite3_stmt* s, int index) {
    // Ask for the text before its length: the first call may convert the value to UTF-8, and the
    // byte count must describe the converted form. Using the length keeps embedded zero bytes.
    // NULL gives an empty string, so check the type first where that matters.
    const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(s, index));
    const int n = sqlite3_column_bytes(s, index);
    return p ? std::string(p, static_cast<size_t>(n)) : std::string();
}
Blob column_blob(sqlite3_stmt* s, int index) {
    const auto* p = static_cast<const std::uint8_t*>(sqlite3_column_blob(s, index));
    const int n = sqlite3_column_bytes(s, index);
    // SQLite returns a null pointer for a zero-length blob as well as for NULL, and both become an
    // empty Blob here.
    return p ? Blob(p, p + n) : Blob();
}

}  // namespace detail

using detail::error_from;

// ---------------------------------------------------------------- Row

int Row::column_count() const { return sqlite3_column_count(stmt_); }

// The name is copied, because SQLite owns the pointer and may invalidate it when the statement is
// finalized or prepared again.
std::string Row::column_name(int index) const {
    const char* n = sqlite3_column_name(stmt_, index);
    return n ? n : "";
}

// ---------------------------------------------------------------- Statement

Statement::Statement(Statement&& other) noexcept
    : db_(other.db_), stmt_(std::exchange(other.stmt_, nullptr)), bind_error_(std::move(other.bind_error_)) {}

Statement& Statement::operator=(Statement&& other) noexcept {
    if (this != &other) {
        // Finalize the statement held so far before taking over the other one, or it would leak
        // and hold its connection open. The source is left with a null handle, so only one object
        // finalizes it.
        if (stmt_) sqlite3_finalize(stmt_);
        db_ = other.db_;
        stmt_ = std::exchange(other.stmt_, nullptr);
        bind_error_ = std::move(other.bind_error_);
    }
    return *this;
}

Statement::~Statement() {
    if (stmt_) sqlite3_finalize(stmt_);
}

Statement& Statement::check_bind(int rc) {
    // Keeps the first bind error only, as later ones are often consequences of it. Returning *this
    // lets binds be chained without checking each; step reports the stored error.
    if (rc != SQLITE_OK && !bind_error_) bind_error_ = error_from(db_, rc);
    return *this;
}

Statement& Statement::bind(int index, std::nullptr_t) { return check_bind(sqlite3_bind_null(stmt_, index)); }
Statement& Statement::bind(int index, std::int64_t v) { return check_bind(sqlite3_bind_int64(stmt_, index, v)); }
Statement& Statement::bind(int index, double v) { return check_bind(sqlite3_bind_double(stmt_, index, v)); }
Statement& Statement::bind(int index, std::string_view v) {
    // SQLITE_TRANSIENT makes SQLite copy the bytes during the call, so the caller may pass a
    // temporary string.
    return check_bind(sqlite3_bind_text64(stmt_, index, v.data(), v.size(), SQLITE_TRANSIENT, SQLITE_UTF8));
}
Statement& Statement::bind(int index, std::span<const std::uint8_t> v) {
    // A null pointer would bind NULL; an empty blob must stay a (zero-length) blob.
    static const std::uint8_t empty = 0;
    return check_bind(sqlite3_bind_blob64(stmt_, index, v.empty() ? &empty : v.data(), v.size(), SQLITE_TRANSIENT));
}

Result<bool> Statement::step() {
    // A failed bind leaves its parameter NULL or at an old value, so the statement must not run at
    // all.
    if (bind_error_) return fail(*bind_error_);
    const int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    AppError e = error_from(db_, rc);  // read the message before reset touches it
    sqlite3_reset(stmt_);
    return fail(std::move(e));
}

// Rows produced along the way are discarded. The count is that of the latest INSERT, UPDATE or
// DELETE completed on the connection, so it has meaning only for such a statement. On failure step
// has already reset the statement.
Result<std::int64_t> Statement::run() {
    for (;;) {
        auto has_row = TRY(step());
        if (!has_row) break;
    }
    const std::int64_t n = sqlite3_changes64(db_);
    sqlite3_reset(stmt_);
    return n;
}

// SQLite keeps the bound values across a reset, so a rerun only needs to bind what changes. A
// recorded bind error also stays.
void Statement::reset() { sqlite3_reset(stmt_); }

// ---------------------------------------------------------------- Connection

Result<Connection> Connection::open(const std::filesystem::path& path, OpenFlags flags) {
    // NOMUTEX leaves it to the caller to keep threads from using the connection at the same time.
    int f = SQLITE_OPEN_NOMUTEX;
    if (flags.uri) f |= SQLITE_OPEN_URI;
    if (flags.read_only) {
        f |= SQLITE_OPEN_READONLY;
    } else {
        f |= SQLITE_OPEN_READWRITE;
        // Without this flag a missing file is an error. It is ignored for read-only connections,
        // which never create a file.
        if (flags.create) f |= SQLITE_OPEN_CREATE;
    }
    sqlite3* db = nullptr;
    const int rc = sqlite3_open_v2(path.c_str(), &db, f, nullptr);
    if (rc != SQLITE_OK) {
        // A failed open usually still returns a handle, which holds the message and must be
        // closed. Copy the message first, since closing frees it.
        AppError e = error_from(db, rc);
        sqlite3_close_v2(db);
        return fail(std::move(e));
    }
    // Later calls return detailed codes, so code that tests for a primary code must mask the low
    // byte, as backup_database does.
    sqlite3_extended_result_codes(db, 1);
    return Connection(db);
}

Result<Connection> Connection::open_in_memory() { return open(":memory:"); }

// Each opened connection gets its own serial, starting at 1. A moved-from connection is set to 0,
// which is therefore never a live one. Relaxed order is enough because only uniqueness matters.
Connection::Connection(sqlite3* db) : db_(db), clock_(system_clock()) {
    static std::atomic<std::uint64_t> next{1};
    serial_ = next.fetch_add(1, std::memory_order_relaxed);
}

Connection::Connection(Connection&& other) noexcept
    : db_(std::exchange(other.db_, nullptr)), serial_(std::exchange(other.serial_, 0)), clock_(other.clock_) {}

Connection& Connection::operator=(Connection&& other) noexcept {
    if (this != &other) {
        // Close the current database first, or its handle would be lost. The clock is shared, not
        // taken, so the source still has a usable one.
        close();
        db_ = std::exchange(other.db_, nullptr);
        serial_ = std::exchange(other.serial_, 0);
        clock_ = other.clock_;
    }
    return *this;
}

Connection::~Connection() { close(); }

// Passing null restores the system clock, so clock_ is not left null.
void Connection::set_clock(std::shared_ptr<const Clock> clock) { clock_ = clock ? std::move(clock) : system_clock(); }

void Connection::close() {
    // close_v2 defers the close until any statement still alive is finalized.
    if (db_) sqlite3_close_v2(std::exchange(db_, nullptr));
}

Result<void> Connection::set_busy_timeout(int milliseconds) {
    const int rc = sqlite3_busy_timeout(db_, milliseconds);
    if (rc != SQLITE_OK) return fail(error_from(db_, rc));
    return {};
}

Result<void> Connection::execute_batch(std::string_view sql) {
    // sqlite3_exec needs a zero-terminated string, which a string_view doesn't promise. It stops
    // at the first failing statement, and the effects of earlier ones remain unless a transaction
    // surrounds the batch.
    const std::string text(sql);
    const int rc = sqlite3_exec(db_, text.c_str(), nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) return fail(error_from(db_, rc));
    return {};
}

Result<Statement> Connection::prepare(std::string_view sql) {
    sqlite3_stmt* stmt = nullptr;
    const char* tail = nullptr;
    const int rc = sqlite3_prepare_v2(db_, sql.data(), static_cast<int>(sql.size()), &stmt, &tail);
    if (rc != SQLITE_OK) return fail(error_from(db_, rc));
    // Take ownership before the checks below, so that each early return finalizes the statement.
    Statement st(db_, stmt);
    // SQLite reports success with a null statement when the text holds only white space or
    // comments.
    if (!stmt) return fail(AppError::database("Query is empty"));
    // Anything after the first statement would be silently ignored: refuse it.
    for (const char* end = sql.data() + sql.size(); tail && tail < end; ++tail) {
        if (*tail != ' ' && *tail != '\n' && *tail != '\t' && *tail != '\r' && *tail != ';')
            return fail(AppError::database("Multiple statements provided"));
    }
    return st;
}

std::int64_t Connection::last_insert_rowid() const { return sqlite3_last_insert_rowid(db_); }
std::int64_t Connection::changes() const { return sqlite3_changes64(db_); }
std::int64_t Connection::total_changes() const { return sqlite3_total_changes64(db_); }
// SQLite turns autocommit off for as long as an explicit transaction is open. Asking it directly
// also notices a transaction that SQLite has ended on its own.
bool Connection::in_transaction() const { return sqlite3_get_autocommit(db_) == 0; }
int Connection::extended_error_code() const { return sqlite3_extended_errcode(db_); }

// ---------------------------------------------------------------- Transaction

Result<Transaction> Transaction::begin(Connection& conn, Behavior behavior) {
    const char* sql = behavior == Behavior::Immediate   ? "BEGIN IMMEDIATE"
                      : behavior == Behavior::Exclusive ? "BEGIN EXCLUSIVE"
                                                        : "BEGIN DEFERRED";
    TRY_VOID(conn.execute_batch(sql));
    return Transaction(&conn);
}

Transaction::~Transaction() {
    // Some failures (a full disk, an interrupt) already ended the transaction inside SQLite.
    if (conn_ && conn_->in_transaction()) (void)conn_->execute_batch("ROLLBACK");
}

Result<void> Transaction::commit() {
    // If COMMIT fails, for example because the database is busy, conn_ stays set. The caller can
    // try again, and otherwise the destructor rolls back.
    TRY_VOID(conn_->execute_batch("COMMIT"));
    conn_ = nullptr;
    return {};
}

Result<void> Transaction::rollback() {
    // The pointer is cleared first, so the destructor won't roll back a second time even if this
    // attempt fails. Call it only while the transaction object is unfinished: after a commit or
    // rollback conn_ is null.
    Connection* c = std::exchange(conn_, nullptr);
    if (!c->in_transaction()) return {};
    return c->execute_batch("ROLLBACK");
}

// ---------------------------------------------------------------- online backup

Result<void> backup_database(Connection& source, Connection& dest) {
    sqlite3_backup* b = sqlite3_backup_init(dest.handle(), "main", source.handle(), "main");
    if (!b) return fail(error_from(dest.handle(), sqlite3_extended_errcode(dest.handle())));
    // One limit of five seconds for the whole backup, not for each retry. It is checked only when
    // a step finds a database busy or locked.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    int rc;
    for (;;) {
        // -1 asks for all remaining pages in one step, so the usual course is a single call that
        // returns SQLITE_DONE.
        rc = sqlite3_backup_step(b, -1);
        if (rc == SQLITE_DONE) break;
        if (rc == SQLITE_OK) continue;
        // The low byte of an extended code is its primary code, so every variant of busy and
        // locked counts as worth retrying. Other errors end the loop at once.
        const int primary = rc & 0xff;
        if ((primary == SQLITE_BUSY || primary == SQLITE_LOCKED) && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            continue;
        }
        break;
    }
    // finish records the step's failure on the destination connection.
    const int finish_rc = sqlite3_backup_finish(b);
    // Finish must run on success and failure alike, as it frees the backup object. The step's code
    // is tested first, because it says why the copy stopped.
    if (rc != SQLITE_DONE) return fail(error_from(dest.handle(), rc));
    if (finish_rc != SQLITE_OK) return fail(error_from(dest.handle(), finish_rc));
    return {};
}

}  // namespace tavio::db
