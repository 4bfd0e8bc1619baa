// The vehicle commands. Creating, editing and deleting a vehicle run through the audited write
// (entity "vehicle", no snapshot: vehicles are not part of the net worth); the odometer
// correction and the task commands write no audit row. Logging a service writes a "vehicle"
// "update" row only when it raised the odometer; editing and deleting a log write a
// "maintenance_service_log" row (and an edit that raised the odometer a "vehicle" row too).
#include "commands/vehicle.hpp"

#include "commands/registry.hpp"
#include "base/clock.hpp"
#include "base/date.hpp"
#include "db/money_write.hpp"
#include "db/service_log.hpp"
#include "db/vehicle.hpp"
#include "db/vehicle_alert.hpp"
#include "rules/maintenance/defaults.hpp"

namespace tavio::commands {

// Reads one element of create_vehicle's custom_tasks. All three keys are required, so a task
// without one of its intervals is refused here, before create_vehicle runs.
template <>
struct Decode<records::CreateMaintenanceTaskInput> {
    static std::expected<records::CreateMaintenanceTaskInput, std::string> run(const Json& v) {
        records::CreateMaintenanceTaskInput out;
        ObjectReader r(v, "struct CreateMaintenanceTaskInput");
        r.required("task_type_key", out.task_type_key)
            .required("interval_km", out.interval_km)
            .required("interval_months", out.interval_months);
        // The chained reads above are not checked one by one, and a failure shows only in
        // result(). Until this test passes, out may be partly filled and must not be returned.
        if (auto ok = r.result(); !ok) return std::unexpected(ok.error());
        return out;
    }
};

// Only vehicle_id is required. An object with neither task_type_key nor custom_task_name, or with
// no interval, still decodes, so this step is no proof that the task is complete.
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

// The service is tied to a task by task_id and carries no vehicle id; log_maintenance_service
// takes the vehicle from the stored log instead.
template <>
struct Decode<records::LogMaintenanceServiceInput> {
    static std::expected<records::LogMaintenanceServiceInput, std::string> run(const Json& v) {
        records::LogMaintenanceServiceInput out;
        ObjectReader r(v, "struct LogMaintenanceServiceInput");
        r.required("task_id", out.task_id)
            .required("service_date", out.service_date)
            .required("odometer_km", out.odometer_km)
            .optional("notes", out.notes);
        if (auto ok = r.result(); !ok) return std::unexpected(ok.error());
        return out;
    }
};

// With no task to lead to the vehicle or to name the work, both vehicle_id and custom_service_name
// are required here.
template <>
struct Decode<records::LogCustomServiceInput> {
    static std::expected<records::LogCustomServiceInput, std::string> run(const Json& v) {
        records::LogCustomServiceInput out;
        ObjectReader r(v, "struct LogCustomServiceInput");
        r.required("vehicle_id", out.vehicle_id)
            .required("custom_service_name", out.custom_service_name)
            .required("service_date", out.service_date)
            .required("odometer_km", out.odometer_km)
            .optional("notes", out.notes);
        if (auto ok = r.result(); !ok) return std::unexpected(ok.error());
        return out;
    }
};

// log_id picks the log to edit, and the date and odometer must be sent again even when only the
// notes change. custom_service_name is optional because a log made from a task is entered without
// one.
template <>
struct Decode<records::UpdateServiceLogInput> {
    static std::expected<records::UpdateServiceLogInput, std::string> run(const Json& v) {
        records::UpdateServiceLogInput out;
        ObjectReader r(v, "struct UpdateServiceLogInput");
        r.required("log_id", out.log_id)
            .required("service_date", out.service_date)
            .required("odometer_km", out.odometer_km)
            .optional("notes", out.notes)
            .optional("custom_service_name", out.custom_service_name);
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

// Written into the audit rows of vehicle edits and of odometer raises alike, so a different text
// would split a vehicle's history between two entities.
constexpr std::string_view kEntity = "vehicle";

// The stored vehicle's audit text; absent when it cannot be read.
constexpr auto vehicle_json = money_write::json_by_id<store::get_vehicle_by_id>;

// Copies the built-in schedule in its own order. It ignores the App and takes no database lock, so
// it answers even with no dataset open.
Result<std::vector<MaintenanceTaskBaseline>> get_maintenance_task_baselines(App&) {
    std::vector<MaintenanceTaskBaseline> out;
    for (const auto& b : maintenance::defaults::kDefaultSchedule)
        out.push_back({std::string(b.key), b.interval_km, b.interval_months});
    return out;
}

// The parameters follow the order of the arg list in register_vehicle_commands, with the odometer
// first as the one value that must be sent. Everything is packed into one input record before the
// lock is taken.
Result<Vehicle> create_vehicle(App& app, std::int64_t odometer_km, std::optional<std::string> make,
                               std::optional<std::string> model, std::optional<std::int32_t> year,
                               std::optional<bool> use_default_template,
                               std::optional<std::vector<records::CreateMaintenanceTaskInput>> custom_tasks) {
    // Filled by position: the odometer comes fourth here although it is the first parameter. A
    // missing template flag counts as true, so a call with only odometer_km 42000 gives no make,
    // model or year, then 42000, true and no custom tasks. Custom tasks are passed on whatever the
    // flag says.
    const records::CreateVehicleInput input{std::move(make), std::move(model), year, odometer_km,
                                            use_default_template.value_or(true), std::move(custom_tasks)};
    return db::with_db(app, [&](db::Connection& c) {
        return money_write::create(c, {kEntity, "create", Snapshot::Never},
                                   [&](db::Connection& c) { return store::insert_vehicle(c, input); });
    });
}

// The input has no odometer: a reading changes through update_vehicle_odometer or a logged
// service. A value left out is passed on as absent, not filled in from the stored vehicle.
Result<Vehicle> update_vehicle(App& app, std::int64_t id, std::optional<std::string> make,
                               std::optional<std::string> model, std::optional<std::int32_t> year) {
    const records::UpdateVehicleInput input{std::move(make), std::move(model), year};
    return db::with_db(app, [&](db::Connection& c) {
        // vehicle_json goes in as a function together with the id, so the audited write reads the
        // vehicle's text itself, on the connection that makes the change.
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

// ------------------------------------------------------------ service logs

namespace audit = db::audit;
namespace service_log = db::service_log;
// Rows under this entity carry the log's id, while those under kEntity carry the vehicle's id.
constexpr std::string_view kLogEntity = "maintenance_service_log";
// Shared by the three callers that can raise an odometer. The entry is the same as for a plain
// vehicle edit; the "source" key in the change tells them apart.
const money_write::Entry kOdometerRaised{kEntity, "update", Snapshot::Never};

// The audit row of an odometer a service raised: the reading before as {"odometer_km"}, and the
// change with where it came from; keys in ascending order.
void audit_odometer_raise(db::Connection& c, std::int64_t vehicle_id, std::int64_t before, std::int64_t after,
                          nlohmann::json source) {
    // source is the caller's own copy, and these three keys replace any of the same name in it. A
    // JSON object keeps its keys sorted, so the order of assignment does not matter: task 7
    // raising 42000 to 45000 gives after 45000, before 42000, field "odometer_km", source
    // "service_log", task_id 7.
    source["after"] = after;
    source["before"] = before;
    source["field"] = "odometer_km";
    // The first text is the old state, the second the change. No outcome is returned, so callers
    // go on to return the service's result.
    money_write::after_commit(c, kOdometerRaised, vehicle_id, audit::object_json({{"odometer_km", before}}),
                              audit::object_json(source));
}

Result<records::LogServiceResult> log_maintenance_service(App& app, records::LogMaintenanceServiceInput input) {
    return db::with_db(app, [&](db::Connection& c) -> Result<records::LogServiceResult> {
        // A refused service leaves here, before any audit row. Today is the local day by the
        // connection's clock, not a date sent by the interface.
        auto out = TRY(service_log::log_maintenance_service(c, input, date::local_today(c.clock())));
        // Both readings are optional and are dereferenced without a test of their own, so the
        // store must set them whenever it sets odometer_updated.
        if (out.odometer_updated)
            audit_odometer_raise(c, out.log.vehicle_id, *out.previous_odometer_km, *out.new_odometer_km,
                                 {{"source", "service_log"}, {"task_id", input.task_id}});
        return out;
    });
}

Result<records::LogCustomServiceResult> log_custom_service(App& app, records::LogCustomServiceInput input) {
    return db::with_db(app, [&](db::Connection& c) -> Result<records::LogCustomServiceResult> {
        auto out = TRY(service_log::log_custom_service(c, input, date::local_today(c.clock())));
        // The name comes from the stored log rather than the input, so the audit row shows what
        // was saved; a log without a name gives an empty text.
        if (out.odometer_updated)
            audit_odometer_raise(c, out.log.vehicle_id, *out.previous_odometer_km, *out.new_odometer_km,
                                 {{"custom_service_name", out.log.custom_service_name.value_or("")},
                                  {"source", "custom_service_log"}});
        return out;
    });
}

// The stored log's audit text; absent when it cannot be read.
constexpr auto log_json = money_write::json_by_id<service_log::get_service_log_by_id>;

Result<records::UpdateServiceLogResult> update_service_log(App& app, records::UpdateServiceLogInput input) {
    return db::with_db(app, [&](db::Connection& c) -> Result<records::UpdateServiceLogResult> {
        // Must be read before the update, or the audit row would show the new values as the old
        // ones. An absent text does not stop the edit; the store call below decides whether it
        // succeeds.
        const auto before = log_json(c, input.log_id);
        auto out = TRY(service_log::update_service_log(c, input, date::local_today(c.clock())));
        // Written after each successful edit, whether or not the odometer moved. A raise adds a
        // second row, under the vehicle's id.
        money_write::after_commit(c, {kLogEntity, "update", Snapshot::Never}, out.log.id, before,
                                  money_write::record_json(out.log));
        if (out.odometer_updated)
            audit_odometer_raise(c, out.log.vehicle_id, *out.previous_odometer_km, *out.new_odometer_km,
                                 {{"log_id", out.log.id}, {"source", "service_log_update"}});
        return out;
    });
}

Result<records::DeleteServiceLogResult> delete_service_log(App& app, std::int64_t log_id) {
    return db::with_db(app, [&](db::Connection& c) -> Result<records::DeleteServiceLogResult> {
        // Once the log is deleted its text can no longer be read, so it is taken first.
        const auto before = log_json(c, log_id);
        auto out = TRY(service_log::delete_service_log(c, log_id, date::local_today(c.clock())));
        // No text after the change, as the row is gone. Unlike logging and editing, a delete
        // writes no vehicle row.
        money_write::after_commit(c, {kLogEntity, "delete", Snapshot::Never}, log_id, before, std::nullopt);
        return out;
    });
}

// Wrapped here rather than registered directly with the store's function, because that needs
// today's date, which comes from the clock and not from a command argument.
Result<records::MaintenanceAlertSummary> get_maintenance_alert_summary(App& app) {
    return db::with_db(app, [&](db::Connection& c) { return db::vehicle_alert::get_maintenance_alert_summary(c, date::local_today(c.clock())); });
}

}  // namespace

// Functions given to sync_db work on a connection handed to them; those given to sync take the App
// and call with_db themselves where they need data. The args are matched to the parameters by
// position, so both lists must change together.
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
    // Both intervals are plain integers here, though optional when a task is added: to change one,
    // the interface must send the other as well.
    r.sync_db("update_maintenance_task", store::update_maintenance_task_intervals, arg<std::int64_t>("task_id"),
              arg<std::int64_t>("interval_km"), arg<std::int64_t>("interval_months"));
    // The whole record arrives under the single key "input" and goes through its Decode above, so
    // a malformed one never reaches the handler.
    r.sync("log_maintenance_service", log_maintenance_service, arg<records::LogMaintenanceServiceInput>("input"));
    r.sync("log_custom_service", log_custom_service, arg<records::LogCustomServiceInput>("input"));
    r.sync_db("get_service_history", db::service_log::get_service_history, arg<std::int64_t>("vehicle_id"));
    r.sync("update_service_log", update_service_log, arg<records::UpdateServiceLogInput>("input"));
    r.sync("delete_service_log", delete_service_log, arg<std::int64_t>("log_id"));
    r.sync("get_maintenance_alert_summary", get_maintenance_alert_summary);
}

}  // namespace tavio::commands
