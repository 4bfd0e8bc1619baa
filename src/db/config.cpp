/*
 * Reads, upserts and deletes single settings by key; reads hide a database failure as absence,
 * while set and remove return it.
 */
#include "db/config.hpp"

namespace tavio::db::config {

std::optional<std::string> get(Connection& conn, std::string_view key) {
    auto v = conn.query_optional_value<std::string>("SELECT value FROM config WHERE key = ?1", key);
    if (!v) return std::nullopt;
    return std::move(*v);
}

std::string get_or(Connection& conn, std::string_view key, std::string_view fallback) {
    auto v = get(conn, key);
    // A stored empty string counts as present, so it does not give way to the fallback.
    return v ? std::move(*v) : std::string(fallback);
}

Result<std::int64_t> set(Connection& conn, std::string_view key, std::string_view value) {
    return conn.execute(kUpsertSql, key, value);
}

Result<std::int64_t> remove(Connection& conn, std::string_view key) {
    return conn.execute("DELETE FROM config WHERE key = ?1", key);
}

}  // namespace tavio::db::config
