/*
 * Appends rows to audit_log and builds the texts that go into its old and new values.
 */
#include "db/audit.hpp"

#include <nlohmann/json.hpp>

#include "base/log.hpp"

TAVIO_LOG_TARGET("tavio_lib::db::audit");

namespace tavio::db::audit {

Result<void> insert_audit_log(Connection& conn, std::string_view entity_type, std::int64_t entity_id,
                              std::string_view action, const std::optional<std::string>& old_value,
                              const std::optional<std::string>& new_value) {
    TRY(conn.execute(
        "INSERT INTO audit_log (entity_type, entity_id, action, old_value, new_value) VALUES (?1, ?2, ?3, ?4, ?5)",
        entity_type, entity_id, action, old_value, new_value));
    return {};
}

void write_after_commit(Connection& conn, std::string_view entity_type, std::int64_t entity_id,
                        std::string_view action, const std::optional<std::string>& old_value,
                        const std::optional<std::string>& new_value) {
    // The caller's change is already committed, so an error has nothing to undo and ends in the
    // log.
    auto r = insert_audit_log(conn, entity_type, entity_id, action, old_value, new_value);
    if (!r) LOG_ERROR("Failed to write audit log: {}", r.error().to_string());
}

std::string record_json(const nlohmann::ordered_json& record) {
    // dump() throws on a string that is not valid UTF-8. Catching it here keeps an exception from
    // escaping into a command whose change is already stored. The result is then an empty string,
    // not an absent value.
    try {
        return record.dump();
    } catch (const nlohmann::json::exception&) {
        return {};  // text that is not UTF-8
    }
}

std::string object_json(const nlohmann::json& object) {
    try {
        return object.dump();
    } catch (const nlohmann::json::exception&) {
        return {};
    }
}

// Plain cents without a decimal point: -1250 gives "-1250".
std::string cents_text(std::int64_t cents) { return std::to_string(cents); }

}  // namespace tavio::db::audit
