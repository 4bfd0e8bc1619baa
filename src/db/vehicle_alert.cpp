/*
 * Turns stored vehicles and their tasks into three read-only answers: an alert summary, a status
 * list and a service history. The first two load vehicles, then rate each vehicle's tasks through
 * one shared helper, so both see the same status for the same day. The summary reduces each
 * vehicle to its most urgent task and then ranks the vehicles by the same comparison. The history
 * reads service log entries instead and rates nothing. A failed task or history read ends the
 * whole call, so no partial list is returned.
 */
#include "db/vehicle_alert.hpp"

#include <algorithm>
#include <limits>

#include "db/service_log.hpp"
#include "db/vehicle.hpp"
#include "rules/maintenance/evaluator.hpp"

namespace tavio::db::vehicle_alert {

namespace {

namespace evaluator = maintenance::evaluator;
using evaluator::TaskStatus;
using records::MaintenanceTaskWithStatus;
using records::MostUrgentTask;
using records::Vehicle;
using records::VehicleAlertRow;

// Maps the status word back to the enum so that statuses can be ranked. A word not listed here
// counts as Ok, which keeps its task out of the alerts.
TaskStatus status_of(std::string_view word) {
    if (word == "upcoming") return TaskStatus::Upcoming;
    if (word == "due") return TaskStatus::Due;
    if (word == "overdue") return TaskStatus::Overdue;
    return TaskStatus::Ok;
}

// An alert task as a candidate: its status and the figure of the dimension that drives it.
struct Candidate {
    MostUrgentTask task;
    TaskStatus status = TaskStatus::Ok;
    // The largest value is the default so that a task with neither figure sorts after the others
    // of its status.
    std::int64_t figure = std::numeric_limits<std::int64_t>::max();
};

// Distance drives unless time alone is active or its own status is strictly worse.
Candidate candidate_of(const MaintenanceTaskWithStatus& t) {
    Candidate c;
    c.status = status_of(t.status);
    c.task.task_type_key = t.task_type_key;
    c.task.status = t.status;
    // Presence is tested before each figure is dereferenced, so the order of these operands
    // matters. With distance due and time overdue, the days are kept; with both due, the
    // kilometres are.
    const bool time_drives =
        t.days_remaining &&
        (!t.km_remaining || evaluator::time_status(*t.days_remaining) > evaluator::distance_status(*t.km_remaining));
    if (time_drives) {
        c.task.days_remaining = t.days_remaining;
        c.figure = *t.days_remaining;
    } else if (t.km_remaining) {
        c.task.km_remaining = t.km_remaining;
        c.figure = *t.km_remaining;
    }
    return c;
}

// Worse status first, then the smaller figure; equal candidates keep their order.
bool more_urgent(const Candidate& a, const Candidate& b) {
    // Relies on TaskStatus being declared from mildest to worst. Figures are compared as bare
    // numbers whatever their unit, so at equal status 10 days ranks ahead of 200 km, and a
    // negative figure ahead of both.
    if (a.status != b.status) return a.status > b.status;
    return a.figure < b.figure;
}

// Keeps the task key order of the read, which decides ties between equally urgent tasks later on.
Result<std::vector<MaintenanceTaskWithStatus>> rated_tasks(Connection& conn, const Vehicle& v, date::Date today) {
    std::vector<MaintenanceTaskWithStatus> out;
    for (const auto& t : TRY(vehicle::get_tasks_for_vehicle(conn, v.id)))
        out.push_back(vehicle::attach_task_status(t, v, today));
    return out;
}

}  // namespace

Result<MaintenanceAlertSummary> get_maintenance_alert_summary(Connection& conn, date::Date today) {
    MaintenanceAlertSummary out;
    const auto vehicles = TRY(vehicle::get_all_vehicles(conn));
    out.total_vehicles = static_cast<std::int64_t>(vehicles.size());

    struct Row {
        VehicleAlertRow row;
        Candidate urgent;
    };
    std::vector<Row> rows;
    TaskStatus worst = TaskStatus::Ok;
    for (const auto& v : vehicles) {
        std::optional<Candidate> urgent;
        std::int64_t alerts = 0;
        for (const auto& t : TRY(rated_tasks(conn, v, today))) {
            if (status_of(t.status) == TaskStatus::Ok) continue;
            ++alerts;
            const Candidate c = candidate_of(t);
            // Only a strictly more urgent task replaces the current one, so on a tie the first in
            // key order stays.
            if (!urgent || more_urgent(c, *urgent)) urgent = c;
        }
        if (!urgent) continue;
        out.total_alerts += alerts;
        // The urgent task already carries its vehicle's worst status, so comparing one task per
        // vehicle is enough.
        worst = std::max(worst, urgent->status);
        rows.push_back({{v.id, v.nickname, alerts, urgent->task}, *urgent});
    }
    // The sort must be stable: vehicles were read newest first, and that order settles full ties.
    std::ranges::stable_sort(rows, [](const Row& a, const Row& b) { return more_urgent(a.urgent, b.urgent); });

    out.worst_status = std::string(evaluator::status_word(worst));
    out.vehicles_with_alerts = static_cast<std::int64_t>(rows.size());
    // Only the list is cut. Five vehicles with alerts give a count of 5 and two rows, while the
    // totals and the worst status still cover all five.
    for (std::size_t i = 0; i < rows.size() && i < 2; ++i) out.vehicles.push_back(std::move(rows[i].row));
    return out;
}

Result<std::vector<MaintenanceStatusRow>> query_maintenance_status(Connection& conn,
                                                                   std::optional<std::int64_t> vehicle_id,
                                                                   const std::optional<std::string>& status_filter,
                                                                   date::Date today) {
    std::vector<Vehicle> vehicles;
    if (vehicle_id) {
        auto v = vehicle::get_vehicle_by_id(conn, *vehicle_id);
        if (!v) return std::vector<MaintenanceStatusRow>{};
        vehicles.push_back(std::move(*v));
    } else {
        vehicles = TRY(vehicle::get_all_vehicles(conn));
    }
    const std::string filter = status_filter.value_or("all");
    const bool filtered = filter == "upcoming" || filter == "due" || filter == "overdue";

    std::vector<MaintenanceStatusRow> out;
    for (const auto& v : vehicles) {
        for (auto& t : TRY(rated_tasks(conn, v, today))) {
            // The filter has to run before the row is built, because building it moves the status
            // text out of the task.
            if (filtered && t.status != filter) continue;
            out.push_back({v.id, v.nickname, v.odometer_km, std::move(t.task_type_key), std::move(t.status),
                           std::move(t.next_due_date), t.next_due_odometer_km, t.km_remaining, t.days_remaining});
        }
    }
    return out;
}

Result<std::vector<MaintenanceHistoryRow>> query_maintenance_history(Connection& conn, std::int64_t vehicle_id,
                                                                     const std::optional<std::string>& task_type_key,
                                                                     std::optional<std::int64_t> limit) {
    if (!vehicle::get_vehicle_by_id(conn, vehicle_id)) return std::vector<MaintenanceHistoryRow>{};
    const auto history = TRY(service_log::get_service_history(conn, vehicle_id));
    // Clamping before the cast keeps a negative limit from becoming a huge unsigned number: -5
    // gives 1, 500 gives 50, and no limit gives 20.
    const std::size_t most = static_cast<std::size_t>(limit ? std::clamp<std::int64_t>(*limit, 1, 50) : 20);

    std::vector<MaintenanceHistoryRow> out;
    for (const auto& e : history) {
        // Counts the rows kept, not the entries read, so with a key the search goes on past other
        // services until enough match.
        if (out.size() == most) break;
        if (task_type_key && e.task_type_key != task_type_key) continue;
        out.push_back({e.service_date, service_log::service_entry_label(e), e.notes, e.odometer_km});
    }
    return out;
}

}  // namespace tavio::db::vehicle_alert
