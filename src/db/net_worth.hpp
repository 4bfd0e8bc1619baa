// Net worth: the day's snapshot (one row per UTC date) and the reads of the net-worth screens.
//
// "Today" here is the UTC date of the connection's clock (Connection::clock) so tests can pin
// it; with the system clock it is the date SQLite's date('now') gives. The overloads that
// take `utc_today` ("YYYY-MM-DD") are the same operations on a given date.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "db/sqlite.hpp"
#include "base/error.hpp"
#include "records/net_worth.hpp"

namespace tavio::db::net_worth {

using records::NetWorthBreakdown;
using records::NetWorthChange;
using records::NetWorthCurrent;
using records::NetWorthSnapshot;
using records::NetWorthSnapshotSummary;

// The current UTC date of the connection's clock, "YYYY-MM-DD".
std::string utc_today(const Connection& conn);

// The ten buckets of the live accounts and passive assets (credit cards count only as
// liabilities).
Result<NetWorthBreakdown> compute_breakdown(Connection& conn);
// The breakdown as stored: compact JSON, keys in bucket order.
Result<std::string> breakdown_text(const NetWorthBreakdown& b);

// Computes the figures from the live tables and writes them as the day's row: the first call of a
// date inserts it, later calls replace its total and breakdown (id, date and created_at stay).
// Answers the row read back. A failed look-up of the day's row is answered as it is, never turned
// into a second row for the date.
Result<NetWorthSnapshot> record_net_worth_snapshot(Connection& conn);
Result<NetWorthSnapshot> record_net_worth_snapshot(Connection& conn, std::string_view utc_today);

// record_net_worth_snapshot after a committed money write: a failure is logged at ERROR
// "Failed to record snapshot: {}" and dropped, so it never fails the write.
void record_snapshot_after_commit(Connection& conn);

// Cash, investments, passive assets and credit-card liabilities right now.
Result<NetWorthCurrent> get_current_net_worth(Connection& conn);

// The first day of the window of `period`: "6m" covers this month and the 5 before it, "1y" this
// month and the 11 before it (exact, case-sensitive); any other period has no window (nullopt).
// A start before year 0 is answered as an error.
Result<std::optional<std::string>> window_start(std::string_view period, std::chrono::year_month_day today);

// The snapshots of the period's window (every snapshot without one), oldest date first.
Result<std::vector<NetWorthSnapshot>> get_net_worth_history(Connection& conn, std::string_view period);
Result<std::vector<NetWorthSnapshot>> get_net_worth_history(Connection& conn, std::string_view period,
                                                            std::string_view utc_today);

// The change from the oldest to the newest snapshot of the same list.
Result<NetWorthChange> get_net_worth_change(Connection& conn, std::string_view period);
Result<NetWorthChange> get_net_worth_change(Connection& conn, std::string_view period, std::string_view utc_today);
Result<NetWorthChange> change_between(const std::vector<NetWorthSnapshot>& history);

// The most snapshots one read answers: ten years of daily snapshots.
inline constexpr std::int32_t kMaxRecentSnapshots = 3660;

// The `limit` newest snapshots, oldest first, `limit` clamped to 1..kMaxRecentSnapshots (zero or a
// negative limit answers the newest one); an empty list when the table does not exist.
Result<std::vector<NetWorthSnapshotSummary>> get_recent_net_worth_snapshots(Connection& conn, std::int32_t limit);

}  // namespace tavio::db::net_worth
