/*
 * Stores vehicles and their maintenance tasks, and reads them back with a status worked out at
 * read time. Input is checked before it is written, and a write that must read its result back
 * does both in one transaction, so a failed step leaves nothing behind. The row mappers turn query
 * results into structs, and attach_task_status joins a task with its vehicle's odometer and the
 * day from the connection's clock. SQLite does not nest BEGIN, so the functions that open a
 * transaction must not be called while one is already open on that connection.
 */
#include "db/vehicle.hpp"

#include <chrono>
#include <set>

#include <fmt/format.h>

#include "base/clock.hpp"
#include "base/date.hpp"
#include "rules/maintenance/defaults.hpp"
#include "rules/maintenance/display.hpp"
#include "rules/maintenance/evaluator.hpp"
#include "base/stored_values.hpp"
#include "base/text.hpp"

namespace tavio::db::vehicle {

namespace {

namespace defaults = maintenance::defaults;
namespace evaluator = maintenance::evaluator;

// The order is a contract with row_to_vehicle, which reads by position: a column added or moved
// here must be moved there too.
constexpr std::string_view kVehicleColumns = "id, nickname, make, model, year, odometer_km, created_at, updated_at";
// Read by position in row_to_task, so both must change together.
constexpr std::string_view kTaskColumns =
    "id, vehicle_id, task_type_key, interval_km, interval_months, last_service_date, last_service_odometer_km, "
    "custom_task_name, created_at, updated_at";

constexpr std::string_view kInsertVehicle =
    "INSERT INTO vehicles (nickname, make, model, year, odometer_km) VALUES (?1, ?2, ?3, ?4, ?5)";
// Leaves odometer_km alone; only kUpdateOdometer changes it after the insert. The time comes from
// SQLite's datetime('now'), which is UTC and does not follow a clock set on the connection.
constexpr std::string_view kUpdateVehicle =
    "UPDATE vehicles SET nickname = ?1, make = ?2, model = ?3, year = ?4, updated_at = datetime('now') WHERE id = ?5";
constexpr std::string_view kUpdateOdometer =
    "UPDATE vehicles SET odometer_km = ?1, updated_at = datetime('now') WHERE id = ?2";
constexpr std::string_view kDeleteVehicle = "DELETE FROM vehicles WHERE id = ?1";
constexpr std::string_view kInsertTask =
    "INSERT INTO maintenance_tasks (vehicle_id, task_type_key, interval_km, interval_months, custom_task_name)\n"
    "         VALUES (?1, ?2, ?3, ?4, ?5)";
constexpr std::string_view kUpdateIntervals =
    "UPDATE maintenance_tasks SET interval_km = ?1, interval_months = ?2, updated_at = datetime('now') WHERE id = ?3";
// Serves two callers: refusing a catalog key the vehicle already has, and testing whether a
// generated custom key is free.
constexpr std::string_view kCountKey =
    "SELECT COUNT(*) FROM maintenance_tasks WHERE vehicle_id = ?1 AND task_type_key = ?2";
// Compares names without regard to outer spaces or ASCII case, so " Wash" and "wash" count as the
// same service. Catalog tasks store NULL as their name and are skipped.
constexpr std::string_view kCountCustomName =
    "SELECT COUNT(*) FROM maintenance_tasks\n"
    "         WHERE vehicle_id = ?1 AND custom_task_name IS NOT NULL AND lower(trim(custom_task_name)) = lower(trim(?2))";

AppError vehicle_not_found() { return AppError::database("Vehicle not found"); }
AppError task_not_found() { return AppError::database("Maintenance task not found"); }

// Reads are strict about type: a NULL in a column read without optional, or a year outside the int
// range, fails the whole row. The first failing column ends the mapping.
Result<Vehicle> row_to_vehicle(const Row& r) {
    Vehicle v;
    v.id = TRY(r.get<std::int64_t>(0));
    v.nickname = TRY(r.get<std::string>(1));
    v.make = TRY(r.get<std::optional<std::string>>(2));
    v.model = TRY(r.get<std::optional<std::string>>(3));
    v.year = TRY(r.get<std::optional<int>>(4));
    v.odometer_km = TRY(r.get<std::int64_t>(5));
    v.created_at = TRY(r.get<std::string>(6));
    v.updated_at = TRY(r.get<std::string>(7));
    return v;
}

Result<MaintenanceTask> row_to_task(const Row& r) {
    MaintenanceTask t;
    t.id = TRY(r.get<std::int64_t>(0));
    t.vehicle_id = TRY(r.get<std::int64_t>(1));
    t.task_type_key = TRY(r.get<std::string>(2));
    t.interval_km = TRY(r.get<std::int64_t>(3));
    t.interval_months = TRY(r.get<std::int64_t>(4));
    t.last_service_date = TRY(r.get<std::optional<std::string>>(5));
    t.last_service_odometer_km = TRY(r.get<std::optional<std::int64_t>>(6));
    t.custom_task_name = TRY(r.get<std::optional<std::string>>(7));
    t.created_at = TRY(r.get<std::string>(8));
    t.updated_at = TRY(r.get<std::string>(9));
    return t;
}

// An empty custom_name is bound as NULL, which marks the row as a catalog task for
// kCountCustomName. Checks nothing itself; callers must have validated the key and intervals.
Result<void> insert_task(Connection& conn, std::int64_t vehicle_id, std::string_view key, std::int64_t interval_km,
                         std::int64_t interval_months, const std::optional<std::string>& custom_name) {
    TRY(conn.execute(kInsertTask, vehicle_id, key, interval_km, interval_months, custom_name));
    return {};
}

// Adds the starting schedule of a vehicle that was just inserted. Rows go in as the list is
// walked, so a refusal at the third entry comes after two inserts; the caller's transaction has to
// undo them.
Result<void> insert_tasks(Connection& conn, std::int64_t vehicle_id, const CreateVehicleInput& input) {
    if (input.use_default_template) {
        for (const auto& b : defaults::kDefaultSchedule)
            TRY_VOID(insert_task(conn, vehicle_id, b.key, b.interval_km, b.interval_months, std::nullopt));
        return {};
    }
    // No template and no list is a valid choice: the vehicle starts without tasks.
    if (!input.custom_tasks) return {};
    std::set<std::string> seen;
    for (const auto& t : *input.custom_tasks) {
        const auto refuse = [](std::string message) {
            return fail(AppError::validation(std::move(message), "custom_tasks"));
        };
        // The set is enough to find duplicates without a query, because a new vehicle has no
        // earlier tasks to clash with.
        if (!seen.insert(t.task_type_key).second) return refuse(fmt::format("Duplicate task type: {}", t.task_type_key));
        if (!defaults::baseline_for(t.task_type_key))
            return refuse(fmt::format("Unknown maintenance task type: {}", t.task_type_key));
        if (t.interval_km < 0 || t.interval_months < 0) return refuse("Maintenance intervals must be zero or greater");
        if (t.interval_km > kMaxKm) return refuse(std::string(kIntervalTooLarge));
        if (t.interval_months > kMaxIntervalMonths) return refuse(std::string(kIntervalMonthsTooLarge));
        // One zero is accepted, two are not: 0 km with 12 months passes, 0 with 0 is refused.
        // Negative values were already turned away above.
        if (t.interval_km == 0 && t.interval_months == 0)
            return refuse("At least one interval must be greater than zero");
        TRY_VOID(insert_task(conn, vehicle_id, t.task_type_key, t.interval_km, t.interval_months, std::nullopt));
    }
    return {};
}

// "custom_" and the clock's nanoseconds since 1970 (0 before), bumped past any key the vehicle
// already holds, so two tasks added within one clock tick still get keys of their own.
Result<std::string> new_custom_key(Connection& conn, std::int64_t vehicle_id) {
    const auto since_epoch = conn.clock().now_utc().time_since_epoch();
    std::int64_t n = std::max<std::int64_t>(
        0, std::chrono::duration_cast<std::chrono::nanoseconds>(since_epoch).count());
    // Each pass asks the database about one candidate: if the clock gives 1000 and the vehicle
    // already holds that number, the next pass tries 1001. Only this vehicle's keys are searched,
    // so two vehicles may hold the same key.
    for (;;) {
        std::string key = fmt::format("{}{}", defaults::kCustomPrefix, n);
        if (TRY(conn.query_value<std::int64_t>(kCountKey, vehicle_id, key)) == 0) return key;
        // Checked before the increment, since going past the largest int64 would be undefined
        // behaviour.
        if (n == std::numeric_limits<std::int64_t>::max()) return fail(AppError::database("No free custom task key"));
        ++n;
    }
}

// Makes blank and absent input the same: "  oil " becomes "oil", while "   " becomes nullopt.
// Callers can then test for presence alone.
std::optional<std::string> trimmed_or_none(const std::optional<std::string>& s) {
    if (!s) return std::nullopt;
    const auto t = text::trim_white_space(*s);
    if (t.empty()) return std::nullopt;
    return std::string(t);
}


}  // namespace

// ------------------------------------------------------------ vehicles

Result<std::vector<Vehicle>> get_all_vehicles(Connection& conn) {
    // Newest first, by comparing the stored created_at text; rows with equal times come in no
    // fixed order.
    auto st = TRY(conn.prepare(fmt::format("SELECT {} FROM vehicles ORDER BY created_at DESC", kVehicleColumns)));
    return st.all(row_to_vehicle);
}

// Every failure here, whether in preparing, stepping or mapping the row, is answered as "Vehicle
// not found"; SQLite's own message is not passed on.
Result<Vehicle> get_vehicle_by_id(Connection& conn, std::int64_t id) {
    auto st = conn.prepare(fmt::format("SELECT {} FROM vehicles WHERE id = ?1", kVehicleColumns));
    if (!st) return fail(vehicle_not_found());
    st->bind(1, id);
    auto v = st->one(row_to_vehicle);
    if (!v) return fail(vehicle_not_found());
    return v;
}

Result<VehicleWithTasks> get_vehicle_with_tasks(Connection& conn, std::int64_t id) {
    VehicleWithTasks out;
    // Read first so that an unknown id is an error rather than an empty task list.
    out.vehicle = TRY(get_vehicle_by_id(conn, id));
    for (const auto& t : TRY(get_tasks_for_vehicle(conn, id))) out.tasks.push_back(attach_task_status(t, out.vehicle, date::local_today(conn.clock())));
    return out;
}

// Checks the fields and, when they pass, answers the nickname derived from them, so a stored
// nickname always follows make, model and year. Absent fields are not checked, the years 1900 and
// 2100 are both allowed, and only the first problem is reported.
Result<std::string> validate_vehicle_fields(const std::optional<std::string>& make,
                                            const std::optional<std::string>& model,
                                            std::optional<std::int32_t> year, std::int64_t odometer_km) {
    if (odometer_km < 0) return fail(AppError::validation("Odometer must be zero or greater", "odometer_km"));
    if (odometer_km > kMaxKm) return fail(AppError::validation(std::string(kOdometerTooLarge), "odometer_km"));
    if (year && (*year < 1900 || *year > 2100))
        return fail(AppError::validation("Year must be between 1900 and 2100", "year"));
    if (make) TRY_VOID(text::check_line(*make, "make"));
    if (model) TRY_VOID(text::check_line(*model, "model"));
    return maintenance::display::derive_vehicle_nickname(make, model, year);
}

Result<Vehicle> insert_vehicle(Connection& conn, const CreateVehicleInput& input) {
    const std::string nickname = TRY(validate_vehicle_fields(input.make, input.model, input.year, input.odometer_km));
    // Immediate takes the write lock at BEGIN, so a competing writer shows up here, before any row
    // is written. Any early return below rolls back the vehicle along with its tasks.
    auto tx = TRY(Transaction::begin(conn, Transaction::Behavior::Immediate));
    TRY(conn.execute(kInsertVehicle, nickname, input.make, input.model, input.year, input.odometer_km));
    // Must be read before insert_tasks, because each task insert replaces the connection's last
    // rowid.
    const std::int64_t id = conn.last_insert_rowid();
    TRY_VOID(insert_tasks(conn, id, input));
    // Reads the row back to pick up the id and timestamps, which the INSERT does not supply.
    auto vehicle = TRY(get_vehicle_by_id(conn, id));
    TRY_VOID(tx.commit());
    return vehicle;
}

Result<Vehicle> update_vehicle(Connection& conn, std::int64_t id, const UpdateVehicleInput& input) {
    // The input carries no odometer, so 0 is passed as a value that meets the range check; it is
    // never stored.
    const std::string nickname = TRY(validate_vehicle_fields(input.make, input.model, input.year, 0));
    return in_transaction(conn, [&](Connection& c) -> Result<Vehicle> {
        // SQLite counts a matched row as changed even when the new values equal the old ones, so
        // zero means that the id does not exist.
        if (TRY(c.execute(kUpdateVehicle, nickname, input.make, input.model, input.year, id)) == 0)
            return fail(vehicle_not_found());
        return get_vehicle_by_id(c, id);
    });
}

Result<void> delete_vehicle(Connection& conn, std::int64_t id) {
    if (TRY(conn.execute(kDeleteVehicle, id)) == 0) return fail(vehicle_not_found());
    return {};
}

// The new reading is not compared with the stored one, so it may also be lower, as when a typing
// error is corrected.
Result<VehicleWithTasks> update_vehicle_odometer(Connection& conn, std::int64_t id, std::int64_t odometer_km) {
    if (odometer_km < 0) return fail(AppError::validation("Odometer must be a non-negative integer", "odometer_km"));
    if (odometer_km > kMaxKm) return fail(AppError::validation(std::string(kOdometerTooLarge), "odometer_km"));
    return in_transaction(conn, [&](Connection& c) -> Result<VehicleWithTasks> {
        if (TRY(c.execute(kUpdateOdometer, odometer_km, id)) == 0) return fail(vehicle_not_found());
        // Reading inside the transaction makes the statuses use the new odometer, and a failed
        // read undoes the update.
        return get_vehicle_with_tasks(c, id);
    });
}

// ------------------------------------------------------------ tasks

Result<std::vector<MaintenanceTask>> get_tasks_for_vehicle(Connection& conn, std::int64_t vehicle_id) {
    auto st = TRY(conn.prepare(
        fmt::format("SELECT {} FROM maintenance_tasks WHERE vehicle_id = ?1 ORDER BY task_type_key", kTaskColumns)));
    st.bind(1, vehicle_id);
    return st.all(row_to_task);
}

// Like get_vehicle_by_id, answers any failure as not found.
Result<MaintenanceTask> get_task_by_id(Connection& conn, std::int64_t id) {
    auto st = conn.prepare(fmt::format("SELECT {} FROM maintenance_tasks WHERE id = ?1", kTaskColumns));
    if (!st) return fail(task_not_found());
    st->bind(1, id);
    auto t = st->one(row_to_task);
    if (!t) return fail(task_not_found());
    return t;
}

// Touches no database: the result depends only on the arguments, and the caller chooses the day.
MaintenanceTaskWithStatus attach_task_status(const MaintenanceTask& task, const Vehicle& vehicle, date::Date today) {
    // The values are matched by position, and several neighbours are plain int64 numbers, so
    // swapping two of them would still compile and give wrong due values.
    const auto e = evaluator::evaluate_task({task.last_service_odometer_km, vehicle.created_at, task.last_service_date,
                                             task.interval_km, task.interval_months, vehicle.odometer_km,
                                             today});
    MaintenanceTaskWithStatus out;
    out.id = task.id;
    out.vehicle_id = task.vehicle_id;
    out.task_type_key = task.task_type_key;
    out.interval_km = task.interval_km;
    out.interval_months = task.interval_months;
    out.last_service_date = task.last_service_date;
    out.last_service_odometer_km = task.last_service_odometer_km;
    out.created_at = task.created_at;
    out.updated_at = task.updated_at;
    out.status = std::string(evaluator::status_word(e.status));
    out.km_remaining = e.km_remaining;
    out.days_remaining = e.days_remaining;
    if (e.next_due_date) out.next_due_date = date::text(*e.next_due_date);
    out.next_due_odometer_km = e.next_due_odometer_km;
    out.custom_task_name = task.custom_task_name;
    // A custom task has no catalog baseline, so its current intervals double as its defaults:
    // after a change from 5000 to 8000 km, the default reads 8000 as well. A catalog task keeps
    // showing the baseline, whatever its own intervals are.
    if (task.task_type_key.starts_with(defaults::kCustomPrefix)) {
        out.default_interval_km = task.interval_km;
        out.default_interval_months = task.interval_months;
    } else if (const auto b = defaults::baseline_for(task.task_type_key)) {
        out.default_interval_km = b->interval_km;
        out.default_interval_months = b->interval_months;
    }
    return out;
}

// Both limits are inclusive, and one of the two intervals may be zero. When both are, the error is
// attached to interval_km.
Result<void> validate_task_intervals(std::int64_t interval_km, std::int64_t interval_months) {
    if (interval_km < 0) return fail(AppError::validation("Interval km must be zero or greater", "interval_km"));
    if (interval_km > kMaxKm) return fail(AppError::validation(std::string(kIntervalTooLarge), "interval_km"));
    if (interval_months < 0)
        return fail(AppError::validation("Interval months must be zero or greater", "interval_months"));
    if (interval_months > kMaxIntervalMonths)
        return fail(AppError::validation(std::string(kIntervalMonthsTooLarge), "interval_months"));
    if (interval_km == 0 && interval_months == 0)
        return fail(AppError::validation("At least one interval must be greater than zero", "interval_km"));
    return {};
}

Result<MaintenanceTaskWithStatus> add_maintenance_task(Connection& conn, const AddMaintenanceTaskInput& input) {
    // Fails early for an unknown vehicle, and supplies the odometer and creation time that the
    // status needs at the end.
    const Vehicle vehicle = TRY(get_vehicle_by_id(conn, input.vehicle_id));
    const auto name = trimmed_or_none(input.custom_task_name);
    const auto key = trimmed_or_none(input.task_type_key);
    // Exactly one of the two must be present after trimming, so a key sent with a name of only
    // spaces counts as a catalog request.
    if (key && name)
        return fail(AppError::validation("Provide either a catalog service or a custom service name", "task_type_key"));
    if (!key && !name)
        return fail(AppError::validation("Select a service type or enter a custom service name", "task_type_key"));
    if (name) TRY_VOID(text::check_line(*name, "custom_task_name"));

    std::string new_key;
    std::int64_t km = 0, months = 0;
    if (key) {
        // The prefix is reserved for keys made by new_custom_key, so a caller cannot pass one in
        // as a catalog key.
        if (key->starts_with(defaults::kCustomPrefix))
            return fail(AppError::validation("Invalid maintenance task type", "task_type_key"));
        const auto baseline = defaults::baseline_for(*key);
        if (!baseline)
            return fail(AppError::validation(fmt::format("Unknown maintenance task type: {}", text::echo(*key)), "task_type_key"));
        if (TRY(conn.query_value<std::int64_t>(kCountKey, input.vehicle_id, *key)) > 0)
            return fail(AppError::validation("This service is already on the schedule", "task_type_key"));
        // Only an absent interval falls back to the baseline; an explicit 0 is kept. With a
        // baseline of 10000 km and 12 months, sending 0 km alone gives 0 and 12, which passes.
        km = input.interval_km.value_or(baseline->interval_km);
        months = input.interval_months.value_or(baseline->interval_months);
        TRY_VOID(validate_task_intervals(km, months));
        new_key = *key;
    } else {
        // There is no baseline to fall back on, so an absent interval becomes 0 and the check
        // below demands that at least one was given.
        km = input.interval_km.value_or(0);
        months = input.interval_months.value_or(0);
        TRY_VOID(validate_task_intervals(km, months));
        if (TRY(conn.query_value<std::int64_t>(kCountCustomName, input.vehicle_id, *name)) > 0)
            return fail(
                AppError::validation("A service with this name is already on the schedule", "custom_task_name"));
        new_key = TRY(new_custom_key(conn, input.vehicle_id));
    }
    return in_transaction(conn, [&](Connection& c) -> Result<MaintenanceTaskWithStatus> {
        TRY_VOID(insert_task(c, input.vehicle_id, new_key, km, months, name));
        // The rowid is read directly after the insert, before another insert on this connection
        // can replace it.
        const auto task = TRY(get_task_by_id(c, c.last_insert_rowid()));
        return attach_task_status(task, vehicle, date::local_today(conn.clock()));
    });
}

Result<MaintenanceTaskWithStatus> update_maintenance_task_intervals(Connection& conn, std::int64_t task_id,
                                                                    std::int64_t interval_km,
                                                                    std::int64_t interval_months) {
    // Both intervals are replaced together, so a caller changing one must send the other's current
    // value too.
    TRY_VOID(validate_task_intervals(interval_km, interval_months));
    return in_transaction(conn, [&](Connection& c) -> Result<MaintenanceTaskWithStatus> {
        if (TRY(c.execute(kUpdateIntervals, interval_km, interval_months, task_id)) == 0) return fail(task_not_found());
        const auto task = TRY(get_task_by_id(c, task_id));
        // The task row names its vehicle, whose odometer and creation time the status needs; if it
        // cannot be read, the interval change is rolled back.
        const auto vehicle = TRY(get_vehicle_by_id(c, task.vehicle_id));
        return attach_task_status(task, vehicle, date::local_today(conn.clock()));
    });
}

}  // namespace tavio::db::vehicle
