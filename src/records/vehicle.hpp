// Vehicle maintenance records as the interface receives them (field order is the JSON order);
// the same compact text is what the audit rows of vehicles and service logs hold.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace tavio::records {

// One row of `vehicles`. The nickname is derived from year, make and model on every write.
struct Vehicle {
    std::int64_t id = 0;
    std::string nickname;
    std::optional<std::string> make;   // as sent, untrimmed
    std::optional<std::string> model;  // as sent, untrimmed
    std::optional<std::int32_t> year;
    std::int64_t odometer_km = 0;
    std::string created_at;
    std::string updated_at;
    bool operator==(const Vehicle&) const = default;
};

// One row of `maintenance_tasks`. No JSON form of its own: it reaches the interface rated, as
// MaintenanceTaskWithStatus. The two anchors are absent until a service of the task is logged.
struct MaintenanceTask {
    std::int64_t id = 0;
    std::int64_t vehicle_id = 0;
    std::string task_type_key;
    std::int64_t interval_km = 0;      // 0: no distance interval
    std::int64_t interval_months = 0;  // 0: no time interval
    std::optional<std::string> last_service_date;
    std::optional<std::int64_t> last_service_odometer_km;
    std::optional<std::string> custom_task_name;
    std::string created_at;
    std::string updated_at;
    bool operator==(const MaintenanceTask&) const = default;
};

// One row of `maintenance_service_logs`: a task service (task_id set) or a custom service (a
// name instead). `custom_service_name` is left out of the JSON when absent.
struct MaintenanceServiceLog {
    std::int64_t id = 0;
    std::int64_t vehicle_id = 0;
    std::optional<std::int64_t> task_id;
    std::optional<std::string> custom_service_name;
    std::string service_date;
    std::int64_t odometer_km = 0;
    std::optional<std::string> notes;
    std::string created_at;
    bool operator==(const MaintenanceServiceLog&) const = default;
};

// A task with its rating and the intervals it would have without the user's change.
// `custom_task_name` is left out of the JSON when absent.
struct MaintenanceTaskWithStatus {
    std::int64_t id = 0;
    std::int64_t vehicle_id = 0;
    std::string task_type_key;
    std::int64_t interval_km = 0;
    std::int64_t interval_months = 0;
    std::optional<std::string> last_service_date;
    std::optional<std::int64_t> last_service_odometer_km;
    std::string created_at;
    std::string updated_at;
    std::string status;  // "ok", "upcoming", "due" or "overdue"
    std::optional<std::int64_t> km_remaining;
    std::optional<std::int64_t> days_remaining;
    std::optional<std::string> next_due_date;
    std::optional<std::int64_t> next_due_odometer_km;
    std::optional<std::string> custom_task_name;
    std::int64_t default_interval_km = 0;
    std::int64_t default_interval_months = 0;
    bool operator==(const MaintenanceTaskWithStatus&) const = default;
};

// A vehicle and all of its tasks, rated, in task type key order.
struct VehicleWithTasks {
    Vehicle vehicle;
    std::vector<MaintenanceTaskWithStatus> tasks;
    bool operator==(const VehicleWithTasks&) const = default;
};

// One entry of the default schedule as the interface receives it.
struct MaintenanceTaskBaseline {
    std::string task_type_key;
    std::int64_t interval_km = 0;
    std::int64_t interval_months = 0;
    bool operator==(const MaintenanceTaskBaseline&) const = default;
};

// One task of a new vehicle's own list: a schedule key and its intervals.
struct CreateMaintenanceTaskInput {
    std::string task_type_key;
    std::int64_t interval_km = 0;
    std::int64_t interval_months = 0;
    bool operator==(const CreateMaintenanceTaskInput&) const = default;
};

// A new vehicle: the twelve schedule tasks, or (use_default_template false) the given ones.
struct CreateVehicleInput {
    std::optional<std::string> make;
    std::optional<std::string> model;
    std::optional<std::int32_t> year;
    std::int64_t odometer_km = 0;
    bool use_default_template = true;
    std::optional<std::vector<CreateMaintenanceTaskInput>> custom_tasks;
};

// An edit replaces all three; an absent one clears its column.
struct UpdateVehicleInput {
    std::optional<std::string> make;
    std::optional<std::string> model;
    std::optional<std::int32_t> year;
};

// A task added to an existing vehicle: a schedule key, or a custom name.
struct AddMaintenanceTaskInput {
    std::int64_t vehicle_id = 0;
    std::optional<std::string> task_type_key;
    std::optional<std::string> custom_task_name;
    std::optional<std::int64_t> interval_km;
    std::optional<std::int64_t> interval_months;
};

// A service of one of the vehicle's tasks; the log goes to the task's vehicle.
struct LogMaintenanceServiceInput {
    std::int64_t task_id = 0;
    std::string service_date;  // "YYYY-MM-DD", blanks around it allowed
    std::int64_t odometer_km = 0;
    std::optional<std::string> notes;
};

// A service that belongs to no task, under a name of the user's.
struct LogCustomServiceInput {
    std::int64_t vehicle_id = 0;
    std::string custom_service_name;
    std::string service_date;
    std::int64_t odometer_km = 0;
    std::optional<std::string> notes;
};

// The two odometer readings are present exactly when the service raised the vehicle's odometer;
// they are left out of the JSON otherwise.
struct LogServiceResult {
    MaintenanceServiceLog log;
    MaintenanceTaskWithStatus task;
    bool odometer_updated = false;
    std::optional<std::int64_t> previous_odometer_km;
    std::optional<std::int64_t> new_odometer_km;
    bool operator==(const LogServiceResult&) const = default;
};

struct LogCustomServiceResult {
    MaintenanceServiceLog log;
    bool odometer_updated = false;
    std::optional<std::int64_t> previous_odometer_km;
    std::optional<std::int64_t> new_odometer_km;
    bool operator==(const LogCustomServiceResult&) const = default;
};

// One row of a vehicle's service history: the log and its task's key. `task_type_key` (custom
// service) and `custom_service_name` (task service) are left out of the JSON when absent.
struct MaintenanceServiceLogEntry {
    std::int64_t id = 0;
    std::int64_t vehicle_id = 0;
    std::optional<std::int64_t> task_id;
    std::optional<std::string> task_type_key;
    std::optional<std::string> custom_service_name;
    std::string service_date;
    std::int64_t odometer_km = 0;
    std::optional<std::string> notes;
    std::string created_at;
    bool operator==(const MaintenanceServiceLogEntry&) const = default;
};

// An edit replaces every editable field: absent notes clear them; a name only for a custom service.
struct UpdateServiceLogInput {
    std::int64_t log_id = 0;
    std::string service_date;
    std::int64_t odometer_km = 0;
    std::optional<std::string> notes;
    std::optional<std::string> custom_service_name;
};

// `task` is left out for a custom service; the readings as in LogServiceResult.
struct UpdateServiceLogResult {
    MaintenanceServiceLog log;
    std::optional<MaintenanceTaskWithStatus> task;
    bool odometer_updated = false;
    std::optional<std::int64_t> previous_odometer_km;
    std::optional<std::int64_t> new_odometer_km;
    bool operator==(const UpdateServiceLogResult&) const = default;
};

struct DeleteServiceLogResult {
    std::int64_t deleted_log_id = 0;
    std::int64_t vehicle_id = 0;
    std::optional<MaintenanceTaskWithStatus> task;  // left out for a custom service
    bool operator==(const DeleteServiceLogResult&) const = default;
};

// A vehicle's most urgent task with the figure of the dimension that drives it: exactly one of
// the two is present (the other left out of the JSON).
struct MostUrgentTask {
    std::string task_type_key;
    std::string status;
    std::optional<std::int64_t> days_remaining;
    std::optional<std::int64_t> km_remaining;
    bool operator==(const MostUrgentTask&) const = default;
};

struct VehicleAlertRow {
    std::int64_t vehicle_id = 0;
    std::string nickname;
    std::int64_t alert_count = 0;
    MostUrgentTask most_urgent_task;
    bool operator==(const VehicleAlertRow&) const = default;
};

// The tasks that need attention over every vehicle; at most two rows, the most urgent first.
struct MaintenanceAlertSummary {
    std::int64_t total_alerts = 0;
    std::int64_t total_vehicles = 0;
    std::int64_t vehicles_with_alerts = 0;
    std::string worst_status = "ok";
    std::vector<VehicleAlertRow> vehicles;
    bool operator==(const MaintenanceAlertSummary&) const = default;
};

// The assistant's rows (never serialised): one rated task, one logged service.
struct MaintenanceStatusRow {
    std::int64_t vehicle_id = 0;
    std::string vehicle_nickname;
    std::int64_t vehicle_odometer_km = 0;
    std::string task_type_key;
    std::string status;
    std::optional<std::string> next_due_date;
    std::optional<std::int64_t> next_due_odometer_km;
    std::optional<std::int64_t> km_remaining;
    std::optional<std::int64_t> days_remaining;
    bool operator==(const MaintenanceStatusRow&) const = default;
};

struct MaintenanceHistoryRow {
    std::string service_date;
    std::string label;
    std::optional<std::string> notes;
    std::int64_t odometer_km = 0;
    bool operator==(const MaintenanceHistoryRow&) const = default;
};

void to_json(nlohmann::ordered_json& j, const Vehicle& v);
void to_json(nlohmann::ordered_json& j, const MaintenanceServiceLog& v);
void to_json(nlohmann::ordered_json& j, const MaintenanceTaskWithStatus& v);
void to_json(nlohmann::ordered_json& j, const VehicleWithTasks& v);
void to_json(nlohmann::ordered_json& j, const MaintenanceTaskBaseline& v);
void to_json(nlohmann::ordered_json& j, const LogServiceResult& v);
void to_json(nlohmann::ordered_json& j, const LogCustomServiceResult& v);
void to_json(nlohmann::ordered_json& j, const MaintenanceServiceLogEntry& v);
void to_json(nlohmann::ordered_json& j, const UpdateServiceLogResult& v);
void to_json(nlohmann::ordered_json& j, const DeleteServiceLogResult& v);
void to_json(nlohmann::ordered_json& j, const MostUrgentTask& v);
void to_json(nlohmann::ordered_json& j, const VehicleAlertRow& v);
void to_json(nlohmann::ordered_json& j, const MaintenanceAlertSummary& v);

}  // namespace tavio::records
