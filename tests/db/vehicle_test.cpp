// The vehicle store on a migrated database: creation rolled back whole by a refused task, custom
// task keys bumped past the ones a vehicle holds within one clock tick, the odometer correction,
// and the default intervals a rated task carries.
#include <gtest/gtest.h>

#include "db/vehicle.hpp"
#include "support/migrated_db.hpp"

using namespace tavio;
namespace vs = tavio::db::vehicle;
using std::chrono::year;

namespace {

// Gives each test a vehicle made by the store itself, so the tasks it starts with have passed the
// same checks as any others.
class VehicleStore : public test::MigratedDb {
protected:
    // Leaving the tasks out asks for the default template, while an empty list asks for a vehicle
    // with no tasks at all. Tests that count tasks or insert their own rows rely on the second
    // form.
    records::Vehicle add(std::optional<std::vector<records::CreateMaintenanceTaskInput>> tasks = std::nullopt,
                         std::int64_t odometer = 0) {
        records::CreateVehicleInput input;
        input.odometer_km = odometer;
        input.use_default_template = !tasks.has_value();
        input.custom_tasks = std::move(tasks);
        auto v = vs::insert_vehicle(c(), input);
        // An ASSERT cannot be used in a function that returns a value, so a failed insert is
        // recorded here and an empty vehicle is returned. The error is read only when the check
        // fails, as the streamed part does not run otherwise.
        EXPECT_TRUE(v) << v.error().message;
        return v.value_or(records::Vehicle{});
    }
};

}  // namespace

TEST_F(VehicleStore, ARefusedTaskTakesTheWholeCreationBack) {
    records::CreateVehicleInput input;
    input.use_default_template = false;
    // The valid task stands before the refused one, so a creation that wrote tasks one by one
    // without a rollback would leave the vehicle and the coolant row behind.
    input.custom_tasks = std::vector<records::CreateMaintenanceTaskInput>{{"coolant", 1000, 0}, {"tire_rotation", 1, 1}};
    const auto r = vs::insert_vehicle(c(), input);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message, "Unknown maintenance task type: tire_rotation");
    // The error names the list as the faulty field, since the input has no single field for one
    // task's key.
    EXPECT_EQ(r.error().field, "custom_tasks");
    EXPECT_EQ(count("SELECT COUNT(*) FROM vehicles"), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM maintenance_tasks"), 0);
    // A transaction left open would take in whatever the connection ran next.
    EXPECT_FALSE(c().in_transaction());
}

TEST_F(VehicleStore, CustomKeysWithinOneClockTickAreBumpedPastTheTakenOnes) {
    // The instant and the local date are pinned together. The generated key is built from this
    // instant in nanoseconds, so the test can work out which keys to occupy in advance.
    const auto at = std::chrono::sys_seconds{std::chrono::sys_days{year{2025} / 3 / 15}} + std::chrono::hours(9);
    pin_clock(at, year{2025} / 3 / 15);
    const std::int64_t ns = std::chrono::duration_cast<std::chrono::nanoseconds>(at.time_since_epoch()).count();
    const auto v = add(std::vector<records::CreateMaintenanceTaskInput>{});
    // The second vehicle exists to show that a key is taken only within its own vehicle.
    const auto other = add(std::vector<records::CreateMaintenanceTaskInput>{});
    // The tick's key is taken twice over on this vehicle, and once on the other one.
    for (const auto& [vehicle, key] : {std::pair{v.id, ns}, std::pair{v.id, ns + 1}, std::pair{other.id, ns + 2}})
        ASSERT_TRUE(c().execute("INSERT INTO maintenance_tasks (vehicle_id, task_type_key, interval_months) "
                                "VALUES (?1, ?2, 1)",
                                vehicle, "custom_" + std::to_string(key)));

    records::AddMaintenanceTaskInput input;
    input.vehicle_id = v.id;
    input.custom_task_name = "Wipers";
    input.interval_months = 12;
    const auto added = vs::add_maintenance_task(c(), input);
    ASSERT_TRUE(added) << added.error().message;
    // On this vehicle ns and ns + 1 are taken, so the key moves two steps up. The other vehicle
    // already holds ns + 2, which does not push it on to ns + 3.
    EXPECT_EQ(added->task_type_key, "custom_" + std::to_string(ns + 2));
    EXPECT_EQ(added->custom_task_name, "Wipers");
    // A custom task has no schedule entry behind it, so its own interval serves as its default.
    EXPECT_EQ(added->default_interval_months, 12);
}

TEST_F(VehicleStore, TheOdometerMovesEitherWayAndTheTasksAreRatedAgain) {
    const auto v = add(std::vector<records::CreateMaintenanceTaskInput>{{"engine_oil_filter", 8000, 0}}, 20000);
    // No WHERE clause is needed, as the vehicle has a single task. It now comes due at 15000 +
    // 8000 = 23000 km.
    ASSERT_TRUE(c().execute("UPDATE maintenance_tasks SET last_service_odometer_km = 15000"));
    // Moving from 20000 down to 16000 is accepted as a correction. The answer carries the tasks
    // rated at the new reading: 23000 - 16000 = 7000 km remain, where 3000 did before.
    const auto lower = vs::update_vehicle_odometer(c(), v.id, 16000);
    ASSERT_TRUE(lower) << lower.error().message;
    EXPECT_EQ(lower->vehicle.odometer_km, 16000);
    ASSERT_EQ(lower->tasks.size(), 1u);
    EXPECT_EQ(lower->tasks[0].km_remaining, 7000);
    EXPECT_EQ(vs::update_vehicle_odometer(c(), v.id, -1).error().field, "odometer_km");
    EXPECT_EQ(vs::update_vehicle_odometer(c(), 999, 1).error().message, "Vehicle not found");
    // Neither the negative reading nor the unknown vehicle changed the stored value.
    EXPECT_EQ(count("SELECT odometer_km FROM vehicles"), 16000);
}

TEST_F(VehicleStore, ARatedTaskCarriesTheIntervalsItWouldHaveWithoutTheUsersChange) {
    const auto v = add(std::vector<records::CreateMaintenanceTaskInput>{}, 100);
    // The task exists only in memory: rating it needs the task, its vehicle and a date, not a
    // stored row. Only the key changes between cases, so any difference in the defaults comes from
    // the key.
    records::MaintenanceTask t;
    t.vehicle_id = v.id;
    t.interval_km = 3000;
    t.interval_months = 2;
    // Each case pairs a key with the expected default distance in km and default months.
    const std::pair<std::string, std::pair<std::int64_t, std::int64_t>> cases[] = {
        {"coolant", {80000, 48}},       // the schedule's
        {"custom_17", {3000, 2}},       // its own
        {"tire_rotation", {0, 0}},      // an older key: none
        {"Coolant", {0, 0}},            // keys compare exactly
    };
    for (const auto& [key, defaults] : cases) {
        t.task_type_key = key;
        const auto rated = vs::attach_task_status(t, v, year{2025} / 3 / 15);
        EXPECT_EQ(std::pair(rated.default_interval_km, rated.default_interval_months), defaults) << key;
        // The rating uses the task's own 3000 km and not the default, which for coolant would be
        // 80000. With no last service set the whole interval remains, although the odometer reads
        // 100.
        EXPECT_EQ(rated.km_remaining, 3000) << key;
    }
}

TEST_F(VehicleStore, VehiclesListNewestFirstAndAnUnknownOneIsNotFound) {
    const auto first = add();
    const auto second = add();
    // The vehicle inserted last becomes the oldest, so the order has to come from the creation
    // time and not from the id.
    ASSERT_TRUE(c().execute("UPDATE vehicles SET created_at = '2020-01-01 00:00:00' WHERE id = ?1", second.id));
    const auto all = vs::get_all_vehicles(c()).value();
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0].id, first.id);
    // Asking for one vehicle or one task by an unknown id is an error, while listing the tasks of
    // an unknown vehicle gives an empty list.
    EXPECT_EQ(vs::get_vehicle_by_id(c(), 999).error().message, "Vehicle not found");
    EXPECT_EQ(vs::get_task_by_id(c(), 999).error().message, "Maintenance task not found");
    EXPECT_TRUE(vs::get_tasks_for_vehicle(c(), 999).value().empty());
}

// A time interval is bounded as the distance is: at creation, when a task is added and when its
// intervals change, with the largest kept interval still accepted everywhere.
TEST_F(VehicleStore, IntervalMonthsStopAtAHundredYears) {
    const auto v = add(std::vector<records::CreateMaintenanceTaskInput>{{"coolant", 0, 24}});
    // The vehicle has one task at this point, so the query needs no filter. This row is kept
    // through all cases as the one whose intervals are changed.
    const auto task = count("SELECT id FROM maintenance_tasks");
    struct Case {
        std::int64_t months;
        bool accepted;
    };
    // The bound is 100 * 12 = 1200 months, tried at the bound, one above it and at the largest
    // 64-bit value. The accepted case has to come first: it stores the 1200 that the refused cases
    // later expect to find unchanged.
    const Case cases[] = {{1'200, true}, {1'201, false}, {std::numeric_limits<std::int64_t>::max(), false}};
    for (const auto& k : cases) {
        // Adds the month count to any failure message from this round of the loop.
        SCOPED_TRACE(k.months);
        const auto tasks_before = count("SELECT COUNT(*) FROM maintenance_tasks");
        // creation
        records::CreateVehicleInput input;
        input.use_default_template = false;
        input.custom_tasks = std::vector<records::CreateMaintenanceTaskInput>{{"brake_fluid", 0, k.months}};
        const auto created = vs::insert_vehicle(c(), input);
        // adding a schedule task and a custom one
        records::AddMaintenanceTaskInput scheduled;
        scheduled.vehicle_id = v.id;
        scheduled.task_type_key = "spark_plugs";
        scheduled.interval_months = k.months;
        const auto added = vs::add_maintenance_task(c(), scheduled);
        records::AddMaintenanceTaskInput custom;
        custom.vehicle_id = v.id;
        // The number keeps the custom names different from one case to the next.
        custom.custom_task_name = "Wax " + std::to_string(k.months);
        custom.interval_months = k.months;
        const auto added_custom = vs::add_maintenance_task(c(), custom);
        // changing the intervals
        const auto updated = vs::update_maintenance_task_intervals(c(), task, 0, k.months);

        if (k.accepted) {
            EXPECT_TRUE(created) << created.error().message;
            EXPECT_TRUE(added) << added.error().message;
            EXPECT_TRUE(added_custom) << added_custom.error().message;
            ASSERT_TRUE(updated) << updated.error().message;
            EXPECT_EQ(updated->interval_months, k.months);
            // Brings the database back to one vehicle and one task. Otherwise the spark plug task
            // would already exist in the next round, and the check for a single vehicle would
            // fail.
            ASSERT_TRUE(c().execute("DELETE FROM maintenance_tasks WHERE id NOT IN (?1)", task));
            ASSERT_TRUE(c().execute("DELETE FROM vehicles WHERE id <> ?1", v.id));
            continue;
        }
        // These three share a result type and blame the interval field itself. The creation result
        // has another type and blames the task list, so it is checked apart.
        for (const auto* r : {&added, &added_custom, &updated}) {
            ASSERT_FALSE(*r);
            EXPECT_EQ(r->error().message, "Interval months must be at most 1,200");
            EXPECT_EQ(r->error().field, "interval_months");
        }
        ASSERT_FALSE(created);
        EXPECT_EQ(created.error().message, "Interval months must be at most 1,200");
        EXPECT_EQ(created.error().field, "custom_tasks");
        // None of the four refused calls left a row behind, and the update did not touch the
        // interval stored by the accepted case.
        EXPECT_EQ(count("SELECT COUNT(*) FROM maintenance_tasks"), tasks_before);
        EXPECT_EQ(count("SELECT COUNT(*) FROM vehicles"), 1);
        EXPECT_EQ(count("SELECT interval_months FROM maintenance_tasks WHERE id = " + std::to_string(task)), 1'200);
    }
}
