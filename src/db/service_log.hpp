// The service log store: services logged on a vehicle (against one of its tasks or under a free
// name), the vehicle's history, edits and deletions, and the task anchors that follow the logs.
// Every statement on `maintenance_service_logs` lives here. Each function takes the open
// connection (the caller holds the lock) and writes no audit row. Writes run in one deferred
// transaction and read their answer back inside it, so a committed write is never answered as a
// failure.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/date.hpp"
#include "db/sqlite.hpp"
#include "base/error.hpp"
#include "records/vehicle.hpp"

namespace tavio::db::service_log {

using records::DeleteServiceLogResult;
using records::LogCustomServiceInput;
using records::LogCustomServiceResult;
using records::LogMaintenanceServiceInput;
using records::LogServiceResult;
using records::MaintenanceServiceLog;
using records::MaintenanceServiceLogEntry;
using records::UpdateServiceLogInput;
using records::UpdateServiceLogResult;

// The service date rule. The text is trimmed of white space; then, each a validation error with
// field service_date: empty "Service date is required"; not a real "YYYY-MM-DD" day (exactly ten
// characters, zero-padded) "Invalid service date format"; after `today` "Service date cannot be
// in the future". Answers the trimmed text, which is what the callers store.
Result<std::string> validate_service_date(std::string_view text, date::Date today);

// One log. Every failure (no such row or a database error): database "Service log not found".
Result<MaintenanceServiceLog> get_service_log_by_id(Connection& conn, std::int64_t id);

// Logs a service of one task and makes it the task's last service (its anchors are set to this
// service's date and reading, also when it is older than the current ones). The odometer of the
// task's vehicle is raised when the reading is above it. Errors, in order: the date rule;
// validation "Odometer must be zero or greater" (odometer_km); "Maintenance task not found";
// "Vehicle not found"; the database error of a failed write (everything rolled back). Notes are
// trimmed, blank ones stored as NULL.
Result<LogServiceResult> log_maintenance_service(Connection& conn, const LogMaintenanceServiceInput& input,
                                                 date::Date today);

// Logs a service without task under the trimmed name; raises the odometer as above. Errors, in
// order: the date rule; validation "Service name is required" (custom_service_name); the odometer
// check; "Vehicle not found"; the database error of a failed write.
Result<LogCustomServiceResult> log_custom_service(Connection& conn, const LogCustomServiceInput& input,
                                                  date::Date today);

// Every log of the vehicle with its task's key, newest first (service date, then creation stamp,
// then id, all descending). Errors: "Vehicle not found"; the database error of the query or of
// an unreadable row (no partial list).
Result<std::vector<MaintenanceServiceLogEntry>> get_service_history(Connection& conn, std::int64_t vehicle_id);

// The entry's name for the assistant: its custom service name as stored, else its task's key,
// else "unknown".
std::string service_entry_label(const MaintenanceServiceLogEntry& entry);

// Sets the task's anchors to its newest remaining log (the history's order), or both to NULL when
// none remains, and stamps updated_at; a task id that names no row changes nothing. Runs inside
// the caller's transaction.
Result<void> recompute_task_anchors(Connection& conn, std::int64_t task_id);

// Replaces the log's date, reading, notes and (custom service only) name, recomputes its task's
// anchors, and raises the vehicle's odometer when the reading is above it (never lowers it).
// Errors, in order: the date rule; the odometer check; "Service log not found"; "Vehicle not
// found"; validation (custom_service_name) "A scheduled service cannot be renamed" for a task
// service given a non-blank name, "Service name is required" for a custom service without one;
// the database error of a failed write.
Result<UpdateServiceLogResult> update_service_log(Connection& conn, const UpdateServiceLogInput& input,
                                                  date::Date today);

// Deletes the log and recomputes its task's anchors; the odometer stays. Errors: "Service log not
// found"; the database error of a failed write.
Result<DeleteServiceLogResult> delete_service_log(Connection& conn, std::int64_t log_id, date::Date today);

}  // namespace tavio::db::service_log
