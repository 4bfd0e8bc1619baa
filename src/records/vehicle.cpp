/*
 * Serialises the vehicle maintenance records, nesting vehicles, tasks and logs through the
 * overload for their type. Absent values are treated in two ways: fields passed through or_null
 * keep their key, while fields guarded by an if lose the key altogether. Overloads with guarded
 * fields first assign an object to j and then append to it, since ordered_json puts a new key at
 * the end. The order of those statements is therefore the key order, and the assignment must come
 * first because it replaces whatever j held.
 */
#include "records/vehicle.hpp"
#include "records/or_null.hpp"

#include <nlohmann/json.hpp>

namespace tavio::records {

void to_json(nlohmann::ordered_json& j, const Vehicle& v) {
    j = nlohmann::ordered_json{{"id", v.id},
                               {"nickname", v.nickname},
                               {"make", or_null(v.make)},
                               {"model", or_null(v.model)},
                               {"year", or_null(v.year)},
                               {"odometer_km", v.odometer_km},
                               {"created_at", v.created_at},
                               {"updated_at", v.updated_at}};
}

// The object is built in steps because custom_service_name sits in the middle: when present it
// lands between task_id and service_date, and when absent service_date follows task_id directly.
// Notes differ, as their key is kept without a value.
void to_json(nlohmann::ordered_json& j, const MaintenanceServiceLog& v) {
    j = nlohmann::ordered_json{{"id", v.id}, {"vehicle_id", v.vehicle_id}, {"task_id", or_null(v.task_id)}};
    if (v.custom_service_name) j["custom_service_name"] = *v.custom_service_name;
    j["service_date"] = v.service_date;
    j["odometer_km"] = v.odometer_km;
    j["notes"] = or_null(v.notes);
    j["created_at"] = v.created_at;
}

void to_json(nlohmann::ordered_json& j, const MaintenanceTaskWithStatus& v) {
    j = nlohmann::ordered_json{{"id", v.id},
                               {"vehicle_id", v.vehicle_id},
                               {"task_type_key", v.task_type_key},
                               {"interval_km", v.interval_km},
                               {"interval_months", v.interval_months},
                               {"last_service_date", or_null(v.last_service_date)},
                               {"last_service_odometer_km", or_null(v.last_service_odometer_km)},
                               {"created_at", v.created_at},
                               {"updated_at", v.updated_at},
                               {"status", v.status},
                               {"km_remaining", or_null(v.km_remaining)},
                               {"days_remaining", or_null(v.days_remaining)},
                               {"next_due_date", or_null(v.next_due_date)},
                               {"next_due_odometer_km", or_null(v.next_due_odometer_km)}};
    // Appended here, before the two default intervals, to keep the record's field order; moving it
    // into the list above would write the key for schedule tasks too.
    if (v.custom_task_name) j["custom_task_name"] = *v.custom_task_name;
    j["default_interval_km"] = v.default_interval_km;
    j["default_interval_months"] = v.default_interval_months;
}

void to_json(nlohmann::ordered_json& j, const VehicleWithTasks& v) {
    j = nlohmann::ordered_json{{"vehicle", v.vehicle}, {"tasks", v.tasks}};
}

void to_json(nlohmann::ordered_json& j, const MaintenanceTaskBaseline& v) {
    j = nlohmann::ordered_json{
        {"task_type_key", v.task_type_key}, {"interval_km", v.interval_km}, {"interval_months", v.interval_months}};
}

namespace {

// The odometer fields of a result: present only when the odometer was raised.
void put_odometer(nlohmann::ordered_json& j, bool updated, const std::optional<std::int64_t>& previous,
                  const std::optional<std::int64_t>& next) {
    // The flag is written in both cases, and the readings depend on it as well as on their own
    // presence. A service that raises the odometer from 42000 to 45500 gives true, 42000 and
    // 45500; with the flag false, readings left in the record are dropped.
    j["odometer_updated"] = updated;
    if (updated && previous) j["previous_odometer_km"] = *previous;
    if (updated && next) j["new_odometer_km"] = *next;
}

}  // namespace

void to_json(nlohmann::ordered_json& j, const LogServiceResult& v) {
    j = nlohmann::ordered_json{{"log", v.log}, {"task", v.task}};
    // Runs after the assignment above, so the odometer keys follow log and task; called earlier,
    // its keys would be overwritten.
    put_odometer(j, v.odometer_updated, v.previous_odometer_km, v.new_odometer_km);
}

void to_json(nlohmann::ordered_json& j, const LogCustomServiceResult& v) {
    j = nlohmann::ordered_json{{"log", v.log}};
    put_odometer(j, v.odometer_updated, v.previous_odometer_km, v.new_odometer_km);
}

// Same layout as a plain service log, with task_type_key added after task_id. The two guards are
// independent: nothing here enforces that a row carries just one of the key and the custom name.
void to_json(nlohmann::ordered_json& j, const MaintenanceServiceLogEntry& v) {
    j = nlohmann::ordered_json{{"id", v.id}, {"vehicle_id", v.vehicle_id}, {"task_id", or_null(v.task_id)}};
    if (v.task_type_key) j["task_type_key"] = *v.task_type_key;
    if (v.custom_service_name) j["custom_service_name"] = *v.custom_service_name;
    j["service_date"] = v.service_date;
    j["odometer_km"] = v.odometer_km;
    j["notes"] = or_null(v.notes);
    j["created_at"] = v.created_at;
}

void to_json(nlohmann::ordered_json& j, const UpdateServiceLogResult& v) {
    j = nlohmann::ordered_json{{"log", v.log}};
    // A custom service has no task to rate, so the key is left out instead of written as null;
    // readers must test for its presence.
    if (v.task) j["task"] = *v.task;
    put_odometer(j, v.odometer_updated, v.previous_odometer_km, v.new_odometer_km);
}

void to_json(nlohmann::ordered_json& j, const DeleteServiceLogResult& v) {
    j = nlohmann::ordered_json{{"deleted_log_id", v.deleted_log_id}, {"vehicle_id", v.vehicle_id}};
    if (v.task) j["task"] = *v.task;
}

// The remaining figures are omitted when absent, unlike in MaintenanceTaskWithStatus, where the
// same two names keep their keys. A task driven by distance with 300 km left yields km_remaining
// 300 and no days_remaining key.
void to_json(nlohmann::ordered_json& j, const MostUrgentTask& v) {
    j = nlohmann::ordered_json{{"task_type_key", v.task_type_key}, {"status", v.status}};
    if (v.days_remaining) j["days_remaining"] = *v.days_remaining;
    if (v.km_remaining) j["km_remaining"] = *v.km_remaining;
}

void to_json(nlohmann::ordered_json& j, const VehicleAlertRow& v) {
    j = nlohmann::ordered_json{{"vehicle_id", v.vehicle_id},
                               {"nickname", v.nickname},
                               {"alert_count", v.alert_count},
                               {"most_urgent_task", v.most_urgent_task}};
}

// Writes the counts and rows as given; the totals are not recomputed from vehicles, which may hold
// fewer rows than vehicles_with_alerts says.
void to_json(nlohmann::ordered_json& j, const MaintenanceAlertSummary& v) {
    j = nlohmann::ordered_json{{"total_alerts", v.total_alerts},
                               {"total_vehicles", v.total_vehicles},
                               {"vehicles_with_alerts", v.vehicles_with_alerts},
                               {"worst_status", v.worst_status},
                               {"vehicles", v.vehicles}};
}

}  // namespace tavio::records
