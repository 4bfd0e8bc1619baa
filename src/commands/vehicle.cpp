// The vehicle commands. Creating, editing and deleting a vehicle run through the audited write
// (entity "vehicle", no snapshot: vehicles are not part of the net worth); the odometer
// correction and the task commands write no audit row.
#include "commands/vehicle.hpp"

#include "commands/registry.hpp"
#include "db/money_write.hpp"
#include "db/vehicle.hpp"
#include "maintenance/defaults.hpp"

namespace tavio::commands {

template <>
struct Decode<records::CreateMaintenanceTaskInput> {
    static std::expected<records::CreateMaintenanceTaskInput, std::string> run(const Json& v) {
        records::CreateMaintenanceTaskInput out;
        ObjectReader r(v, "struct CreateMaintenanceTaskInput");
        r.required("task_type_key", out.task_type_key)
            .required("interval_km", out.interval_km)
            .required("interval_months", out.interval_months);
        if (auto ok = r.result(); !ok) return std::unexpected(ok.error());
        return out;
    }
};

template <>
struct Decode<records::AddMaintenanceTaskInput> {
    static std::expected<records::AddMaintenanceTaskInput, std::string> run(const Json& v) {
        records::AddMaintenanceTaskInput out;
        ObjectReader r(v, "struct AddMaintenanceTaskInput");
        r.required("vehicle_id", out.vehicle_id)
            .optional("task_type_key", out.task_type_key)
            .optional("custom_task_name", out.custom_task_name)
            .optional("interval_km", out.interval_km)
            .optional("interval_months", out.interval_months);
        if (auto ok = r.result(); !ok) return std::unexpected(ok.error());
        return out;
    }
};

namespace {

namespace money_write = db::money_write;
namespace store = db::vehicle;
using money_write::Snapshot;
using records::MaintenanceTaskBaseline;
using records::Vehicle;

constexpr std::string_view kEntity = "vehicle";

// The stored vehicle's audit text; absent when it cannot be read.
constexpr auto vehicle_json = money_write::json_by_id<store::get_vehicle_by_id>;

Result<std::vector<MaintenanceTaskBaseline>> get_maintenance_task_baselines(App&) {
    std::vector<MaintenanceTaskBaseline> out;
    for (const auto& b : maintenance::defaults::kDefaultSchedule)
        out.push_back({std::string(b.key), b.interval_km, b.interval_months});
    return out;
}

Result<Vehicle> create_vehicle(App& app, std::int64_t odometer_km, std::optional<std::string> make,
                               std::optional<std::string> model, std::optional<std::int32_t> year,
                               std::optional<bool> use_default_template,
                               std::optional<std::vector<records::CreateMaintenanceTaskInput>> custom_tasks) {
    const records::CreateVehicleInput input{std::move(make), std::move(model), year, odometer_km,
                                            use_default_template.value_or(true), std::move(custom_tasks)};
    return db::with_db(app, [&](db::Connection& c) {
        return money_write::create(c, {kEntity, "create", Snapshot::Never},
                                   [&](db::Connection& c) { return store::insert_vehicle(c, input); });
    });
}

Result<Vehicle> update_vehicle(App& app, std::int64_t id, std::optional<std::string> make,
                               std::optional<std::string> model, std::optional<std::int32_t> year) {
    const records::UpdateVehicleInput input{std::move(make), std::move(model), year};
    return db::with_db(app, [&](db::Connection& c) {
        return money_write::change(c, {kEntity, "update", Snapshot::Never}, id, vehicle_json,
                                   [&](db::Connection& c) { return store::update_vehicle(c, id, input); });
    });
}

Result<void> delete_vehicle(App& app, std::int64_t id) {
    return db::with_db(app, [&](db::Connection& c) {
        return money_write::change(c, {kEntity, "delete", Snapshot::Never}, id, vehicle_json,
                                   [&](db::Connection& c) { return store::delete_vehicle(c, id); });
    });
}

}  // namespace

void register_vehicle_commands(Registry& r) {
    r.sync("get_maintenance_task_baselines", get_maintenance_task_baselines);
    r.sync_db("get_vehicles", store::get_all_vehicles);
    r.sync_db("get_vehicle", store::get_vehicle_with_tasks, arg<std::int64_t>("id"));
    r.sync("create_vehicle", create_vehicle, arg<std::int64_t>("odometer_km"), arg<std::optional<std::string>>("make"),
           arg<std::optional<std::string>>("model"), arg<std::optional<std::int32_t>>("year"),
           arg<std::optional<bool>>("use_default_template"),
           arg<std::optional<std::vector<records::CreateMaintenanceTaskInput>>>("custom_tasks"));
    r.sync("update_vehicle", update_vehicle, arg<std::int64_t>("id"), arg<std::optional<std::string>>("make"),
           arg<std::optional<std::string>>("model"), arg<std::optional<std::int32_t>>("year"));
    r.sync("delete_vehicle", delete_vehicle, arg<std::int64_t>("id"));
    r.sync_db("update_vehicle_odometer", store::update_vehicle_odometer, arg<std::int64_t>("vehicle_id"),
              arg<std::int64_t>("odometer_km"));
    r.sync_db("add_maintenance_task", store::add_maintenance_task, arg<records::AddMaintenanceTaskInput>("input"));
    r.sync_db("update_maintenance_task", store::update_maintenance_task_intervals, arg<std::int64_t>("task_id"),
              arg<std::int64_t>("interval_km"), arg<std::int64_t>("interval_months"));
}

}  // namespace tavio::commands
