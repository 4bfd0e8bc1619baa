// The append-only audit log of changes to the user's financial records.
//
// Writers commit their change first, then (still holding the database lock) write the audit row
// with write_after_commit, which logs a failure instead of failing the command. Writers whose
// command must answer with the failure call insert_audit_log and pass its error on.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "db/sqlite.hpp"
#include "base/error.hpp"

namespace tavio::db::audit {

// One row; an absent value is stored as NULL, created_at comes from the column default.
Result<void> insert_audit_log(Connection& conn, std::string_view entity_type, std::int64_t entity_id,
                              std::string_view action, const std::optional<std::string>& old_value,
                              const std::optional<std::string>& new_value);

// insert_audit_log, with a failure logged at ERROR "Failed to write audit log: {}" and dropped.
void write_after_commit(Connection& conn, std::string_view entity_type, std::int64_t entity_id,
                        std::string_view action, const std::optional<std::string>& old_value,
                        const std::optional<std::string>& new_value);

// The value forms of old_value and new_value:
// a record as the interface sees it, compact with its fields in declared order ("" when it cannot
// be serialised);
std::string record_json(const nlohmann::ordered_json& record);
// an object built for the row, compact with its keys in ascending order;
std::string object_json(const nlohmann::json& object);
// a signed amount of cents in decimal, such as a balance or a value.
std::string cents_text(std::int64_t cents);

}  // namespace tavio::db::audit
