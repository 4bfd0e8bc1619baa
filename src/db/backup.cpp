#include "db/backup.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <map>
#include <cerrno>
#include <cstdio>
#include <set>
#include <tuple>
#include <vector>

#include <fmt/format.h>

#include "db/migrations.hpp"
#include "db/mod.hpp"
#include "base/files.hpp"
#include "base/log.hpp"
#include "base/text.hpp"

TAVIO_LOG_TARGET("tavio_lib::db::backup");

namespace tavio::db::backup {

namespace fs = std::filesystem;

namespace {

// The checked copy of the picked file waits beside the database under this name.
constexpr std::string_view kStagingSuffix = ".restore";
// The safety copy is written under this name and renamed once complete.
constexpr std::string_view kPartialSuffix = ".partial";

std::error_code last_error() { return {errno, std::generic_category()}; }

void discard_file(const fs::path& p) {
    (void)files::os().remove(p);
    remove_sidecars(p);
}

void remove_safety_copy(const fs::path& p) {
    if (auto ec = files::os().remove(p)) LOG_WARN("Failed to remove safety copy {}: {}", quoted_path(p), ec.message());
}

// The write-ahead log is empty when it is gone (the last connection folded it in and deleted it)
// or has no bytes (a truncating checkpoint ran). Anything else may hold committed changes.
bool wal_is_empty(const fs::path& db_path) {
    struct stat st {};
    const fs::path wal = with_suffix(db_path, "-wal");
    if (::stat(wal.c_str(), &st) != 0) return errno == ENOENT;
    return st.st_size == 0;
}

// The path's components, ignoring repeated and trailing separators and "." parts.
std::vector<std::string> components(const fs::path& p) {
    std::vector<std::string> out;
    for (const auto& part : p.lexically_normal()) {
        const std::string& s = part.native();
        if (s.empty() || s == ".") continue;
        out.push_back(s);
    }
    return out;
}

bool is_inside(const fs::path& p, const fs::path& dir) {
    const auto a = components(p);
    const auto b = components(dir);
    return a.size() >= b.size() && std::equal(b.begin(), b.end(), a.begin());
}

char ascii_upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

std::string ascii_upper(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = ascii_upper(c);
    return out;
}

// A schema statement as SQLite reads it, whatever its spelling: tokens without spacing or comments,
// keywords and names in upper case, quoted names unquoted ("x", `x` and [x] are x). String literals
// keep their exact text. Two statements with the same tokens define the same thing.
std::vector<std::string> sql_tokens(std::string_view sql) {
    std::vector<std::string> out;
    std::size_t i = 0;
    const std::size_t n = sql.size();
    const auto word_char = [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '$' ||
               static_cast<unsigned char>(c) >= 0x80;
    };
    // The text up to the closing `close`, a doubled one standing for itself; i is past the closer.
    const auto quoted = [&](char close) {
        std::string text;
        ++i;
        while (i < n) {
            if (sql[i] == close) {
                if (close != ']' && i + 1 < n && sql[i + 1] == close) {
                    text += close;
                    i += 2;
                    continue;
                }
                ++i;
                break;
            }
            text += sql[i++];
        }
        return text;
    };
    while (i < n) {
        const char c = sql[i];
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v') {
            ++i;
        } else if (c == '-' && i + 1 < n && sql[i + 1] == '-') {
            while (i < n && sql[i] != '\n') ++i;
        } else if (c == '/' && i + 1 < n && sql[i + 1] == '*') {
            const auto close = sql.find("*/", i + 2);
            i = close == std::string_view::npos ? n : close + 2;
        } else if (c == '\'') {
            out.push_back("'" + quoted('\'') + "'");
        } else if (c == '"' || c == '`') {
            out.push_back(ascii_upper(quoted(c)));
        } else if (c == '[') {
            out.push_back(ascii_upper(quoted(']')));
        } else if (word_char(c)) {
            const std::size_t start = i;
            while (i < n && word_char(sql[i])) ++i;
            out.push_back(ascii_upper(sql.substr(start, i - start)));
        } else {
            out.emplace_back(1, c);
            ++i;
        }
    }
    return out;
}

// A type, default or expression as one normalised text.
std::optional<std::string> normalised(const std::optional<std::string>& sql) {
    if (!sql) return std::nullopt;
    std::string out;
    for (const auto& t : sql_tokens(*sql)) {
        if (!out.empty()) out += ' ';
        out += t;
    }
    return out;
}

using SchemaObject = std::pair<std::string, std::string>;  // type, name (names in upper case)
// cid, name, type, not null, default, pk, hidden (0 for an ordinary column; generated and hidden
// columns differ). Names, types and defaults normalised.
using Column = std::tuple<std::int64_t, std::string, std::optional<std::string>, std::int64_t,
                          std::optional<std::string>, std::int64_t, std::int64_t>;
// id, seq, parent table, from, to, on update, on delete, match (names in upper case).
using ForeignKey = std::tuple<std::int64_t, std::int64_t, std::string, std::string, std::optional<std::string>,
                              std::string, std::string, std::string>;
// seqno, cid, column name (none for an expression), descending, collation, key column.
using IndexColumn = std::tuple<std::int64_t, std::int64_t, std::optional<std::string>, std::int64_t,
                               std::optional<std::string>, std::int64_t>;

struct TableShape {
    std::vector<Column> columns;
    std::vector<ForeignKey> foreign_keys;
    // The whole statement normalised: the CHECK constraints, collations, conflict clauses,
    // generated expressions and table options that no pragma lists.
    std::optional<std::string> definition;
    bool operator==(const TableShape&) const = default;
};

struct IndexShape {
    std::string table;
    std::int64_t unique = 0;
    std::string origin;  // "c" (CREATE INDEX), "u" (UNIQUE), "pk"
    std::int64_t partial = 0;
    std::vector<IndexColumn> columns;
    // Normalised; holds the expressions and the WHERE of a partial index (none for automatic ones).
    std::optional<std::string> definition;
    bool operator==(const IndexShape&) const = default;
};

struct Schema {
    std::map<SchemaObject, std::string> objects;  // each with its name as written
    std::map<std::string, TableShape> tables;
    std::map<std::string, IndexShape> indexes;
};

Result<Schema> read_schema(Connection& conn) {
    Schema schema;
    struct Entry {
        std::string type, name, table;
        std::optional<std::string> sql;
    };
    auto objects = TRY(conn.prepare("SELECT type, name, tbl_name, sql FROM sqlite_master"));
    auto rows = TRY(objects.all([](const Row& r) -> Result<Entry> {
        return Entry{TRY(r.get<std::string>(0)), TRY(r.get<std::string>(1)), TRY(r.get<std::string>(2)),
                     TRY(r.get<std::optional<std::string>>(3))};
    }));
    auto columns = TRY(conn.prepare(
        "SELECT cid, name, type, \"notnull\", dflt_value, pk, hidden FROM pragma_table_xinfo(?1) ORDER BY cid"));
    auto foreign_keys = TRY(conn.prepare(
        "SELECT id, seq, \"table\", \"from\", \"to\", on_update, on_delete, \"match\" FROM pragma_foreign_key_list(?1) "
        "ORDER BY id, seq"));
    auto index_list = TRY(conn.prepare("SELECT name, \"unique\", origin, partial FROM pragma_index_list(?1)"));
    auto index_columns = TRY(conn.prepare(
        "SELECT seqno, cid, name, \"desc\", coll, \"key\" FROM pragma_index_xinfo(?1) ORDER BY seqno"));
    const auto upper = [](std::optional<std::string> s) { return s ? std::optional(ascii_upper(*s)) : s; };
    for (auto& e : rows) {
        schema.objects.emplace(SchemaObject{e.type, ascii_upper(e.name)}, e.name);
        if (e.type == "table") {
            TableShape shape;
            columns.bind(1, e.name);
            shape.columns = TRY(columns.all([&](const Row& r) -> Result<Column> {
                return Column{TRY(r.get<std::int64_t>(0)),
                              ascii_upper(TRY(r.get<std::string>(1))),
                              normalised(TRY(r.get<std::optional<std::string>>(2))),
                              TRY(r.get<std::int64_t>(3)),
                              normalised(TRY(r.get<std::optional<std::string>>(4))),
                              TRY(r.get<std::int64_t>(5)),
                              TRY(r.get<std::int64_t>(6))};
            }));
            foreign_keys.bind(1, e.name);
            shape.foreign_keys = TRY(foreign_keys.all([&](const Row& r) -> Result<ForeignKey> {
                return ForeignKey{TRY(r.get<std::int64_t>(0)),
                                  TRY(r.get<std::int64_t>(1)),
                                  ascii_upper(TRY(r.get<std::string>(2))),
                                  ascii_upper(TRY(r.get<std::string>(3))),
                                  upper(TRY(r.get<std::optional<std::string>>(4))),
                                  ascii_upper(TRY(r.get<std::string>(5))),
                                  ascii_upper(TRY(r.get<std::string>(6))),
                                  ascii_upper(TRY(r.get<std::string>(7)))};
            }));
            shape.definition = normalised(e.sql);
            schema.tables[ascii_upper(e.name)] = std::move(shape);
            // The table's indexes, automatic ones included.
            index_list.bind(1, e.name);
            auto listed = TRY(index_list.all([&](const Row& r) -> Result<std::pair<std::string, IndexShape>> {
                IndexShape shape;
                shape.table = ascii_upper(e.name);
                shape.unique = TRY(r.get<std::int64_t>(1));
                shape.origin = TRY(r.get<std::string>(2));
                shape.partial = TRY(r.get<std::int64_t>(3));
                return std::pair{TRY(r.get<std::string>(0)), std::move(shape)};
            }));
            for (auto& [name, shape] : listed) {
                index_columns.bind(1, name);
                shape.columns = TRY(index_columns.all([&](const Row& r) -> Result<IndexColumn> {
                    return IndexColumn{TRY(r.get<std::int64_t>(0)),
                                       TRY(r.get<std::int64_t>(1)),
                                       upper(TRY(r.get<std::optional<std::string>>(2))),
                                       TRY(r.get<std::int64_t>(3)),
                                       upper(TRY(r.get<std::optional<std::string>>(4))),
                                       TRY(r.get<std::int64_t>(5))};
                }));
                schema.indexes[ascii_upper(name)] = std::move(shape);
            }
        }
    }
    // The statements of the indexes (none for automatic ones).
    for (const auto& e : rows) {
        if (e.type != "index") continue;
        auto it = schema.indexes.find(ascii_upper(e.name));
        if (it != schema.indexes.end()) it->second.definition = normalised(e.sql);
    }
    return schema;
}

// What the migrations up to `version` create, built in memory from the same batches.
Result<Schema> expected_schema(std::int64_t version) {
    auto mem = TRY(Connection::open_in_memory());
    // The migration runner's own table, as it creates it.
    TRY_VOID(mem.execute_batch("CREATE TABLE schema_version (version INTEGER PRIMARY KEY, applied_at TEXT NOT NULL)"));
    for (const Migration& m : migrations()) {
        if (m.version > version) break;
        TRY_VOID(mem.execute_batch(m.sql));
    }
    return read_schema(mem);
}

// Why a file cannot be restored, or nothing when it can.
Result<std::optional<std::string>> backup_fault(const fs::path& path) {
    auto conn = TRY(Connection::open(path, OpenFlags{.create = false, .read_only = true, .uri = false}));
    // Nothing the file's schema names may run while we look at it.
    TRY_VOID(conn.execute_batch("PRAGMA trusted_schema=OFF"));
    const auto check = TRY(conn.query_value<std::string>("PRAGMA integrity_check"));
    if (check != "ok") return fmt::format("integrity check: {}", check);
    if (!TRY(conn.query_value<bool>(
            "SELECT COUNT(*) > 0 FROM sqlite_master WHERE type='table' AND name='budget_groups'")))
        return std::string("no table budget_groups");
    const auto version = TRY(schema_version(conn));
    if (version < 1 || version > kLatestSchemaVersion) return fmt::format("unknown schema version {}", version);
    // Exactly what our migrations create, compared by structure rather than by spelling: no views
    // or triggers, no tables or indexes of anyone else, none of ours missing, and each of ours with
    // its columns, foreign keys, indexed columns and (normalised) definition at that version.
    const auto expected = TRY(expected_schema(version));
    const auto actual = TRY(read_schema(conn));
    for (const auto& [object, name] : actual.objects) {
        if (!expected.objects.contains(object))
            return fmt::format("{} {} is not part of schema version {}", object.first, name, version);
    }
    const auto shown = [&](const char* type, const std::string& key) {
        const auto it = actual.objects.find({type, key});
        return it == actual.objects.end() ? key : it->second;
    };
    for (const auto& [key, shape] : actual.tables) {
        const TableShape& want = expected.tables.at(key);
        const std::string table = shown("table", key);
        if (want.columns != shape.columns)
            return fmt::format("table {} does not have the columns of schema version {}", table, version);
        if (want.foreign_keys != shape.foreign_keys)
            return fmt::format("table {} does not have the foreign keys of schema version {}", table, version);
        if (want.definition != shape.definition)
            return fmt::format("table {} does not have the definition of schema version {}", table, version);
    }
    for (const auto& [key, shape] : actual.indexes) {
        const std::string index = shown("index", key);
        const auto it = expected.indexes.find(key);
        if (it == expected.indexes.end())
            return fmt::format("index {} is not part of schema version {}", index, version);
        if (it->second != shape)
            return fmt::format("index {} does not have the definition of schema version {}", index, version);
    }
    for (const auto& [object, name] : expected.objects) {
        if (!actual.objects.contains(object))
            return fmt::format("{} {} of schema version {} is missing", object.first, name, version);
    }
    return std::optional<std::string>{};
}

// Why the file at `path` cannot be restored, or nothing when it can.
std::optional<std::string> refusal_reason(const fs::path& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return last_error().message();
    if (!S_ISREG(st.st_mode)) return std::string("not a regular file");
    // Stale sidecars would be read as part of the file; those SQLite leaves while reading go too.
    remove_sidecars(path);
    auto fault = backup_fault(path);
    remove_sidecars(path);
    if (!fault) return fault.error().message;
    return *fault;
}

// validate_backup_file on `path`, naming `shown` in the log line of a refusal.
Result<void> check_backup_file(const fs::path& path, const fs::path& shown) {
    if (auto why = refusal_reason(path)) {
        LOG_WARN("Backup file {} refused: {}", quoted_path(shown), *why);
        return fail(AppError::file(std::string(kInvalidBackupMessage)));
    }
    return {};
}

}  // namespace

Result<void> write_backup(Connection& conn, const fs::path& dest, const files::Ops& ops) {
    const auto failed = [](std::string_view why) {
        return fail(AppError::file(fmt::format("Failed to copy database: {}", why)));
    };
    // Private (0600) like the database itself, created exclusively and never through a link.
    auto file = files::create_unique(ops, dest.parent_path(), fmt::format(".{}.", dest.filename().string()), "");
    if (!file) return failed(file.error().message());
    const int fd = file->fd;
    const fs::path tmp = file->path;
    struct Temp {
        int fd;
        const fs::path& path;
        bool keep = false;
        ~Temp() {
            if (fd >= 0) ::close(fd);
            if (!keep) {
                (void)files::os().remove(path);
                (void)files::os().remove(with_suffix(path, "-journal"));
            }
        }
    } temp{fd, tmp};

    {
        auto out = Connection::open(tmp, OpenFlags{.create = false, .uri = false});
        if (!out) return failed(out.error().message);
        if (auto r = backup_database(conn, *out); !r) return failed(r.error().message);
    }
    if (auto ec = ops.fsync(temp.fd)) return failed(ec.message());
    if (auto ec = ops.rename(tmp, dest)) return failed(ec.message());
    temp.keep = true;
    (void)files::sync_dir(ops, dest.parent_path());
    return {};
}

bool is_database_file(const fs::path& dest, const fs::path& db_path) {
    std::error_code ec;
    const fs::path dest_canonical = fs::weakly_canonical(dest, ec);
    for (std::string_view suffix : {"", "-wal", "-shm"}) {
        const fs::path p = with_suffix(db_path, suffix);
        std::error_code e1, e2;
        if (fs::equivalent(dest, p, e1) && !e1) return true;
        const fs::path canonical = fs::weakly_canonical(p, e2);
        if (!ec && !e2 && canonical == dest_canonical) return true;
    }
    return false;
}

bool is_inside_data_root(const fs::path& dest, const fs::path& root) {
    // By name, and as the file system resolves it: through a link to the folder, a link to one of
    // its files, or a parent that is a link.
    if (is_inside(dest, root)) return true;
    const fs::path canonical_root = canonical_or_given(root);
    if (is_inside(dest, canonical_root)) return true;
    std::error_code ec;
    const fs::path resolved = fs::weakly_canonical(dest, ec);
    if (!ec && is_inside(resolved, canonical_root)) return true;
    const fs::path parent = fs::weakly_canonical(dest.parent_path(), ec);
    return !ec && is_inside(parent / dest.filename(), canonical_root);
}

Result<fs::path> canonical_source(const fs::path& picked) {
    std::error_code ec;
    fs::path source = fs::canonical(picked, ec);
    if (ec) return fail(AppError::file(fmt::format("Cannot read backup file: {}", ec.message())));
    return source;
}

fs::path canonical_or_given(const fs::path& dir) {
    std::error_code ec;
    fs::path canonical = fs::canonical(dir, ec);
    return ec ? dir : canonical;
}

SourceRule restorable_source(const fs::path& source, const fs::path& db_path, const fs::path& root,
                             const fs::path& dataset_dir) {
    if (components(source) == components(db_path)) return SourceRule::OpenDatabase;
    if (!is_inside(source, root)) return SourceRule::Allowed;
    if (!is_inside(source, dataset_dir)) return SourceRule::OtherProfile;
    if (components(dataset_dir) != components(root)) return SourceRule::Allowed;
    return is_inside(source, root / "datasets") ? SourceRule::OtherProfile : SourceRule::Allowed;
}

bool is_restorable_source(const fs::path& source, const fs::path& db_path, const fs::path& root,
                          const fs::path& dataset_dir) {
    return restorable_source(source, db_path, root, dataset_dir) == SourceRule::Allowed;
}

Result<void> validate_backup_file(const fs::path& path) { return check_backup_file(path, path); }

Result<void> restore_from_file(std::optional<Connection>& slot, const fs::path& db_path, const fs::path& source,
                               const files::Ops& ops) {
    const fs::path staging = with_suffix(db_path, kStagingSuffix);
    const fs::path safety = with_suffix(db_path, kSafetySuffix);
    const fs::path safety_partial = with_suffix(safety, kPartialSuffix);
    struct Cleanup {
        const fs::path& staging;
        ~Cleanup() { discard_file(staging); }
    } cleanup{staging};

    // The picked file is copied beside the database first and that copy is checked: the file that
    // is installed is the file that was checked, whatever happens to the picked one meanwhile.
    // Until the connection is parked nothing has changed.
    struct stat st {};
    if (::stat(source.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
        LOG_WARN("Backup file {} refused: not a regular file", quoted_path(source));
        return fail(AppError::file(std::string(kInvalidBackupMessage)));
    }
    // Rows committed to the picked file's own log are not in the file: copying the file alone
    // would restore without them.
    if (!wal_is_empty(source)) {
        LOG_WARN("Backup file {} refused: its write-ahead log is not empty", quoted_path(source));
        return fail(AppError::file(std::string(kBackupWalMessage)));
    }
    discard_file(staging);
    if (auto ec = ops.copy(source, staging))
        return fail(AppError::file(fmt::format("Failed to restore database: {}", ec.message())));
    TRY_VOID(check_backup_file(staging, source));

    if (slot) {
        if (auto r = checkpoint(*slot); !r)
            LOG_WARN("Pre-restore WAL checkpoint failed, continuing: {}", r.error().message);
    }
    // The reopened connections keep the clock the dataset's connection was given.
    auto clock = slot ? slot->shared_clock() : nullptr;
    auto memory = TRY(Connection::open_in_memory());
    memory.set_clock(clock);
    // Closing the dataset's connection releases the file and folds what is left of the log into it.
    slot = std::move(memory);

    if (!wal_is_empty(db_path)) {
        // Deleting the log now would lose committed changes: leave everything as it is.
        return fail(roll_back(slot, db_path, safety, RestoreStage::Parked,
                              AppError::file("Failed to restore database: the database's write-ahead log still "
                                             "holds changes that are not in the database file"),
                              ops));
    }
    remove_sidecars(db_path);

    (void)files::os().remove(safety_partial);
    auto ec = ops.copy(db_path, safety_partial);
    if (!ec) ec = ops.rename(safety_partial, safety);
    if (ec) {
        return fail(roll_back(slot, db_path, safety, RestoreStage::Parked,
                              AppError::file(fmt::format("Failed to create safety copy: {}", ec.message())), ops));
    }
    (void)files::sync_dir(ops, db_path.parent_path());

    if (auto ec2 = ops.rename(staging, db_path)) {
        return fail(roll_back(slot, db_path, safety, RestoreStage::SafetyCopied,
                              AppError::file(fmt::format("Failed to restore database: {}", ec2.message())), ops));
    }
    (void)files::sync_dir(ops, db_path.parent_path());
    remove_sidecars(db_path);

    auto conn = open_configured(db_path);
    if (!conn) return fail(roll_back(slot, db_path, safety, RestoreStage::Installed, std::move(conn).error(), ops));
    conn->set_clock(clock);
    slot = std::move(*conn);

    remove_safety_copy(safety);
    return {};
}

AppError roll_back(std::optional<Connection>& slot, const fs::path& db_path, const fs::path& safety_path,
                   RestoreStage stage, AppError error, const files::Ops& ops) {
    bool kept = false;
    if (stage == RestoreStage::Installed) {
        if (auto ec = ops.rename(safety_path, db_path)) {
            LOG_ERROR("Failed to put the pre-restore database back: {}", ec.message());
            kept = true;
        } else {
            (void)files::sync_dir(ops, db_path.parent_path());
        }
        remove_sidecars(db_path);
    }

    auto conn = open_configured(db_path);
    if (conn) {
        if (slot) conn->set_clock(slot->shared_clock());
        slot = std::move(*conn);
    } else LOG_ERROR("Failed to reopen the database after rollback: {}", conn.error().to_string());

    switch (stage) {
        case RestoreStage::Parked: (void)files::os().remove(with_suffix(safety_path, kPartialSuffix)); break;
        case RestoreStage::SafetyCopied: remove_safety_copy(safety_path); break;
        case RestoreStage::Installed:
            // When it could not be put back it is the only copy of the previous data.
            if (!kept) remove_safety_copy(safety_path);
            break;
    }
    if (kept) {
        error.message += fmt::format("; the previous database could not be put back and is kept at {}",
                                     path_text(safety_path));
    }
    return error;
}

std::vector<fs::path> remove_restore_leftovers(const fs::path& db_path) {
    std::vector<fs::path> removed;
    const fs::path staging = with_suffix(db_path, kStagingSuffix);
    const fs::path partial = with_suffix(with_suffix(db_path, kSafetySuffix), kPartialSuffix);
    for (const fs::path& p : {staging, with_suffix(staging, "-wal"), with_suffix(staging, "-shm"),
                              with_suffix(staging, "-journal"), partial}) {
        struct stat st {};
        if (::lstat(p.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) continue;
        if (!files::os().remove(p)) removed.push_back(p);
    }
    return removed;
}

std::string path_text(const fs::path& path) { return text::to_valid_utf8(path.native()); }

}  // namespace tavio::db::backup
