/*
 * Writes audit rows, balance rows and the net-worth snapshot after a money write has been
 * committed. Each step goes through in_savepoint, so one failure undoes just that step and ends in
 * the log. The constructor opens a transaction if the connection has none, and owns_ tells the
 * destructor whether to commit it. record runs the steps in order, and after_commit wraps it in a
 * scope of its own.
 */
#include "db/money_write.hpp"

#include "db/net_worth.hpp"
#include "base/log.hpp"

TAVIO_LOG_TARGET("tavio_lib::db::money_write");

namespace tavio::db::money_write {

namespace {
constexpr const char* kSavepoint = "SAVEPOINT money_write_step";
constexpr const char* kRelease = "RELEASE money_write_step";
// ROLLBACK TO undoes the step but leaves the savepoint open, so the RELEASE is needed to close it
// as well.
constexpr const char* kRollbackTo = "ROLLBACK TO money_write_step; RELEASE money_write_step";
}  // namespace

FollowUps::FollowUps(Connection& conn) : conn_(conn) {
    if (!conn_.in_transaction()) begin();
}

void FollowUps::begin() {
    auto r = conn_.execute_batch("BEGIN IMMEDIATE");
    if (r) {
        owns_ = true;
    } else {
        // Each step then commits on its own through its savepoint.
        LOG_ERROR("Failed to write audit log: {}", r.error().to_string());
    }
}

FollowUps::~FollowUps() {
    // owns_ can be true with no transaction open, when SQLite rolled it back after the last step's
    // failure; there is nothing to commit then.
    if (!owns_ || !conn_.in_transaction()) return;
    auto r = conn_.execute_batch("COMMIT");
    if (r) return;
    LOG_ERROR("Failed to write audit log: {}", r.error().to_string());
    if (conn_.in_transaction()) (void)conn_.execute_batch("ROLLBACK");
}

template <class F>
Result<void> FollowUps::in_savepoint(F&& step) {
    // A full disk or a failed write can make SQLite roll the whole transaction back; the steps
    // after it then take a transaction of their own.
    if (owns_ && !conn_.in_transaction()) begin();
    TRY_VOID(conn_.execute_batch(kSavepoint));
    Result<void> r = std::forward<F>(step)();
    if (r) r = conn_.execute_batch(kRelease);
    // If SQLite has already rolled the whole transaction back, the savepoint went with it, so this
    // is skipped.
    if (!r && conn_.in_transaction()) (void)conn_.execute_batch(kRollbackTo);
    return r;
}

void FollowUps::audit(std::string_view entity_type, std::int64_t entity_id, std::string_view action,
                      const std::optional<std::string>& old_value, const std::optional<std::string>& new_value) {
    auto r = in_savepoint(
        [&] { return audit::insert_audit_log(conn_, entity_type, entity_id, action, old_value, new_value); });
    if (!r) LOG_ERROR("Failed to write audit log: {}", r.error().to_string());
}

bool FollowUps::balance_changes(std::span<const BalanceChange> moves) {
    const auto merged = account::merge_balance_changes(moves);
    for (const BalanceChange& c : merged)
        audit("account", c.account_id, "balance_update", audit::cents_text(c.old_balance_cents),
              audit::cents_text(c.new_balance_cents));
    return !merged.empty();
}

void FollowUps::snapshot() {
    auto r = in_savepoint([&]() -> Result<void> {
        TRY_VOID(net_worth::record_net_worth_snapshot(conn_));
        return {};
    });
    if (!r) LOG_ERROR("Failed to record snapshot: {}", r.error().to_string());
}

void FollowUps::record(const Entry& entry, std::int64_t entity_id, const std::optional<std::string>& old_value,
                       const std::optional<std::string>& new_value, std::span<const BalanceChange> moves) {
    audit(entry.entity_type, entity_id, entry.action, old_value, new_value);
    // Called before the snapshot test because it also writes the balance rows, which are wanted
    // whatever the snapshot rule says.
    const bool moved = balance_changes(moves);
    if (entry.snapshot == Snapshot::Always || (entry.snapshot == Snapshot::IfBalancesMoved && moved)) snapshot();
}

void after_commit(Connection& conn, const Entry& entry, std::int64_t entity_id, const std::optional<std::string>& old_value,
                  const std::optional<std::string>& new_value, std::span<const BalanceChange> moves) {
    // The temporary is destroyed at the end of this statement, so its COMMIT has run when the
    // function returns.
    FollowUps(conn).record(entry, entity_id, old_value, new_value, moves);
}

}  // namespace tavio::db::money_write
