// The per-dataset settings table `config`: one text value per text key. Each key belongs to the
// subsystem that reads it and applies its own default when the key is absent.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "db/sqlite.hpp"
#include "base/error.hpp"

namespace tavio::db::config {

// The upsert every settings writer uses.
inline constexpr std::string_view kUpsertSql =
    "INSERT INTO config (key, value) VALUES (?1, ?2)\n"
    "         ON CONFLICT(key) DO UPDATE SET value = excluded.value";

// The stored value; absent when the key was never written and also when the read fails (the
// failure is dropped: callers apply their default either way).
std::optional<std::string> get(Connection& conn, std::string_view key);

// get, or `fallback` when absent.
std::string get_or(Connection& conn, std::string_view key, std::string_view fallback);

// Inserts the key or replaces its value; answers the number of rows changed.
Result<std::int64_t> set(Connection& conn, std::string_view key, std::string_view value);

// Deletes the key (a later get answers absent); answers the number of rows removed.
Result<std::int64_t> remove(Connection& conn, std::string_view key);

}  // namespace tavio::db::config
