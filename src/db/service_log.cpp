/*
 * Stores services logged against vehicles and keeps two derived facts in step with them: a task's
 * last-service anchors and the vehicle's odometer. Each write first checks its input and reads the
 * rows it depends on, then changes the log, the anchors and the odometer in one transaction. The
 * answer is read back inside that transaction after the changes, so the returned task status
 * reflects them. Whether the odometer rises is decided once from the vehicle as read before the
 * write and carried through in a Raise. Edits and deletions derive the anchors again from the
 * remaining logs.
 */
#include "db/service_log.hpp"

#include <chrono>
#include <optional>

#include "db/vehicle.hpp"
#include "base/stored_values.hpp"
#include "base/text.hpp"

namespace tavio::db::service_log {

namespace {

using records::MaintenanceTaskWithStatus;
using records::Vehicle;

// The column order is a contract with row_to_service_log, which reads by position. Adding or
// moving a column here means renumbering there.
constexpr std::string_view kSelectLog =
    "SELECT id, vehicle_id, task_id, custom_service_name, service_date, odometer_km, notes, created_at\n"
    "  FROM maintenance_service_logs WHERE id = ?1";
// One of ?2 and ?3 is bound as NULL by each caller: a task service has a task id and no name, a
// custom service a name and no task id. id and created_at are not supplied here, which is one
// reason the new row is read back afterwards.
constexpr std::string_view kInsertLog =
    "INSERT INTO maintenance_service_logs (vehicle_id, task_id, custom_service_name, service_date, odometer_km, "
    "notes)\n"
    "     VALUES (?1, ?2, ?3, ?4, ?5, ?6)";
// vehicle_id, task_id and created_at are left alone, so an edit can't move a log to another
// vehicle or task, and its place among logs of the same date stays the same.
constexpr std::string_view kUpdateLog =
    "UPDATE maintenance_service_logs SET service_date = ?1, odometer_km = ?2, notes = ?3, custom_service_name = ?4\n"
    " WHERE id = ?5";
constexpr std::string_view kDeleteLog = "DELETE FROM maintenance_service_logs WHERE id = ?1";
// The LEFT JOIN keeps logs that match no task, such as custom services, with a NULL task_type_key.
// An inner join would drop them from the history.
constexpr std::string_view kHistory =
    "SELECT l.id, l.vehicle_id, l.task_id, t.task_type_key, l.custom_service_name, l.service_date, l.odometer_km,\n"
    "       l.notes, l.created_at\n"
    "  FROM maintenance_service_logs l LEFT JOIN maintenance_tasks t ON t.id = l.task_id\n"
    " WHERE l.vehicle_id = ?1\n"
    " ORDER BY l.service_date DESC, l.created_at DESC, l.id DESC";
// The sort must stay the same as in kHistory, so that the anchors come from the log the history
// shows first for that task.
constexpr std::string_view kNewestOfTask =
    "SELECT service_date, odometer_km FROM maintenance_service_logs WHERE task_id = ?1\n"
    " ORDER BY service_date DESC, created_at DESC, id DESC LIMIT 1";
// Serves both setting and clearing: recompute_task_anchors binds NULL to ?1 and ?2 when the task
// has no log left.
constexpr std::string_view kSetAnchors =
    "UPDATE maintenance_tasks SET last_service_date = ?1, last_service_odometer_km = ?2, updated_at = datetime('now')\n"
    " WHERE id = ?3";
// The statement itself doesn't compare readings. apply_raise must decide whether to run it, or a
// lower reading would overwrite the odometer.
constexpr std::string_view kRaiseOdometer =
    "UPDATE vehicles SET odometer_km = ?1, updated_at = datetime('now') WHERE id = ?2";

AppError log_not_found() { return AppError::database("Service log not found"); }

// Positions follow kSelectLog. The task id, custom name and notes are read as optional because
// they can be NULL in a valid row.
Result<MaintenanceServiceLog> row_to_service_log(const Row& r) {
    MaintenanceServiceLog l;
    l.id = TRY(r.get<std::int64_t>(0));
    l.vehicle_id = TRY(r.get<std::int64_t>(1));
    l.task_id = TRY(r.get<std::optional<std::int64_t>>(2));
    l.custom_service_name = TRY(r.get<std::optional<std::string>>(3));
    l.service_date = TRY(r.get<std::string>(4));
    l.odometer_km = TRY(r.get<std::int64_t>(5));
    l.notes = TRY(r.get<std::optional<std::string>>(6));
    l.created_at = TRY(r.get<std::string>(7));
    return l;
}

// Positions follow kHistory, not kSelectLog: the joined task_type_key sits at 3, so every later
// column is one place further along than in row_to_service_log.
Result<MaintenanceServiceLogEntry> row_to_service_log_entry(const Row& r) {
    MaintenanceServiceLogEntry e;
    e.id = TRY(r.get<std::int64_t>(0));
    e.vehicle_id = TRY(r.get<std::int64_t>(1));
    e.task_id = TRY(r.get<std::optional<std::int64_t>>(2));
    e.task_type_key = TRY(r.get<std::optional<std::string>>(3));
    e.custom_service_name = TRY(r.get<std::optional<std::string>>(4));
    e.service_date = TRY(r.get<std::string>(5));
    e.odometer_km = TRY(r.get<std::int64_t>(6));
    e.notes = TRY(r.get<std::optional<std::string>>(7));
    e.created_at = TRY(r.get<std::string>(8));
    return e;
}

// Trimmed, or none when absent or blank.
std::optional<std::string> trimmed_or_none(const std::optional<std::string>& s) {
    if (!s) return std::nullopt;
    const auto t = text::trim_white_space(*s);
    if (t.empty()) return std::nullopt;
    return std::string(t);
}

// Both bounds are inclusive: 0 and vehicle::kMaxKm pass, while -1 and kMaxKm + 1 fail. Both errors
// name the same input field.
Result<void> check_odometer(std::int64_t odometer_km) {
    if (odometer_km < 0) return fail(AppError::validation("Odometer must be zero or greater", "odometer_km"));
    if (odometer_km > vehicle::kMaxKm)
        return fail(AppError::validation(std::string(vehicle::kOdometerTooLarge), "odometer_km"));
    return {};
}

// The trimmed notes, none when blank; multi-line text by the text rule.
Result<std::optional<std::string>> checked_notes(const std::optional<std::string>& notes) {
    // Trimming comes first, so blank notes become none and skip the text check instead of failing
    // it.
    auto out = trimmed_or_none(notes);
    if (out) TRY_VOID(text::check_multiline(*out, "notes"));
    return out;
}

// Whether the reading raises the vehicle's odometer, and the reading before.
struct Raise {
    // previous and next are filled even when raised is false, so read them only after testing
    // raised, as apply_raise and put_raise do.
    bool raised = false;
    std::int64_t previous = 0;
    std::int64_t next = 0;
};

// The comparison is strict. With the vehicle at 50000, a reading of 50000 raises nothing and 50001
// does. Pass the vehicle as read before the write, since previous is taken from it.
Raise decide_raise(const Vehicle& vehicle, std::int64_t odometer_km) {
    return {odometer_km > vehicle.odometer_km, vehicle.odometer_km, odometer_km};
}

// Without a raise nothing is written, so the vehicle's updated_at stays as it was too.
Result<void> apply_raise(Connection& conn, std::int64_t vehicle_id, const Raise& raise) {
    if (raise.raised) TRY(conn.execute(kRaiseOdometer, raise.next, vehicle_id));
    return {};
}

// A template because three unrelated result types carry the same odometer fields. Without a raise
// the previous and new readings are left as the result type initialises them.
template <class R>
void put_raise(R& result, const Raise& raise) {
    result.odometer_updated = raise.raised;
    if (raise.raised) {
        result.previous_odometer_km = raise.previous;
        result.new_odometer_km = raise.next;
    }
}

// The task read back and rated against its vehicle as read back.
Result<MaintenanceTaskWithStatus> rated_task(Connection& conn, std::int64_t task_id, const Vehicle& vehicle,
                                             date::Date today) {
    // Call this after the transaction's writes, with the vehicle read again after apply_raise;
    // otherwise the status would be worked out from the old anchors or odometer.
    const auto task = TRY(vehicle::get_task_by_id(conn, task_id));
    return vehicle::attach_task_status(task, vehicle, today);
}

}  // namespace

Result<std::string> validate_service_date(std::string_view text, date::Date today) {
    const auto trimmed = text::trim_white_space(text);
    if (trimmed.empty()) return fail(AppError::validation("Service date is required", "service_date"));
    const auto d = date::parse(trimmed);
    if (!d) return fail(AppError::validation("Invalid service date format", "service_date"));
    // Today itself is accepted: with today 2024-05-10, "2024-05-10" passes and "2024-05-11" fails.
    if (std::chrono::sys_days{*d} > std::chrono::sys_days{today})
        return fail(AppError::validation("Service date cannot be in the future", "service_date"));
    // The text is stored as given apart from trimming. Because parsing accepts only zero-padded
    // dates, the ORDER BY on service_date, which compares text, also sorts by time.
    return std::string(trimmed);
}

// Failures to prepare, to read and to find a row all collapse into one error, so callers can't
// tell a missing log from a database fault.
Result<MaintenanceServiceLog> get_service_log_by_id(Connection& conn, std::int64_t id) {
    auto st = conn.prepare(kSelectLog);
    if (!st) return fail(log_not_found());
    st->bind(1, id);
    auto l = st->one(row_to_service_log);
    if (!l) return fail(log_not_found());
    return l;
}

Result<LogServiceResult> log_maintenance_service(Connection& conn, const LogMaintenanceServiceInput& input,
                                                 date::Date today) {
    const std::string service_date = TRY(validate_service_date(input.service_date, today));
    TRY_VOID(check_odometer(input.odometer_km));
    // The vehicle comes from the task, not from the input, so a log can't name a task of one
    // vehicle and the odometer of another.
    const auto task = TRY(vehicle::get_task_by_id(conn, input.task_id));
    const auto before = TRY(vehicle::get_vehicle_by_id(conn, task.vehicle_id));
    const auto notes = TRY(checked_notes(input.notes));
    const Raise raise = decide_raise(before, input.odometer_km);

    return in_transaction(conn, [&](Connection& c) -> Result<LogServiceResult> {
        TRY(c.execute(kInsertLog, task.vehicle_id, task.id, std::nullopt, service_date, input.odometer_km, notes));
        // Read the id before any further insert on this connection, which would replace it. The
        // updates that follow don't affect it.
        const std::int64_t log_id = c.last_insert_rowid();
        // Sets the anchors directly instead of calling recompute_task_anchors, so this service
        // counts as the last one even if an older date was entered.
        TRY(c.execute(kSetAnchors, service_date, input.odometer_km, task.id));
        TRY_VOID(apply_raise(c, task.vehicle_id, raise));

        LogServiceResult out;
        out.log = TRY(get_service_log_by_id(c, log_id));
        // Read after apply_raise so that the task is rated against the raised odometer.
        const auto after = TRY(vehicle::get_vehicle_by_id(c, task.vehicle_id));
        out.task = TRY(rated_task(c, task.id, after, today));
        put_raise(out, raise);
        return out;
    });
}

Result<LogCustomServiceResult> log_custom_service(Connection& conn, const LogCustomServiceInput& input,
                                                  date::Date today) {
    const std::string service_date = TRY(validate_service_date(input.service_date, today));
    // A name of white space alone becomes none here and is refused as missing, so a stored custom
    // name is never blank.
    const auto name = trimmed_or_none(input.custom_service_name);
    if (!name) return fail(AppError::validation("Service name is required", "custom_service_name"));
    TRY_VOID(text::check_line(*name, "custom_service_name"));
    TRY_VOID(check_odometer(input.odometer_km));
    const auto before = TRY(vehicle::get_vehicle_by_id(conn, input.vehicle_id));
    const auto notes = TRY(checked_notes(input.notes));
    const Raise raise = decide_raise(before, input.odometer_km);

    return in_transaction(conn, [&](Connection& c) -> Result<LogCustomServiceResult> {
        TRY(c.execute(kInsertLog, before.id, std::nullopt, *name, service_date, input.odometer_km, notes));
        const std::int64_t log_id = c.last_insert_rowid();
        // There is no task behind this log, so no anchors need to follow; only the odometer can
        // change.
        TRY_VOID(apply_raise(c, before.id, raise));

        LogCustomServiceResult out;
        out.log = TRY(get_service_log_by_id(c, log_id));
        put_raise(out, raise);
        return out;
    });
}

Result<std::vector<MaintenanceServiceLogEntry>> get_service_history(Connection& conn, std::int64_t vehicle_id) {
    // The vehicle itself is not used. The read makes an unknown id an error, where the query alone
    // would give an empty list, the same as for a vehicle with no services.
    TRY(vehicle::get_vehicle_by_id(conn, vehicle_id));
    auto st = TRY(conn.prepare(kHistory));
    st.bind(1, vehicle_id);
    return st.all(row_to_service_log_entry);
}

// "unknown" is reached when a log has no custom name and the join found no task key.
std::string service_entry_label(const MaintenanceServiceLogEntry& entry) {
    if (entry.custom_service_name) return *entry.custom_service_name;
    if (entry.task_type_key) return *entry.task_type_key;
    return "unknown";
}

// Run it after the log has been changed or deleted, since it looks only at the rows as they are
// then. With logs of 2024-01-10 at 40000 and 2024-03-05 at 45000, deleting the second moves the
// anchors back to 2024-01-10 and 40000.
Result<void> recompute_task_anchors(Connection& conn, std::int64_t task_id) {
    auto st = TRY(conn.prepare(kNewestOfTask));
    st.bind(1, task_id);
    struct Anchor {
        std::string date;
        std::int64_t odometer_km;
    };
    // An empty result is a normal outcome here, kept apart from a read error: it means no log is
    // left and both anchors are cleared.
    const auto newest = TRY(st.optional([](const Row& r) -> Result<Anchor> {
        return Anchor{TRY(r.get<std::string>(0)), TRY(r.get<std::int64_t>(1))};
    }));
    if (newest) TRY(conn.execute(kSetAnchors, newest->date, newest->odometer_km, task_id));
    else TRY(conn.execute(kSetAnchors, std::nullopt, std::nullopt, task_id));
    return {};
}

Result<UpdateServiceLogResult> update_service_log(Connection& conn, const UpdateServiceLogInput& input,
                                                  date::Date today) {
    const std::string service_date = TRY(validate_service_date(input.service_date, today));
    TRY_VOID(check_odometer(input.odometer_km));
    const auto log = TRY(get_service_log_by_id(conn, input.log_id));
    const auto before = TRY(vehicle::get_vehicle_by_id(conn, log.vehicle_id));

    const auto given_name = trimmed_or_none(input.custom_service_name);
    // The stored log decides which kind of service this is, so an edit can't turn one kind into
    // the other.
    const bool task_service = log.task_id.has_value();
    if (task_service && given_name)
        return fail(AppError::validation("A scheduled service cannot be renamed", "custom_service_name"));
    if (!task_service && !given_name)
        return fail(AppError::validation("Service name is required", "custom_service_name"));
    if (given_name) TRY_VOID(text::check_line(*given_name, "custom_service_name"));
    const auto name = task_service ? std::nullopt : given_name;
    const auto notes = TRY(checked_notes(input.notes));
    // An edit can only raise the odometer. Correcting a mistyped 60000 to 50000 leaves a vehicle
    // already at 60000 where it is.
    const Raise raise = decide_raise(before, input.odometer_km);

    return in_transaction(conn, [&](Connection& c) -> Result<UpdateServiceLogResult> {
        TRY(c.execute(kUpdateLog, service_date, input.odometer_km, notes, name, log.id));
        // Must follow the update, because a changed date can make a different log the newest one
        // of the task.
        if (task_service) TRY_VOID(recompute_task_anchors(c, *log.task_id));
        TRY_VOID(apply_raise(c, log.vehicle_id, raise));

        UpdateServiceLogResult out;
        out.log = TRY(get_service_log_by_id(c, log.id));
        const auto after = TRY(vehicle::get_vehicle_by_id(c, log.vehicle_id));
        if (task_service) out.task = TRY(rated_task(c, *log.task_id, after, today));
        put_raise(out, raise);
        return out;
    });
}

Result<DeleteServiceLogResult> delete_service_log(Connection& conn, std::int64_t log_id, date::Date today) {
    // Read before deleting: the row's task and vehicle ids are needed afterwards to recompute the
    // anchors and build the answer.
    const auto log = TRY(get_service_log_by_id(conn, log_id));
    return in_transaction(conn, [&](Connection& c) -> Result<DeleteServiceLogResult> {
        TRY(c.execute(kDeleteLog, log.id));
        if (log.task_id) TRY_VOID(recompute_task_anchors(c, *log.task_id));

        DeleteServiceLogResult out;
        out.deleted_log_id = log_id;
        out.vehicle_id = log.vehicle_id;
        const auto vehicle = TRY(vehicle::get_vehicle_by_id(c, log.vehicle_id));
        if (log.task_id) out.task = TRY(rated_task(c, *log.task_id, vehicle, today));
        return out;
    });
}

}  // namespace tavio::db::service_log
