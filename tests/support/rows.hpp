// Readers for the rows a write leaves behind, as one text per row so a test compares whole lists.
#pragma once

#include <string>
#include <vector>

#include "db/sqlite.hpp"

namespace tavio::test {

// Audit rows as "entity_type|entity_id|action|old|new" with NULL spelled out, oldest first.
inline std::vector<std::string> audit_rows(db::Connection& c) {
    auto st = c.prepare("SELECT entity_type, entity_id, action, COALESCE(old_value, 'NULL'), "
                        "COALESCE(new_value, 'NULL') FROM audit_log ORDER BY id")
                  .value();
    return st.all([](const db::Row& r) -> Result<std::string> {
                 return TRY(r.get<std::string>(0)) + "|" + std::to_string(TRY(r.get<std::int64_t>(1))) + "|" +
                        TRY(r.get<std::string>(2)) + "|" + TRY(r.get<std::string>(3)) + "|" + TRY(r.get<std::string>(4));
             })
        .value();
}

// Net-worth snapshots as "date total breakdown", oldest first.
inline std::vector<std::string> snapshots(db::Connection& c) {
    auto st = c.prepare("SELECT snapshot_date, total_cents, breakdown_json FROM net_worth_snapshots ORDER BY id").value();
    return st.all([](const db::Row& r) -> Result<std::string> {
                 return TRY(r.get<std::string>(0)) + " " + std::to_string(TRY(r.get<std::int64_t>(1))) + " " +
                        TRY(r.get<std::string>(2));
             })
        .value();
}

}  // namespace tavio::test
