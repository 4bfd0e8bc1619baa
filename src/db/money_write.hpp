// The audited write: one store write of a record the audit log follows (accounts, assets,
// expenses, income ...) and its bookkeeping, always in the same order, so no writer can leave a
// step out. The caller holds the database lock (db::with_db) for the whole call.
//
//     // a create: no JSON before, the audit row takes the new record's id
//     return money_write::create(c, {"expense", "create"}, [&](Connection& c) {
//         return db::expense::insert_expense_with_source_with_balance_changes(c, input, "manual");
//     });
//     // an update or a delete of record `id`: its JSON before is read by `read_json(c, id)`
//     return money_write::change(c, {"expense", "update"}, id,
//                                money_write::json_by_id<db::expense::get_expense_by_id>,
//                                [&](Connection& c) { return db::expense::update_expense(c, id, input); });
//
// The steps:
//  1. (change only) the record's JSON before the write: `read_json(conn, id)`, read before and
//     outside the store's own transaction; absent when it cannot be read;
//  2. the store write, which commits on its own; its error ends the write and nothing is audited;
//  3. the record's audit row: entity type, id, action, the JSON before, the JSON after (the
//     record the store answered, compact with its fields in declared order; absent when the
//     store answers no record, as a delete does);
//  4. one "account" / "balance_update" row per account whose balance the write moved (the moves
//     merged by db::account::merge_balance_changes), balances as decimal text;
//  5. the day's net-worth snapshot, as `Entry::snapshot` says.
// Steps 3 to 5 run after the commit, together in one transaction of their own (FollowUps), each
// row inside its own savepoint: a failing step is logged ("Failed to write audit log: {}",
// "Failed to record snapshot: {}") and rolled back alone, the others commit, and nothing after
// the first commit fails the write or changes its answer. A write is so two commits, each waiting
// for the disk once: the record with its balance moves, then its bookkeeping.
//
// What the store may answer, and what the write then answers:
//   Result<R>                         R, a record with an `id` and a to_json -> R
//   Result<Written<R>>                R and the balance moves of the write  -> R
//   Result<std::vector<BalanceChange>> the moves of a delete                -> void
//   Result<void>                      a delete that moved nothing           -> void
// A writer whose audit values are not record JSON (setting a balance or a value outright: old
// and new as decimal text) calls after_commit itself, with the same steps 3 to 5.
#pragma once

#include <concepts>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "db/account.hpp"
#include "db/audit.hpp"
#include "db/sqlite.hpp"
#include "base/error.hpp"

namespace tavio::db::money_write {

using account::BalanceChange;

// When the write records the day's net-worth snapshot.
enum class Snapshot {
    IfBalancesMoved,  // only when at least one merged balance change remains (expenses, income)
    Always,           // after every committed write (a new account, a revalued asset ...)
    Never,            // a change that does not move the net worth (a rename)
};

// The audit row's entity type and action, and the snapshot rule.
struct Entry {
    std::string_view entity_type;
    std::string_view action;
    Snapshot snapshot = Snapshot::IfBalancesMoved;
};

// A store write's answer when it moved balances: the record as stored and the moves, in order.
template <class R>
struct Written {
    R record;
    std::vector<BalanceChange> moves;
};

// The bookkeeping after a committed write, in one transaction: BEGIN IMMEDIATE on construction,
// COMMIT on destruction. Each step runs inside its own savepoint; a step that fails is logged and
// rolled back alone, and the steps before and after it still commit. A failed BEGIN or COMMIT is
// logged too ("Failed to write audit log: {}"); nothing here ever fails the write it follows.
// Opened while a transaction is already open on the connection (an outer FollowUps, or a caller's
// own transaction), it joins it: its steps still take their savepoints, the outer scope commits.
//
//     money_write::FollowUps after(conn);       // several records committed at once
//     for (const auto& e : entries) after.audit("income_entry", e.id, "create", std::nullopt, record_json(e));
//     if (after.balance_changes(moves)) after.snapshot();
class FollowUps {
public:
    explicit FollowUps(Connection& conn);
    ~FollowUps();
    FollowUps(const FollowUps&) = delete;
    FollowUps& operator=(const FollowUps&) = delete;

    // One audit row (failure: "Failed to write audit log: {}").
    void audit(std::string_view entity_type, std::int64_t entity_id, std::string_view action,
               const std::optional<std::string>& old_value, const std::optional<std::string>& new_value);
    // One "account" / "balance_update" row per merged change (account::merge_balance_changes), each
    // its own step; answers whether any change remained.
    bool balance_changes(std::span<const BalanceChange> moves);
    // The day's net-worth snapshot (failure: "Failed to record snapshot: {}").
    void snapshot();
    // `entry`'s steps 3 to 5 for one committed write (see after_commit).
    void record(const Entry& entry, std::int64_t entity_id, const std::optional<std::string>& old_value,
                const std::optional<std::string>& new_value, std::span<const BalanceChange> moves);

private:
    // Runs `step` inside a savepoint; rolls the savepoint back when it fails. Answers its result.
    template <class F>
    Result<void> in_savepoint(F&& step);
    void begin();

    Connection& conn_;
    bool owns_ = false;  // this scope began the transaction and commits it
};

// Steps 3 to 5 for a committed write, in one FollowUps: the row `entry.entity_type` / `entity_id`
// / `entry.action` / `old_value` / `new_value`, the balance rows of `moves`, the snapshot. Never
// fails.
void after_commit(Connection& conn, const Entry& entry, std::int64_t entity_id, const std::optional<std::string>& old_value,
                  const std::optional<std::string>& new_value, std::span<const BalanceChange> moves = {});

// The record's JSON text as the audit log holds it.
template <class R>
std::string record_json(const R& record) {
    return audit::record_json(nlohmann::ordered_json(record));
}

// A reader's answer turned into the JSON before: absent when the read failed.
template <class R>
std::optional<std::string> record_json_of(const Result<R>& read) {
    if (!read) return std::nullopt;
    return record_json(*read);
}

// A read_json for change() made from the store's lookup by id, `Get(conn, id)` answering
// Result<R>: the record's JSON, absent when the lookup fails for any reason.
//     money_write::change(c, {"account", "update"}, id, money_write::json_by_id<db::account::get_account_by_id>, ...)
template <auto Get>
std::optional<std::string> json_by_id(Connection& conn, std::int64_t id) {
    return record_json_of(Get(conn, id));
}

namespace detail {

template <class T>
struct is_written : std::false_type {};
template <class R>
struct is_written<Written<R>> : std::true_type {};

// Runs the store, then the bookkeeping; `id` is absent for a create.
template <class Store>
auto write(Connection& conn, const Entry& entry, std::optional<std::int64_t> id, std::optional<std::string> before,
           Store&& store) {
    using Answer = std::invoke_result_t<Store, Connection&>;
    using V = typename Answer::value_type;
    if constexpr (std::is_void_v<V>) {
        return [&]() -> Result<void> {
            TRY_VOID(std::forward<Store>(store)(conn));
            after_commit(conn, entry, *id, before, std::nullopt);
            return {};
        }();
    } else if constexpr (std::is_same_v<V, std::vector<BalanceChange>>) {
        return [&]() -> Result<void> {
            const auto moves = TRY(std::forward<Store>(store)(conn));
            after_commit(conn, entry, *id, before, std::nullopt, moves);
            return {};
        }();
    } else if constexpr (is_written<V>::value) {
        using R = decltype(std::declval<V>().record);
        return [&]() -> Result<R> {
            auto written = TRY(std::forward<Store>(store)(conn));
            after_commit(conn, entry, id.value_or(written.record.id), before, record_json(written.record),
                         written.moves);
            return std::move(written.record);
        }();
    } else {
        return [&]() -> Result<V> {
            auto record = TRY(std::forward<Store>(store)(conn));
            after_commit(conn, entry, id.value_or(record.id), before, record_json(record));
            return record;
        }();
    }
}

}  // namespace detail

// A write that creates a record: the audit row has no JSON before and takes the new record's id.
template <class Store>
auto create(Connection& conn, const Entry& entry, Store&& store) {
    return detail::write(conn, entry, std::nullopt, std::nullopt, std::forward<Store>(store));
}

// A write that changes or deletes record `id`; `read_json(conn, id)` answers its JSON before
// (std::optional<std::string>, absent when it cannot be read).
template <class ReadJson, class Store>
    requires std::invocable<ReadJson&, Connection&, std::int64_t>
auto change(Connection& conn, const Entry& entry, std::int64_t id, ReadJson&& read_json, Store&& store) {
    std::optional<std::string> before = read_json(conn, id);
    return detail::write(conn, entry, id, std::move(before), std::forward<Store>(store));
}

}  // namespace tavio::db::money_write
