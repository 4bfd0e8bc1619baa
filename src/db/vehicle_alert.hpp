// Read-only views over every vehicle's maintenance, built from the tasks' ratings: the alert
// summary (a command, and the assistant's context) and the assistant's status and history
// queries. Each takes the open connection (the caller holds the lock) and today's local date,
// and changes nothing.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/date.hpp"
#include "db/sqlite.hpp"
#include "base/error.hpp"
#include "records/vehicle.hpp"

namespace tavio::db::vehicle_alert {

using records::MaintenanceAlertSummary;
using records::MaintenanceHistoryRow;
using records::MaintenanceStatusRow;

// The tasks whose status is not "ok", over every vehicle. Each vehicle with an alert gets a row
// naming its most urgent task (worse status first, then the smaller remaining figure of the
// dimension that drives it: distance unless time is strictly worse); rows are ordered the same
// way, full ties newest vehicle first; only the first two are kept, `vehicles_with_alerts`
// counts them all. Errors: the database error of a failed read.
Result<MaintenanceAlertSummary> get_maintenance_alert_summary(Connection& conn, date::Date today);

// One row per rated task of the vehicle (every vehicle, newest first, when none is named), in
// task key order. A filter of exactly "upcoming", "due" or "overdue" keeps only that status; any
// other text (or none) keeps every task. A vehicle id that names no vehicle gives an empty list.
// Errors: the database error of a failed read.
Result<std::vector<MaintenanceStatusRow>> query_maintenance_status(Connection& conn,
                                                                   std::optional<std::int64_t> vehicle_id,
                                                                   const std::optional<std::string>& status_filter,
                                                                   date::Date today);

// The vehicle's service history, newest first, at most `limit` rows (20 when absent, else clamped
// to 1..50); with a key, only services of a task with exactly that key. A vehicle id that names
// no vehicle gives an empty list. Errors: the database error of a failed read.
Result<std::vector<MaintenanceHistoryRow>> query_maintenance_history(Connection& conn, std::int64_t vehicle_id,
                                                                     const std::optional<std::string>& task_type_key,
                                                                     std::optional<std::int64_t> limit);

}  // namespace tavio::db::vehicle_alert
