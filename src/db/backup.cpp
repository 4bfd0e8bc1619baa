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

// One token of a statement: `text` as sql_tokens gives it, and where it stands in the statement.
struct Lexeme {
    std::string text;
    std::size_t begin = 0, end = 0;  // its bytes in the statement, quotes included
    bool name = false;                // a keyword or name (quoted or not), not a literal or punctuation
    bool quoted = false;              // a name written in quotes: never a keyword
};

// The statement's tokens without spacing or comments: keywords and names in upper case, quoted
// names unquoted ("x", `x` and [x] are x), string literals with their exact text.
std::vector<Lexeme> sql_lexemes(std::string_view sql) {
    std::vector<Lexeme> out;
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
        const std::size_t start = i;
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v') {
            ++i;
        } else if (c == '-' && i + 1 < n && sql[i + 1] == '-') {
            while (i < n && sql[i] != '\n') ++i;
        } else if (c == '/' && i + 1 < n && sql[i + 1] == '*') {
            const auto close = sql.find("*/", i + 2);
            i = close == std::string_view::npos ? n : close + 2;
        } else if (c == '\'') {
            std::string text = "'" + quoted('\'') + "'";
            out.push_back({std::move(text), start, i, false, false});
        } else if (c == '"' || c == '`' || c == '[') {
            std::string text = ascii_upper(quoted(c == '[' ? ']' : c));
            out.push_back({std::move(text), start, i, true, true});
        } else if (word_char(c)) {
            while (i < n && word_char(sql[i])) ++i;
            out.push_back({ascii_upper(sql.substr(start, i - start)), start, i, true, false});
        } else {
            ++i;
            out.push_back({std::string(1, c), start, i, false, false});
        }
    }
    return out;
}

// A schema statement as SQLite reads it, whatever its spelling: its lexemes' texts. Two statements
// with the same tokens define the same thing.
std::vector<std::string> sql_tokens(std::string_view sql) {
    std::vector<std::string> out;
    for (auto& l : sql_lexemes(sql)) out.push_back(std::move(l.text));
    return out;
}

bool is_keyword(const Lexeme& l, std::string_view word) { return l.name && !l.quoted && l.text == word; }

// A CHECK constraint of a table: the columns it is about (its own column, or for a table
// constraint the columns its expression names), its name when it has one, and its expression.
struct CheckRule {
    std::vector<std::string> columns;
    std::optional<std::string> name;
    std::string expression;  // the SQL between CHECK's parentheses, as written
};

// The CHECK constraints of the CREATE TABLE statement `sql`, whose columns are `columns` (as the
// table names them). Only called on a statement that matched one of our migrations' token for token.
std::vector<CheckRule> check_rules(std::string_view sql, const std::vector<std::string>& columns) {
    const auto lex = sql_lexemes(sql);
    const auto column_named = [&](const std::string& upper) -> std::optional<std::string> {
        for (const auto& c : columns)
            if (ascii_upper(c) == upper) return c;
        return std::nullopt;
    };
    // The index of the parenthesis closing the one at `open`, or lex.size().
    const auto closing = [&](std::size_t open) {
        int depth = 0;
        for (std::size_t k = open; k < lex.size(); ++k) {
            if (lex[k].text == "(" && !lex[k].name) ++depth;
            else if (lex[k].text == ")" && !lex[k].name && --depth == 0) return k;
        }
        return lex.size();
    };
    std::size_t body = 0;
    while (body < lex.size() && !(lex[body].text == "(" && !lex[body].name)) ++body;
    const std::size_t body_end = closing(body);
    std::vector<CheckRule> out;
    // Each column definition or table constraint: the lexemes between top-level commas.
    for (std::size_t s = body + 1; s < body_end;) {
        std::size_t e = s;
        for (int depth = 0; e < body_end; ++e) {
            if (lex[e].name) continue;
            if (lex[e].text == "(") ++depth;
            else if (lex[e].text == ")") --depth;
            else if (lex[e].text == "," && depth == 0) break;
        }
        const bool table_constraint = is_keyword(lex[s], "CONSTRAINT") || is_keyword(lex[s], "CHECK") ||
                                      is_keyword(lex[s], "PRIMARY") || is_keyword(lex[s], "UNIQUE") ||
                                      is_keyword(lex[s], "FOREIGN");
        const auto own_column = table_constraint ? std::nullopt : column_named(lex[s].text);
        std::optional<std::string> name;
        for (std::size_t j = s; j < e; ++j) {
            if (is_keyword(lex[j], "CONSTRAINT") && j + 1 < e) {
                name = std::string(sql.substr(lex[j + 1].begin, lex[j + 1].end - lex[j + 1].begin));
                ++j;
            } else if (is_keyword(lex[j], "CHECK") && j + 1 < e && lex[j + 1].text == "(" && !lex[j + 1].name) {
                const std::size_t close = closing(j + 1);
                if (close >= e) break;
                CheckRule rule;
                if (own_column) {
                    rule.columns.push_back(*own_column);
                } else {
                    for (const auto& c : columns) {
                        const std::string upper = ascii_upper(c);
                        for (std::size_t k = j + 2; k < close; ++k) {
                            if (lex[k].name && lex[k].text == upper) {
                                rule.columns.push_back(c);
                                break;
                            }
                        }
                    }
                }
                rule.name = std::exchange(name, std::nullopt);
                rule.expression = std::string(sql.substr(lex[j + 1].end, lex[close].begin - lex[j + 1].end));
                out.push_back(std::move(rule));
                j = close;
            } else if (lex[j].text == "(" && !lex[j].name) {
                j = closing(j);  // a type's size, a default or another clause: no CHECK of this table
            }
        }
        s = e + 1;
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
    {"budget_groups", "sort_order", kMinPosition, kMaxPosition},
    {"budget_categories", "sort_order", kMinPosition, kMaxPosition},
    {"projects", "priority", kMinPosition, kMaxPosition},
    {"net_worth_snapshots", "total_cents", -kMaxExactInteger, kMaxExactInteger},
    {"merchant_category_hints", "usage_count", 1, kMaxExactInteger},
};
// Every table's INTEGER PRIMARY KEY (its rowid) and the counters AUTOINCREMENT keeps for them.
constexpr NumberRange kIdRange{"", "", 1, kMaxExactInteger};
constexpr NumberRange kSequenceRange{"sqlite_sequence", "seq", 0, kMaxExactInteger};

std::string quoted_name(std::string_view name) {
    std::string out = "\"";
    for (char c : name) {
        if (c == '"') out += '"';
        out += c;
    }
    return out + "\"";
}

// The text with each run of spacing as one space, for a log line.
std::string one_line(std::string_view s) {
    std::string out;
    for (char c : s) {
        const bool space = c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
        if (!space) out += c;
        else if (!out.empty() && out.back() != ' ') out += ' ';
    }
    while (!out.empty() && out.back() == ' ') out.pop_back();
    return out;
}

// The storage classes our writes put in a column of the declared type, and how a refusal says so;
// nothing for a type whose values we do not check.
struct StoredType {
    std::string_view classes;  // for typeof(...) NOT IN (...)
    std::string_view words;
};
std::optional<StoredType> stored_type(std::string_view declared) {
    if (declared == "INTEGER") return StoredType{"'integer'", "an integer"};
    if (declared == "TEXT") return StoredType{"'text'", "text"};
    // A REAL value that is whole may be kept as an integer.
    if (declared == "REAL") return StoredType{"'real', 'integer'", "a number"};
    if (declared == "BLOB") return StoredType{"'blob'", "a blob"};
    return std::nullopt;
}

// One rule a row of a table must keep: `failed` is true for a row that breaks it, which the
// refusal names as "<table>.<columns> of rowid N <what>".
struct RowRule {
    std::string failed;
    std::string columns;
    std::string what;
};

// The rules of one table: each column holds what our writes store in its type (NULL only where the
// column allows it), numbers stay in their ranges, ids in kIdRange, and every CHECK constraint of
// the table holds.
Result<std::vector<RowRule>> row_rules(Connection& conn, const std::string& table) {
    struct ColumnInfo {
        std::string name, type;
        bool nullable, rowid;
    };
    auto info = TRY(conn.prepare(
        "SELECT name, upper(type), \"notnull\" = 0 AND pk = 0, "
        "pk = 1 AND upper(type) = 'INTEGER' AND (SELECT COUNT(*) FROM pragma_table_info(?1) WHERE pk > 0) = 1 "
        "FROM pragma_table_info(?1) ORDER BY cid"));
    info.bind(1, table);
    const auto columns = TRY(info.all([](const Row& r) -> Result<ColumnInfo> {
        return ColumnInfo{TRY(r.get<std::string>(0)), TRY(r.get<std::string>(1)), TRY(r.get<bool>(2)),
                          TRY(r.get<bool>(3))};
    }));
    std::vector<RowRule> rules;
    for (const auto& c : columns) {
        const auto type = stored_type(c.type);
        if (!type) continue;
        std::optional<NumberRange> range;
        if (c.rowid) range = kIdRange;
        for (const auto& r : kNumberRanges) {
            if (ascii_upper(r.table) == ascii_upper(table) && ascii_upper(r.column) == ascii_upper(c.name)) range = r;
        }
        const std::string col = quoted_name(c.name);
        std::string failed = fmt::format("(typeof({0}) NOT IN ({1}){2})", col, type->classes,
                                         c.nullable ? fmt::format(" AND {} IS NOT NULL", col) : "");
        std::string what = fmt::format("is not {}", type->words);
        if (range) {
            failed += fmt::format(" OR (typeof({0}) = 'integer' AND ({0} < {1} OR {0} > {2}))", col, range->min,
                                  range->max);
            what += fmt::format(" from {} to {}", range->min, range->max);
        }
        rules.push_back({"(" + failed + ")", c.name, std::move(what)});
    }
    // CHECK constraints hold where the expression is true or NULL, as SQLite judges them on a write.
    const auto sql = TRY(conn.query_value<std::string>(
        "SELECT sql FROM sqlite_master WHERE type = 'table' AND name = ?1", table));
    std::vector<std::string> names;
    for (const auto& c : columns) names.push_back(c.name);
    for (const auto& rule : check_rules(sql, names)) {
        std::string shown;
        for (const auto& c : rule.columns) shown += (shown.empty() ? "" : " and ") + c;
        rules.push_back({fmt::format("coalesce(NOT ({}), 0)", rule.expression), std::move(shown),
                         rule.name ? fmt::format("breaks CHECK constraint {}", *rule.name)
                                   : fmt::format("breaks CHECK ({})", one_line(rule.expression))});
    }
    return rules;
}

// The first row our writes could not have left: a value of another storage class than its column's
// type stores (or NULL where the column does not allow it), a number outside the range the stores
// keep it in, an id beyond kMaxExactInteger, a broken CHECK constraint. One pass over each table.
Result<std::optional<std::string>> row_fault(Connection& conn, const Schema& schema) {
    for (const auto& [object, table] : schema.objects) {
        if (object.first != "table" || ascii_upper(table).starts_with("SQLITE_")) continue;
        const auto rules = TRY(row_rules(conn, table));
        if (rules.empty()) continue;
        std::string select = "SELECT rowid", where;
        for (const auto& rule : rules) {
            select += ", " + rule.failed;
            where += (where.empty() ? "" : " OR ") + rule.failed;
        }
        auto st = TRY(conn.prepare(fmt::format("{} FROM {} WHERE {} LIMIT 1", select, quoted_name(table), where)));
        auto found = TRY(st.optional([&](const Row& r) -> Result<std::string> {
            const auto rowid = TRY(r.get<std::int64_t>(0));
            for (std::size_t i = 0; i < rules.size(); ++i) {
                if (!TRY(r.get<bool>(static_cast<int>(i) + 1))) continue;
                const RowRule& rule = rules[i];
                if (rule.columns.empty()) return fmt::format("{} of rowid {} {}", table, rowid, rule.what);
                return fmt::format("{}.{} of rowid {} {}", table, rule.columns, rowid, rule.what);
            }
            return fmt::format("a value of rowid {} in {}", rowid, table);
        }));
        if (found) return found;
    }
    // The next id AUTOINCREMENT hands out follows its counter.
    if (schema.objects.contains({"table", "SQLITE_SEQUENCE"})) {
        const auto& r = kSequenceRange;
        auto st = TRY(conn.prepare(fmt::format(
            "SELECT CASE WHEN typeof(name) = 'text' THEN name ELSE 'rowid ' || rowid END FROM sqlite_sequence "
            "WHERE typeof(seq) <> 'integer' OR seq < {0} OR seq > {1} LIMIT 1",
            r.min, r.max)));
        // Its row is named by the table whose counter it is.
        auto found = TRY(st.optional([&](const Row& row) -> Result<std::string> {
            return fmt::format("sqlite_sequence.seq of {} is not an integer from {} to {}",
                               TRY(row.get<std::string>(0)), r.min, r.max);
        }));
        if (found) return found;
    }
    return std::optional<std::string>{};
}

// The first row whose foreign key points at no row: totals and the per-category figures would
// disagree about it, and deleting it would be refused.
Result<std::optional<std::string>> reference_fault(Connection& conn) {
    auto st = TRY(conn.prepare(
        "SELECT f.\"table\", f.rowid, f.parent, k.\"from\" FROM pragma_foreign_key_check AS f "
        "LEFT JOIN pragma_foreign_key_list(f.\"table\") AS k ON k.id = f.fkid LIMIT 1"));
    return st.optional([](const Row& r) -> Result<std::string> {
        const auto table = TRY(r.get<std::string>(0));
        const auto rowid = TRY(r.get<std::optional<std::int64_t>>(1));
        const auto parent = TRY(r.get<std::string>(2));
        const auto column = TRY(r.get<std::optional<std::string>>(3));
        return fmt::format("{}.{} of rowid {} points to no row of {}", table, column.value_or("?"),
                           rowid ? std::to_string(*rowid) : std::string("?"), parent);
    });
}

// Whether an integrity check's finding is about the values of a row (a CHECK constraint, NOT NULL,
// a number in a TEXT column) rather than the file's structure: the row checks then name the row.
bool about_row_values(std::string_view finding) {
    return finding.starts_with("CHECK constraint failed in ") || finding.starts_with("NULL value in ") ||
           finding.starts_with("NUMERIC value in ");
}

// What an integrity check (`pragma`) finds: "ok" or its findings, at least one.
Result<std::vector<std::string>> check_findings(Connection& conn, std::string_view pragma) {
    auto st = TRY(conn.prepare(pragma));
    std::vector<std::string> findings;
    for (;;) {
        auto more = st.step();
        // A damaged file may fail the check past its first finding: that one is the answer then.
        if (!more && findings.empty()) return fail(std::move(more).error());
        if (!more || !*more) break;
        findings.push_back(TRY(st.get<std::string>(0)));
    }
    if (findings.empty()) findings.emplace_back("no answer");
    return findings;
}

// Why a file cannot be restored, or nothing when it can.
Result<std::optional<std::string>> backup_fault(const fs::path& path) {
    // Read-write, because SQLite evaluates CHECK constraints in its checks only then (the copy is
    // ours); query_only keeps every write out all the same.
    auto conn = TRY(Connection::open(path, OpenFlags{.create = false, .uri = false}));
    // Nothing the file's schema names may run while we look at it, and no CHECK expression of a
    // schema not known to be ours yet.
    TRY_VOID(conn.execute_batch("PRAGMA trusted_schema=OFF; PRAGMA query_only=ON; PRAGMA ignore_check_constraints=ON"));
    const auto findings = TRY(check_findings(conn, "PRAGMA integrity_check"));
    std::optional<std::string> value_finding;
    if (findings.front() != "ok") {
        if (!std::all_of(findings.begin(), findings.end(), about_row_values))
            return fmt::format("integrity check: {}", findings.front());
        value_finding = findings.front();
    }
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
    // The rows, now that the schema is ours: what each holds, then what each points at.
    if (auto why = TRY(row_fault(conn, actual))) return why;
    if (auto why = TRY(reference_fault(conn))) return why;
    if (value_finding) return fmt::format("integrity check: {}", *value_finding);
    // SQLite's own judgement of the CHECK constraints (our schema's, now), should the rules above
    // have read one otherwise.
    TRY_VOID(conn.execute_batch("PRAGMA ignore_check_constraints=OFF"));
    const auto checks = TRY(check_findings(conn, "PRAGMA quick_check"));
    if (checks.front() != "ok") return fmt::format("integrity check: {}", checks.front());
    return std::optional<std::string>{};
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
    // Stale sidecars would be read as part of the file (a rollback journal would even be played
    // back into it by the read-write connection); those SQLite leaves while reading go too.
    remove_sidecars(path);
    (void)::unlink(with_suffix(path, "-journal").c_str());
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

// Whether `file` (as SQLite names a connection's file; empty for one in memory) is the file at
// `db_path`, by name once links are resolved.
bool is_same_file_name(const std::string& file, const fs::path& db_path) {
    if (file.empty()) return false;
    std::error_code e1, e2;
    const fs::path a = fs::weakly_canonical(file, e1);
    const fs::path b = fs::weakly_canonical(db_path, e2);
    return !e1 && !e2 && a == b;
}

// What open(2) answers for O_TMPFILE where the file system (or the kernel) has no unnamed files.
bool refuses_unnamed(const std::error_code& ec) {
    return ec == std::errc::operation_not_supported || ec == std::errc::is_a_directory ||
           ec == std::errc::invalid_argument;
}

}  // namespace

Result<ExportCopy> copy_for_export(Connection& conn, const fs::path& db_path, const files::Ops& ops) {
    // Only the profile's own file is ever exported, never a connection left anywhere else.
    const auto main_file = conn.query_value<std::string>("SELECT file FROM pragma_database_list WHERE name = 'main'");
    if (!main_file) return fail(copy_failed(main_file.error().message));
    if (!is_same_file_name(*main_file, db_path))
        return fail(copy_failed("the open connection is not the profile's database"));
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
    } else {
        // The parked connection is no database of the profile's: nothing may read it or export it.
        LOG_ERROR("Failed to reopen the database after rollback: {}", conn.error().to_string());
        slot.reset();
    }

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
