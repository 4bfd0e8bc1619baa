#include "db/money_write.hpp"

#include "db/net_worth.hpp"

namespace tavio::db::money_write {

void after_commit(Connection& conn, const Entry& entry, std::int64_t entity_id, const std::optional<std::string>& old_value,
                  const std::optional<std::string>& new_value, std::span<const BalanceChange> moves) {
    audit::write_after_commit(conn, entry.entity_type, entity_id, entry.action, old_value, new_value);
    switch (entry.snapshot) {
        case Snapshot::IfBalancesMoved: account::record_balance_changes(conn, moves); break;
        case Snapshot::Always:
            account::audit_balance_changes(conn, moves);
            net_worth::record_snapshot_after_commit(conn);
            break;
        case Snapshot::Never: account::audit_balance_changes(conn, moves); break;
    }
}

}  // namespace tavio::db::money_write
