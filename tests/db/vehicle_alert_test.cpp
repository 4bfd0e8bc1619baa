// The maintenance read views on a migrated database: ties in the alert summary, and the
// assistant's status and history queries (filters, limits, unknown vehicles).
#include <gtest/gtest.h>

#include "db/service_log.hpp"
#include "db/vehicle.hpp"
#include "db/vehicle_alert.hpp"
#include "support/migrated_db.hpp"

using namespace tavio;
namespace va = tavio::db::vehicle_alert;
using std::chrono::year;

namespace {

// Fixed "today" for the status views and for the service logs, so the ratings do not move with the
// real clock.
const date::Date kToday = year{2025} / 3 / 15;

// Vehicles are built through the store, then their creation times and last services are written
// straight into the tables. That lets a test fix ties and due points exactly, without logging
// services that would also show up in the history.
class VehicleAlerts : public test::MigratedDb {
protected:
    // A vehicle made on `created` with the given schedule tasks (key, km, months).
    std::int64_t vehicle(const std::string& make, const std::string& created,
                         std::vector<records::CreateMaintenanceTaskInput> tasks, std::int64_t odometer = 10000) {
        records::CreateVehicleInput input;
        input.make = make;
        input.odometer_km = odometer;
        // The template stays off so that the vehicle holds only the tasks passed in; the exact row
        // lists expected below depend on that. No nickname is given, and the tests find the make
        // in its place.
        input.use_default_template = false;
        input.custom_tasks = std::move(tasks);
        const auto id = db::vehicle::insert_vehicle(c(), input).value().id;
        // The creation time is rewritten after the insert, which gives each vehicle a chosen place
        // in the newest-first order instead of the moment the test ran.
        c().execute("UPDATE vehicles SET created_at = ?1 WHERE id = ?2", created, id).value();
        return id;
    }
    // Looks the id up by vehicle and key together, since several vehicles can hold the same
    // schedule key.
    std::int64_t task_id(std::int64_t vehicle_id, const std::string& key) {
        return c()
            .query_value<std::int64_t>("SELECT id FROM maintenance_tasks WHERE vehicle_id = ?1 AND task_type_key = ?2",
                                       vehicle_id, key)
            .value();
    }
    // Sets the point from which the next service is counted: with a 1000 km interval, 9000 here
    // makes the task due at 10000. An UPDATE that matches no row still succeeds, so a key the
    // vehicle does not hold would leave its task unanchored without any failure here.
    void anchor(std::int64_t vehicle_id, const std::string& key, const std::string& date, std::int64_t km) {
        c().execute("UPDATE maintenance_tasks SET last_service_date = ?1, last_service_odometer_km = ?2 "
                    "WHERE vehicle_id = ?3 AND task_type_key = ?4",
                    date, km, vehicle_id, key)
            .value();
    }
    // Flattens each row to "nickname:key:status", so that one comparison checks the order as well
    // as the content. Without a vehicle id the rows of every vehicle are asked for.
    std::vector<std::string> statuses(std::optional<std::int64_t> vehicle_id, std::optional<std::string> filter) {
        std::vector<std::string> out;
        const auto rows = va::query_maintenance_status(c(), vehicle_id, filter, kToday).value();
        for (const auto& r : rows)
            out.push_back(r.vehicle_nickname + ":" + r.task_type_key + ":" + r.status);
        return out;
    }
};

}  // namespace

TEST_F(VehicleAlerts, EqualUrgencyPutsTheNewerVehicleFirst) {
    // Both tasks come due at 9000 + 1000 = 10000 km, which is the odometer reading, so urgency
    // cannot separate them. The older vehicle is inserted first, so plain insertion order would
    // fail the test.
    const auto older = vehicle("Old", "2024-01-01 00:00:00", {{"coolant", 1000, 0}});
    const auto newer = vehicle("New", "2024-06-01 00:00:00", {{"coolant", 1000, 0}});
    anchor(older, "coolant", "2025-01-01", 9000);
    anchor(newer, "coolant", "2025-01-01", 9000);
    const auto s = va::get_maintenance_alert_summary(c(), kToday).value();
    ASSERT_EQ(s.vehicles.size(), 2u);
    EXPECT_EQ(s.vehicles[0].nickname, "New");
    EXPECT_EQ(s.vehicles[1].nickname, "Old");
    EXPECT_EQ(s.vehicles[0].most_urgent_task.km_remaining, 0);
    // The interval of 0 months means no time limit, so there is no day count, even though a last
    // service date is set.
    EXPECT_FALSE(s.vehicles[0].most_urgent_task.days_remaining);
    // Exactly 0 km remaining is still "due", not yet "overdue".
    EXPECT_EQ(s.worst_status, "due");
}

TEST_F(VehicleAlerts, StatusQueryFiltersOnlyOnTheExactWords) {
    // Spark plugs get no anchor below, so that task has no last service and stays "ok".
    const auto car = vehicle("Car", "2024-01-01 00:00:00",
                             {{"coolant", 1000, 0}, {"brake_fluid", 1000, 0}, {"spark_plugs", 1000, 0}});
    anchor(car, "coolant", "2025-01-01", 9000);      // due
    // The next service falls at 9500 + 1000 = 10500 km, which leaves 500 km at the current 10000.
    anchor(car, "brake_fluid", "2025-01-01", 9500);  // upcoming
    // A custom task is listed under its generated key, never its name.
    records::AddMaintenanceTaskInput custom;
    custom.vehicle_id = car;
    custom.custom_task_name = "Wipers";
    custom.interval_months = 24;
    // The generated key depends on the clock, so it is read back from the result rather than
    // written out in the expectations.
    const auto wipers = db::vehicle::add_maintenance_task(c(), custom).value().task_type_key;

    // Rows come in key order within the vehicle: the due coolant task stays behind the upcoming
    // brake fluid, so urgency does not sort this view.
    const std::vector<std::string> all = {"Car:brake_fluid:upcoming", "Car:coolant:due", "Car:" + wipers + ":ok",
                                          "Car:spark_plugs:ok"};
    EXPECT_EQ(statuses(std::nullopt, std::nullopt), all);
    EXPECT_EQ(statuses(car, "due"), (std::vector<std::string>{"Car:coolant:due"}));
    EXPECT_EQ(statuses(car, "upcoming"), (std::vector<std::string>{"Car:brake_fluid:upcoming"}));
    EXPECT_TRUE(statuses(car, "overdue").empty());
    // A filter that is not one of the recognised words is neither an error nor an empty match; it
    // is ignored and the full list comes back. That holds for another letter case, for the empty
    // string, and even for "ok", although rows carry that status.
    EXPECT_EQ(statuses(car, "Due"), all);
    EXPECT_EQ(statuses(car, "ok"), all);
    EXPECT_EQ(statuses(car, ""), all);
    // An unknown vehicle gives an empty list, not an error.
    EXPECT_TRUE(statuses(999, std::nullopt).empty());

    const auto row = va::query_maintenance_status(c(), car, "due", kToday).value().at(0);
    EXPECT_EQ(row.vehicle_odometer_km, 10000);
    // 9000 km at the last service plus the 1000 km interval.
    EXPECT_EQ(row.next_due_odometer_km, 10000);
    EXPECT_EQ(row.km_remaining, 0);
    EXPECT_FALSE(row.next_due_date);
}

TEST_F(VehicleAlerts, HistoryQueryLimitsAndKeys) {
    const auto car = vehicle("Car", "2024-01-01 00:00:00", {{"engine_oil_filter", 8000, 6}}, 0);
    const auto oil = task_id(car, "engine_oil_filter");
    for (int i = 0; i < 60; ++i) {
        // Days run from 1 to 28 and then start over, so 60 logs share 28 dates. The zero is added
        // up to day 9: i = 8 gives "09", i = 9 gives "10".
        const std::string date = "2020-01-" + std::string(i % 28 < 9 ? "0" : "") + std::to_string(i % 28 + 1);
        ASSERT_TRUE(db::service_log::log_maintenance_service(c(), {oil, date, i, "n"}, kToday));
    }
    // Dated after all the oil services and logged without notes, so it can be told apart as the
    // newest entry. It brings the vehicle to 61 logs, more than the largest limit.
    ASSERT_TRUE(db::service_log::log_custom_service(c(), {car, "Wash", "2025-03-01", 5, std::nullopt}, kToday));

    const auto size = [&](std::optional<std::string> key, std::optional<std::int64_t> limit) {
        return va::query_maintenance_history(c(), car, key, limit).value().size();
    };
    // With 61 logs on record these sizes come from the limit and not from a lack of rows: 20 when
    // none is given, and anything else brought into the range 1 to 50, so 0 and -5 both give 1 and
    // 500 gives 50.
    EXPECT_EQ(size(std::nullopt, std::nullopt), 20u);
    EXPECT_EQ(size(std::nullopt, 0), 1u);
    EXPECT_EQ(size(std::nullopt, -5), 1u);
    EXPECT_EQ(size(std::nullopt, 500), 50u);
    EXPECT_EQ(size("engine_oil_filter", 50), 50u);
    // The key filter compares exactly and, unlike the status filter, an unmatched or empty key
    // selects nothing instead of being ignored.
    EXPECT_EQ(size("Engine_oil_filter", 50), 0u);
    EXPECT_EQ(size("", std::nullopt), 0u);

    const auto newest = va::query_maintenance_history(c(), car, std::nullopt, 1).value().at(0);
    // A custom service is labelled with its own name, while a scheduled one, checked further down,
    // is labelled with its task key.
    EXPECT_EQ(newest.label, "Wash");
    EXPECT_EQ(newest.service_date, "2025-03-01");
    EXPECT_FALSE(newest.notes);
    // The limit counts matching logs only: the custom service is skipped, not counted.
    const auto oils = va::query_maintenance_history(c(), car, "engine_oil_filter", 2).value();
    ASSERT_EQ(oils.size(), 2u);
    EXPECT_EQ(oils[0].label, "engine_oil_filter");
    EXPECT_TRUE(va::query_maintenance_history(c(), 999, std::nullopt, std::nullopt).value().empty());
}
