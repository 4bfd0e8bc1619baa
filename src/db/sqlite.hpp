// The one thin layer over SQLite: connections, statements, typed reads, transactions and the
// online-backup API. Every SQLite failure becomes AppError::Database here, with SQLite's own text.
#pragma once

#include <concepts>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "base/clock.hpp"
#include "base/error.hpp"

struct sqlite3;
struct sqlite3_stmt;

namespace tavio::db {

// The texts of the failures that do not come from SQLite itself.
inline constexpr std::string_view kNoRowsMessage = "Query returned no rows";

// True for the error of a single-row read that found nothing. Prefer Statement::optional, which
// answers an empty optional instead; this is for code that already holds the converted error.
bool is_no_rows(const AppError& e);

using Blob = std::vector<std::uint8_t>;

class Statement;

// Read access to the current row of a statement. Reading follows strict type rules: an integer
// column reads as int64_t, int or bool; a real or an integer as double; text as std::string; a
// blob as Blob; std::optional<T> also accepts NULL. Anything else fails with
// "Invalid column type {} at index: {}, name: {}".
class Row {
public:
    template <class T>
    Result<T> get(int index) const;
    int column_count() const;
    std::string column_name(int index) const;

private:
    friend class Statement;
    explicit Row(sqlite3_stmt* s) : stmt_(s) {}
    sqlite3_stmt* stmt_;
};

class Connection;

// A prepared statement. Parameters are numbered from 1 (`?1` in the SQL); bind calls chain, and a
// failed bind is reported by the next step/run/one/optional/all.
class Statement {
public:
    Statement(Statement&& other) noexcept;
    Statement& operator=(Statement&& other) noexcept;
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    ~Statement();

    Statement& bind(int index, std::nullptr_t);
    Statement& bind(int index, std::nullopt_t) { return bind(index, nullptr); }
    Statement& bind(int index, std::int64_t v);
    Statement& bind(int index, double v);
    Statement& bind(int index, std::string_view v);
    Statement& bind(int index, const char* v) { return bind(index, std::string_view(v)); }
    Statement& bind(int index, const std::string& v) { return bind(index, std::string_view(v)); }
    Statement& bind(int index, std::span<const std::uint8_t> v);
    Statement& bind(int index, const Blob& v) { return bind(index, std::span<const std::uint8_t>(v)); }
    Statement& bind(int index, bool v) { return bind(index, std::int64_t{v ? 1 : 0}); }
    template <std::integral I>
        requires(!std::same_as<I, bool> && !std::same_as<I, std::int64_t>)
    Statement& bind(int index, I v) {
        return bind(index, static_cast<std::int64_t>(v));
    }
    template <class T>
    Statement& bind(int index, const std::optional<T>& v) {
        return v ? bind(index, *v) : bind(index, nullptr);
    }
    // Binds the arguments to ?1, ?2, ... in order.
    template <class... P>
    Statement& bind_all(const P&... params) {
        int i = 0;
        (bind(++i, params), ...);
        return *this;
    }

    // Advances to the next row: true when a row is ready for row()/get(), false when done.
    Result<bool> step();
    // Runs to completion and answers the number of rows changed (sqlite3_changes).
    Result<std::int64_t> run();
    // Rewinds so the statement can run again; bindings are kept.
    void reset();

    Row row() const { return Row(stmt_); }
    template <class T>
    Result<T> get(int index) const {
        return row().template get<T>(index);
    }

    // Single-row reads: the first row mapped by `f` (a callable taking const Row& and answering
    // Result<T>). `one` fails with "Query returned no rows" when there is none; `optional`
    // answers nullopt instead. Further rows are ignored.
    template <class F>
    auto one(F&& f) -> std::invoke_result_t<F, const Row&>;
    template <class F>
    auto optional(F&& f) -> Result<std::optional<typename std::invoke_result_t<F, const Row&>::value_type>>;
    // Every row mapped by `f`.
    template <class F>
    auto all(F&& f) -> Result<std::vector<typename std::invoke_result_t<F, const Row&>::value_type>>;

    sqlite3_stmt* handle() const { return stmt_; }

private:
    friend class Connection;
    Statement(sqlite3* db, sqlite3_stmt* s) : db_(db), stmt_(s) {}
    Statement& check_bind(int rc);

    sqlite3* db_ = nullptr;
    sqlite3_stmt* stmt_ = nullptr;
    std::optional<AppError> bind_error_;  // first failed bind, reported when the statement runs
};

// The SQLite open flags used by every dataset database connection.
struct OpenFlags {
    bool create = true;
    bool read_only = false;
    // Off for files from outside (a backup to check): the name is then a plain path, never
    // "file:" with parameters that could change the VFS or the open mode.
    bool uri = true;
};

// An open SQLite connection (RAII). Movable, not copyable; the owner ensures one thread at a time.
class Connection {
public:
    // Opens with read-write (or read-only), create and URI names as `flags` say, no per-connection
    // mutex; extended result codes on.
    static Result<Connection> open(const std::filesystem::path& path, OpenFlags flags = {});
    static Result<Connection> open_in_memory();

    Connection(Connection&& other) noexcept;
    Connection& operator=(Connection&& other) noexcept;
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;
    ~Connection();

    Result<void> set_busy_timeout(int milliseconds);
    // Runs several statements separated by semicolons (comments allowed); no parameters.
    Result<void> execute_batch(std::string_view sql);
    // One statement (bound to ?1.. in order); answers the number of rows changed.
    template <class... P>
    Result<std::int64_t> execute(std::string_view sql, const P&... params) {
        auto st = TRY(prepare(sql));
        st.bind_all(params...);
        return st.run();
    }
    Result<Statement> prepare(std::string_view sql);

    // Column 0 of the first row; "Query returned no rows" when there is none.
    template <class T, class... P>
    Result<T> query_value(std::string_view sql, const P&... params) {
        auto st = TRY(prepare(sql));
        st.bind_all(params...);
        return st.one([](const Row& r) { return r.get<T>(0); });
    }
    template <class T, class... P>
    Result<std::optional<T>> query_optional_value(std::string_view sql, const P&... params) {
        auto st = TRY(prepare(sql));
        st.bind_all(params...);
        return st.optional([](const Row& r) { return r.get<T>(0); });
    }

    std::int64_t last_insert_rowid() const;
    std::int64_t changes() const;
    // Rows changed on this connection since it was opened (every write, also one rolled back
    // later); with serial(), tells a cache whether anything may have changed since it was filled.
    std::int64_t total_changes() const;
    // Unique to this open connection in the process, never reused.
    std::uint64_t serial() const { return serial_; }
    bool in_transaction() const;
    // The extended result code of the last failure on this connection (0 when the last call
    // succeeded), for callers that branch on the kind of failure before answering.
    int extended_error_code() const;

    sqlite3* handle() const { return db_; }

    // "Now" and "today" for the statements on this connection: the system clock unless the
    // opener handed another (the application's clock, or a test's fixed one). nullptr restores
    // the system clock.
    const Clock& clock() const { return *clock_; }
    std::shared_ptr<const Clock> shared_clock() const { return clock_; }
    void set_clock(std::shared_ptr<const Clock> clock);

private:
    explicit Connection(sqlite3* db);
    void close();
    sqlite3* db_ = nullptr;
    std::uint64_t serial_ = 0;
    std::shared_ptr<const Clock> clock_;
};

// A transaction scope: BEGIN on construction, ROLLBACK on destruction unless commit() succeeded.
class Transaction {
public:
    enum class Behavior { Deferred, Immediate, Exclusive };
    static Result<Transaction> begin(Connection& conn, Behavior behavior = Behavior::Deferred);

    Transaction(Transaction&& other) noexcept : conn_(std::exchange(other.conn_, nullptr)) {}
    Transaction& operator=(Transaction&&) = delete;
    Transaction(const Transaction&) = delete;
    ~Transaction();

    Connection& connection() const { return *conn_; }
    Result<void> commit();
    Result<void> rollback();

private:
    explicit Transaction(Connection* c) : conn_(c) {}
    Connection* conn_;
};

// Runs `f(conn)` inside a deferred transaction: commits when it answers a value, rolls back when
// it answers an error (or throws).
template <class F>
auto in_transaction(Connection& conn, F&& f) -> std::invoke_result_t<F, Connection&> {
    auto tx = TRY(Transaction::begin(conn));
    auto result = std::forward<F>(f)(conn);
    if (!result) return result;  // the destructor rolls back
    TRY_VOID(tx.commit());
    return result;
}

// Copies the whole main database of `source` into `dest` with SQLite's online-backup API,
// replacing what `dest` held. Busy or locked pages are retried for up to five seconds.
Result<void> backup_database(Connection& source, Connection& dest);

// ---------------------------------------------------------------- implementation details

namespace detail {
// The one conversion of a SQLite failure into AppError::Database: SQLite's message for the
// connection, or "Error code {}: {}" when it has none.
AppError error_from(sqlite3* db, int rc);
AppError invalid_column_type(sqlite3_stmt* s, int index);
AppError integer_out_of_range(int index, std::int64_t value);
AppError invalid_column_index(int index);
// The storage class of the column, or 0 when the index is outside the row.
int column_type(sqlite3_stmt* s, int index);  // SQLITE_INTEGER ... SQLITE_NULL
std::int64_t column_int64(sqlite3_stmt* s, int index);
double column_double(sqlite3_stmt* s, int index);
std::string column_text(sqlite3_stmt* s, int index);
Blob column_blob(sqlite3_stmt* s, int index);
constexpr int kInteger = 1, kFloat = 2, kText = 3, kBlob = 4, kNull = 5;

template <class T>
struct is_optional : std::false_type {};
template <class T>
struct is_optional<std::optional<T>> : std::true_type {};
}  // namespace detail

template <class T>
Result<T> Row::get(int index) const {
    const int type = detail::column_type(stmt_, index);
    if (type == 0) return fail(detail::invalid_column_index(index));
    if constexpr (detail::is_optional<T>::value) {
        if (type == detail::kNull) return T{};
        auto v = TRY(get<typename T::value_type>(index));
        return T{std::move(v)};
    } else if constexpr (std::same_as<T, std::int64_t>) {
        if (type != detail::kInteger) return fail(detail::invalid_column_type(stmt_, index));
        return detail::column_int64(stmt_, index);
    } else if constexpr (std::same_as<T, int>) {
        if (type != detail::kInteger) return fail(detail::invalid_column_type(stmt_, index));
        std::int64_t v = detail::column_int64(stmt_, index);
        if (v < INT32_MIN || v > INT32_MAX) return fail(detail::integer_out_of_range(index, v));
        return static_cast<int>(v);
    } else if constexpr (std::same_as<T, bool>) {
        if (type != detail::kInteger) return fail(detail::invalid_column_type(stmt_, index));
        return detail::column_int64(stmt_, index) != 0;
    } else if constexpr (std::same_as<T, double>) {
        if (type != detail::kInteger && type != detail::kFloat) return fail(detail::invalid_column_type(stmt_, index));
        return detail::column_double(stmt_, index);
    } else if constexpr (std::same_as<T, std::string>) {
        if (type != detail::kText) return fail(detail::invalid_column_type(stmt_, index));
        return detail::column_text(stmt_, index);
    } else if constexpr (std::same_as<T, Blob>) {
        if (type != detail::kBlob) return fail(detail::invalid_column_type(stmt_, index));
        return detail::column_blob(stmt_, index);
    } else {
        static_assert(sizeof(T) == 0, "unsupported column type");
    }
}

template <class F>
auto Statement::one(F&& f) -> std::invoke_result_t<F, const Row&> {
    auto has_row = TRY(step());
    if (!has_row) {
        reset();
        return fail(AppError::database(std::string(kNoRowsMessage)));
    }
    auto v = std::forward<F>(f)(row());
    reset();
    return v;
}

template <class F>
auto Statement::optional(F&& f) -> Result<std::optional<typename std::invoke_result_t<F, const Row&>::value_type>> {
    using T = typename std::invoke_result_t<F, const Row&>::value_type;
    auto has_row = TRY(step());
    if (!has_row) {
        reset();
        return std::optional<T>{};
    }
    auto v = std::forward<F>(f)(row());
    reset();
    if (!v) return fail(std::move(v).error());
    return std::optional<T>{std::move(*v)};
}

template <class F>
auto Statement::all(F&& f) -> Result<std::vector<typename std::invoke_result_t<F, const Row&>::value_type>> {
    std::vector<typename std::invoke_result_t<F, const Row&>::value_type> out;
    for (;;) {
        auto has_row = TRY(step());
        if (!has_row) break;
        auto v = f(row());
        if (!v) {
            reset();
            return fail(std::move(v).error());
        }
        out.push_back(std::move(*v));
    }
    reset();
    return out;
}

}  // namespace tavio::db
