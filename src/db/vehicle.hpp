// The vehicle store: vehicles, their maintenance tasks and the tasks' rating. Every statement on
// `vehicles` and `maintenance_tasks` lives here. Each function takes the open connection (the
// caller holds the lock); none writes an audit row.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/date.hpp"
#include "db/sqlite.hpp"
#include "base/error.hpp"
#include "records/vehicle.hpp"

namespace tavio::db::vehicle {

using records::AddMaintenanceTaskInput;
using records::CreateVehicleInput;
using records::MaintenanceTask;
using records::MaintenanceTaskWithStatus;
using records::UpdateVehicleInput;
using records::Vehicle;
using records::VehicleWithTasks;

// ------------------------------------------------------------ vehicles

// Every vehicle, newest `created_at` first. Errors: the database error of a failed query.
Result<std::vector<Vehicle>> get_all_vehicles(Connection& conn);

// One vehicle. Every failure (no such row or a database error): database "Vehicle not found".
Result<Vehicle> get_vehicle_by_id(Connection& conn, std::int64_t id);

// The vehicle and all of its tasks rated against it, in task type key order. Errors: "Vehicle
// not found"; the database error of the task read.
Result<VehicleWithTasks> get_vehicle_with_tasks(Connection& conn, std::int64_t id);

// The largest odometer reading and service interval kept, in km.
inline constexpr std::int64_t kMaxKm = 10'000'000;
inline constexpr std::string_view kOdometerTooLarge = "Odometer must be at most 10,000,000 km";
inline constexpr std::string_view kIntervalTooLarge = "Interval km must be at most 10,000,000";
// The longest service interval kept in months (a hundred years).
inline constexpr std::int64_t kMaxIntervalMonths = 1'200;
inline constexpr std::string_view kIntervalMonthsTooLarge = "Interval months must be at most 1,200";

// The checks of a vehicle's own fields, in this order: odometer below 0 (validation "Odometer
// must be zero or greater", field odometer_km), above kMaxKm (kOdometerTooLarge), year outside
// 1900..2100 (validation "Year must be between 1900 and 2100", field year), make and model by the
// text rule of text::check_line (stored_values.hpp; fields make, model). Answers the nickname.
Result<std::string> validate_vehicle_fields(const std::optional<std::string>& make,
                                            const std::optional<std::string>& model,
                                            std::optional<std::int32_t> year, std::int64_t odometer_km);

// Creates the vehicle and its tasks in one BEGIN IMMEDIATE transaction and answers the vehicle as
// read back inside it. The vehicle's fields are checked before any statement; the elements of
// `custom_tasks` (when use_default_template is false) are checked one by one as they are
// inserted, each refusal a validation error with field custom_tasks: "Duplicate task type: {}",
// "Unknown maintenance task type: {}", "Maintenance intervals must be zero or greater", "At least
// one interval must be greater than zero", kIntervalTooLarge and kIntervalMonthsTooLarge above
// their bounds. Any failure rolls everything back.
Result<Vehicle> insert_vehicle(Connection& conn, const CreateVehicleInput& input);

// Replaces make, model, year and the nickname; the odometer and the tasks are untouched. Errors:
// the year check; "Vehicle not found". The update and its read-back are one transaction.
Result<Vehicle> update_vehicle(Connection& conn, std::int64_t id, const UpdateVehicleInput& input);

// Deletes the vehicle; its tasks and service logs go with it (foreign-key cascade). Errors:
// "Vehicle not found" when no row was deleted.
Result<void> delete_vehicle(Connection& conn, std::int64_t id);

// Sets the odometer to any reading of 0 or more and answers the vehicle rated anew. Errors:
// validation "Odometer must be a non-negative integer" (field odometer_km); "Vehicle not found".
// The update and its read-back are one transaction.
Result<VehicleWithTasks> update_vehicle_odometer(Connection& conn, std::int64_t id, std::int64_t odometer_km);

// ------------------------------------------------------------ tasks

// The vehicle's tasks in task type key order (byte order); an unknown vehicle gives an empty list.
// Errors: the database error of a failed query or an unreadable row.
Result<std::vector<MaintenanceTask>> get_tasks_for_vehicle(Connection& conn, std::int64_t vehicle_id);

// One task. Every failure: database "Maintenance task not found".
Result<MaintenanceTask> get_task_by_id(Connection& conn, std::int64_t id);

// The task rated against its vehicle on `today` (the local date), with its default intervals (its own
// for a custom task, the schedule's for a schedule key, 0 and 0 otherwise). Never fails.
MaintenanceTaskWithStatus attach_task_status(const MaintenanceTask& task, const Vehicle& vehicle, date::Date today);

// Validation, in this order: "Interval km must be zero or greater" (interval_km), above kMaxKm
// (kIntervalTooLarge, interval_km), "Interval months must be zero or greater" (interval_months),
// above kMaxIntervalMonths (kIntervalMonthsTooLarge, interval_months), "At least one interval must
// be greater than zero" (interval_km).
Result<void> validate_task_intervals(std::int64_t interval_km, std::int64_t interval_months);

// Adds one task to an existing vehicle: a schedule key (trimmed; its schedule intervals unless
// given) or a custom name (trimmed; a key "custom_" + the clock's nanoseconds, bumped until no
// task of the vehicle holds it). Errors, in order: "Vehicle not found"; validation (field
// task_type_key) "Provide either a catalog service or a custom service name", "Select a service
// type or enter a custom service name"; schedule path: "Invalid maintenance task type", "Unknown
// maintenance task type: {}", "This service is already on the schedule", the interval checks;
// custom path: the interval checks, "A service with this name is already on the schedule" (field
// custom_task_name; compared after lower() and trim()). The insert and its read-back are one
// transaction.
Result<MaintenanceTaskWithStatus> add_maintenance_task(Connection& conn, const AddMaintenanceTaskInput& input);

// Sets both intervals (the interval checks first, before the task is looked for); key, name and
// anchors stay. Errors: the interval checks; "Maintenance task not found".
Result<MaintenanceTaskWithStatus> update_maintenance_task_intervals(Connection& conn, std::int64_t task_id,
                                                                    std::int64_t interval_km,
                                                                    std::int64_t interval_months);

}  // namespace tavio::db::vehicle
