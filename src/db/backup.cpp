#include "db/backup.hpp"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <map>
#include <cerrno>
#include <mutex>
#include <cstdio>
#include <set>
#include <tuple>
#include <vector>

#include <fmt/format.h>

#include "db/migrations.hpp"
#include "db/mod.hpp"
#include "db/vehicle.hpp"
#include "base/files.hpp"
#include "base/money.hpp"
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
// An export's copy of the database is taken under this name, unlinked once complete.
constexpr std::string_view kExportSuffix = ".export";

// Restores take turns: the copy of the picked file waits under one name beside the database.
std::mutex g_restore_turn;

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

// The statistics tables ANALYZE writes, as SQLite creates them: a backup may hold them.
constexpr std::pair<std::string_view, std::string_view> kStatisticsTables[] = {
    {"SQLITE_STAT1", "CREATE TABLE sqlite_stat1(tbl,idx,stat)"},
    {"SQLITE_STAT4", "CREATE TABLE sqlite_stat4(tbl,idx,neq,nlt,ndlt,sample)"},
};

// Takes SQLite's statistics tables out of `schema` (they are no part of ours); a table under such a
// name with another definition is a fault.
std::optional<std::string> set_statistics_aside(Schema& schema) {
    for (const auto& [key, sql] : kStatisticsTables) {
        const auto it = schema.tables.find(std::string(key));
        if (it == schema.tables.end()) continue;
        const auto object = schema.objects.find({"table", std::string(key)});
        const std::string name = object == schema.objects.end() ? std::string(key) : object->second;
        if (it->second.definition != normalised(std::string(sql)))
            return fmt::format("table {} is not SQLite's statistics table", name);
        schema.tables.erase(it);
        if (object != schema.objects.end()) schema.objects.erase(object);
    }
    return std::nullopt;
}

// The ranges the stores keep numbers in; each of these columns must hold an integer in its range.
struct NumberRange {
    std::string_view table, column;
    std::int64_t min, max;
};
constexpr std::int64_t kCents = money::kMaxCents;
constexpr NumberRange kNumberRanges[] = {
    {"accounts", "balance_cents", -kCents, kCents},
    {"passive_assets", "value_cents", -kCents, kCents},
    {"budget_categories", "target_cents", -kCents, kCents},
    {"expenses", "amount_cents", -kCents, kCents},
    {"recurring_expense_templates", "amount_cents", -kCents, kCents},
    {"income_entries", "amount_cents", -kCents, kCents},
    {"recurring_income_templates", "amount_cents", -kCents, kCents},
    {"projects", "target_cents", -kCents, kCents},
    {"project_contributions", "amount_cents", -kCents, kCents},
    {"vehicles", "odometer_km", 0, vehicle::kMaxKm},
    {"maintenance_tasks", "interval_km", 0, vehicle::kMaxKm},
    {"maintenance_tasks", "interval_months", 0, vehicle::kMaxIntervalMonths},
    {"maintenance_tasks", "last_service_odometer_km", 0, vehicle::kMaxKm},
    {"maintenance_service_logs", "odometer_km", 0, vehicle::kMaxKm},
};

std::string quoted_name(std::string_view name) {
    std::string out = "\"";
    for (char c : name) {
        if (c == '"') out += '"';
        out += c;
    }
    return out + "\"";
}

// The first row whose number the reads could not take: an INTEGER column (every id, count, flag,
// amount and reading) holding anything but an integer (or NULL where the column allows it), or a
// number outside the range the stores keep it in. One pass over each table.
Result<std::optional<std::string>> row_fault(Connection& conn, const Schema& schema) {
    struct Checked {
        std::string name;
        bool nullable;
        std::optional<NumberRange> range;
    };
    auto info = TRY(conn.prepare("SELECT name, type, \"notnull\" FROM pragma_table_info(?1) ORDER BY cid"));
    for (const auto& [object, table] : schema.objects) {
        if (object.first != "table" || ascii_upper(table).starts_with("SQLITE_")) continue;
        info.bind(1, table);
        auto columns = TRY(info.all([](const Row& r) -> Result<std::tuple<std::string, std::string, bool>> {
            return std::tuple{TRY(r.get<std::string>(0)), ascii_upper(TRY(r.get<std::string>(1))),
                              TRY(r.get<std::int64_t>(2)) == 0};
        }));
        std::vector<Checked> checked;
        for (auto& [name, type, nullable] : columns) {
            if (type != "INTEGER") continue;
            std::optional<NumberRange> range;
            for (const auto& r : kNumberRanges) {
                if (ascii_upper(r.table) == ascii_upper(table) && ascii_upper(r.column) == ascii_upper(name)) range = r;
            }
            checked.push_back({std::move(name), nullable, range});
        }
        if (checked.empty()) continue;
        // A value is bad when it is not an integer (NULL aside where allowed) or lies outside its range.
        std::string select = "SELECT rowid", where;
        const auto bad = [](const Checked& c) {
            const std::string col = quoted_name(c.name);
            std::string cond = fmt::format("(typeof({0}) <> 'integer' AND {1})", col,
                                           c.nullable ? fmt::format("{} IS NOT NULL", col) : "1");
            if (c.range)
                cond += fmt::format(" OR (typeof({0}) = 'integer' AND ({0} < {1} OR {0} > {2}))", col, c.range->min,
                                    c.range->max);
            return "(" + cond + ")";
        };
        for (const auto& c : checked) {
            select += ", " + bad(c);
            where += (where.empty() ? "" : " OR ") + bad(c);
        }
        auto st = TRY(conn.prepare(fmt::format("{} FROM {} WHERE {} LIMIT 1", select, quoted_name(table), where)));
        auto found = TRY(st.optional([&](const Row& r) -> Result<std::string> {
            const auto rowid = TRY(r.get<std::int64_t>(0));
            for (std::size_t i = 0; i < checked.size(); ++i) {
                if (!TRY(r.get<bool>(static_cast<int>(i) + 1))) continue;
                const Checked& c = checked[i];
                if (c.range)
                    return fmt::format("{}.{} of rowid {} is not an integer from {} to {}", table, c.name, rowid,
                                       c.range->min, c.range->max);
                return fmt::format("{}.{} of rowid {} is not an integer", table, c.name, rowid);
            }
            return fmt::format("a number of rowid {} in {}", rowid, table);
        }));
        if (found) return found;
    }
    return std::optional<std::string>{};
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
    auto actual = TRY(read_schema(conn));
    if (auto why = set_statistics_aside(actual)) return why;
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
    return row_fault(conn, actual);
}

std::uint32_t big_endian(const unsigned char* p, int bytes) {
    std::uint32_t v = 0;
    for (int i = 0; i < bytes; ++i) v = (v << 8) | p[i];
    return v;
}

// Why the file at `path` is no database a restore could read, judged from its length and its
// 100-byte header before SQLite opens it; nothing when it may be.
std::optional<std::string> header_fault(const fs::path& path) {
    // O_NONBLOCK: a FIFO cannot hang the open; it is refused as not a regular file.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return last_error().message();
    struct Close {
        int fd;
        ~Close() { ::close(fd); }
    } close{fd};
    struct stat st {};
    if (::fstat(fd, &st) != 0) return last_error().message();
    if (!S_ISREG(st.st_mode)) return std::string("not a regular file");
    const auto length = static_cast<std::uintmax_t>(st.st_size);
    if (length > kMaxBackupBytes) return fmt::format("the file holds {} bytes, more than {}", length, kMaxBackupBytes);
    std::array<unsigned char, 100> header{};
    std::size_t got = 0;
    while (got < header.size()) {
        const ssize_t n = ::pread(fd, header.data() + got, header.size() - got, static_cast<off_t>(got));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return last_error().message();
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    static constexpr std::string_view kMagic{"SQLite format 3\0", 16};
    if (got < header.size() || std::string_view(reinterpret_cast<const char*>(header.data()), 16) != kMagic)
        return std::string("file is not a database");
    std::uint32_t page_size = big_endian(&header[16], 2);
    if (page_size == 1) page_size = 65536;
    if (page_size < 512 || page_size > 65536 || (page_size & (page_size - 1)) != 0)
        return std::string("file is not a database");
    const std::uint32_t change_counter = big_endian(&header[24], 4);
    const std::uint32_t page_count = big_endian(&header[28], 4);
    const std::uint32_t valid_for = big_endian(&header[92], 4);
    // The page count is trustworthy when the write that set it also set "valid for" (every SQLite
    // since 3.7.0); a file of an older writer has to be whole pages at least.
    if (page_count != 0 && valid_for == change_counter) {
        const std::uintmax_t expected = std::uintmax_t{page_size} * page_count;
        if (expected != length) return fmt::format("its header gives {} bytes but the file holds {}", expected, length);
    } else if (length % page_size != 0) {
        return fmt::format("the file's {} bytes are not whole pages of {}", length, page_size);
    }
    return std::nullopt;
}

// Why the file at `path` cannot be restored, or nothing when it can.
std::optional<std::string> refusal_reason(const fs::path& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return last_error().message();
    if (!S_ISREG(st.st_mode)) return std::string("not a regular file");
    if (auto why = header_fault(path)) return why;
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

ExportCopy::~ExportCopy() {
    if (fd_ >= 0) ::close(fd_);
}

namespace {

AppError copy_failed(std::string_view why) { return AppError::file(fmt::format("Failed to copy database: {}", why)); }

void remove_export_files(const fs::path& path) {
    (void)files::os().remove(path);
    (void)files::os().remove(with_suffix(path, "-journal"));
}

// Copies the export copy from its start into `out` and flushes it.
std::error_code copy_into(const ExportCopy& copy, int out, const files::Ops& ops) {
    std::vector<char> buf(1 << 20);
    for (off_t at = 0;;) {
        const ssize_t n = ::pread(copy.fd(), buf.data(), buf.size(), at);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return last_error();
        if (n == 0) break;
        if (auto ec = files::write_all(ops, out, std::string_view(buf.data(), static_cast<std::size_t>(n)))) return ec;
        at += n;
    }
    return ops.fsync(out);
}

// `.<name>.` and six random letters or digits: a hidden name beside `dest`.
fs::path hidden_name(const fs::path& dest) {
    static constexpr std::string_view kLetters = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::array<unsigned char, 6> random{};
    if (::getrandom(random.data(), random.size(), 0) != static_cast<ssize_t>(random.size())) random.fill(0);
    std::string name = "." + dest.filename().string() + ".";
    for (unsigned char b : random) name += kLetters[b % kLetters.size()];
    return dest.parent_path() / name;
}

// Gives the unnamed file `fd` the name `dest`: linked in directly when nothing is there, else
// linked under a hidden name that is renamed over what is there.
std::error_code link_in(int fd, const fs::path& dest, const files::Ops& ops) {
    const std::string self = fmt::format("/proc/self/fd/{}", fd);
    if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, dest.c_str(), AT_SYMLINK_FOLLOW) == 0) return {};
    if (errno != EEXIST) return last_error();
    for (int attempt = 0; attempt < 100; ++attempt) {
        const fs::path hidden = hidden_name(dest);
        if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, hidden.c_str(), AT_SYMLINK_FOLLOW) != 0) {
            if (errno == EEXIST) continue;
            return last_error();
        }
        if (auto ec = ops.rename(hidden, dest)) {
            (void)files::os().remove(hidden);
            return ec;
        }
        return {};
    }
    return std::make_error_code(std::errc::file_exists);
}

// The way for file systems without unnamed files: a hidden file beside `dest`, renamed over it.
Result<void> place_through_temp(const ExportCopy& copy, const fs::path& dest, const files::Ops& ops) {
    // Private (0600) like the database itself, created exclusively and never through a link.
    auto file = files::create_unique(ops, dest.parent_path(), fmt::format(".{}.", dest.filename().string()), "");
    if (!file) return fail(copy_failed(file.error().message()));
    std::error_code ec = copy_into(copy, file->fd, ops);
    ::close(file->fd);
    if (!ec) ec = ops.rename(file->path, dest);
    if (ec) {
        (void)files::os().remove(file->path);
        return fail(copy_failed(ec.message()));
    }
    (void)files::sync_dir(ops, dest.parent_path());
    return {};
}

// What open(2) answers for O_TMPFILE where the file system (or the kernel) has no unnamed files.
bool refuses_unnamed(const std::error_code& ec) {
    return ec == std::errc::operation_not_supported || ec == std::errc::is_a_directory ||
           ec == std::errc::invalid_argument;
}

}  // namespace

Result<ExportCopy> copy_for_export(Connection& conn, const fs::path& db_path, const files::Ops& ops) {
    const fs::path path = with_suffix(db_path, kExportSuffix);
    remove_export_files(path);
    // Private (0600) like the database itself, created exclusively and never through a link.
    auto fd = ops.open(path, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (!fd) return fail(copy_failed(fd.error().message()));
    ExportCopy copy(*fd);
    // The name goes however the copy ends: the descriptor holds what was copied.
    struct Unname {
        const fs::path& path;
        ~Unname() { remove_export_files(path); }
    } unname{path};
    auto out = Connection::open(path, OpenFlags{.create = false, .uri = false});
    if (!out) return fail(copy_failed(out.error().message));
    if (auto r = backup_database(conn, *out); !r) return fail(copy_failed(r.error().message));
    return copy;
}

Result<void> place_backup(const ExportCopy& copy, const fs::path& dest, const files::Ops& ops) {
    const fs::path dir = dest.parent_path();
    auto fd = ops.open(dir, O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    if (!fd) {
        if (refuses_unnamed(fd.error())) return place_through_temp(copy, dest, ops);
        return fail(copy_failed(fd.error().message()));
    }
    std::error_code ec = copy_into(copy, *fd, ops);
    if (!ec) ec = link_in(*fd, dest, ops);
    ::close(*fd);
    if (ec) return fail(copy_failed(ec.message()));
    (void)files::sync_dir(ops, dir);
    return {};
}

Result<void> write_backup(Connection& conn, const fs::path& db_path, const fs::path& dest, const files::Ops& ops) {
    const ExportCopy copy = TRY(copy_for_export(conn, db_path, ops));
    return place_backup(copy, dest, ops);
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

StagedBackup::~StagedBackup() {
    if (!path_.empty()) discard_file(path_);
}

Result<StagedBackup> stage_backup(const fs::path& db_path, const fs::path& source, const files::Ops& ops) {
    std::unique_lock turn(g_restore_turn);
    // Judged on the picked file itself before a byte of it is copied: a huge file or one that is
    // no database costs nothing.
    if (auto why = header_fault(source)) {
        LOG_WARN("Backup file {} refused: {}", quoted_path(source), *why);
        return fail(AppError::file(std::string(kInvalidBackupMessage)));
    }
    // Rows committed to the picked file's own log are not in the file: copying the file alone
    // would restore without them.
    if (!wal_is_empty(source)) {
        LOG_WARN("Backup file {} refused: its write-ahead log is not empty", quoted_path(source));
        return fail(AppError::file(std::string(kBackupWalMessage)));
    }
    StagedBackup staged(with_suffix(db_path, kStagingSuffix), std::move(turn));
    discard_file(staged.path());
    if (auto ec = ops.copy(source, staged.path()))
        return fail(AppError::file(fmt::format("Failed to restore database: {}", ec.message())));
    TRY_VOID(check_backup_file(staged.path(), source));
    return staged;
}

Result<void> install_backup(std::optional<Connection>& slot, const fs::path& db_path, const StagedBackup& staged,
                            const files::Ops& ops) {
    const fs::path& staging = staged.path();
    const fs::path safety = with_suffix(db_path, kSafetySuffix);
    const fs::path safety_partial = with_suffix(safety, kPartialSuffix);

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
    const fs::path exported = with_suffix(db_path, kExportSuffix);
    for (const fs::path& p : {staging, with_suffix(staging, "-wal"), with_suffix(staging, "-shm"),
                              with_suffix(staging, "-journal"), partial, exported, with_suffix(exported, "-journal")}) {
        struct stat st {};
        if (::lstat(p.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) continue;
        if (!files::os().remove(p)) removed.push_back(p);
    }
    return removed;
}

std::string path_text(const fs::path& path) { return text::to_valid_utf8(path.native()); }

}  // namespace tavio::db::backup
