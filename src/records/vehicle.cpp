#include "records/vehicle.hpp"

#include <nlohmann/json.hpp>

namespace tavio::records {

namespace {

template <class T>
nlohmann::ordered_json or_null(const std::optional<T>& v) {
    return v ? nlohmann::ordered_json(*v) : nlohmann::ordered_json(nullptr);
}

}  // namespace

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

}  // namespace tavio::records
