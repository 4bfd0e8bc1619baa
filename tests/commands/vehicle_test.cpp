// The vehicle commands through the dispatcher: creation with its tasks in one transaction (a
// refused task leaves no vehicle), the audit rows of creating, editing and deleting, the rating
// of tasks against the odometer and today's date, and adding schedule and custom tasks.
#include <gtest/gtest.h>

#include "support/dataset.hpp"

using namespace tavio;
using nlohmann::json;

namespace {

std::string validation(const std::string& field, const std::string& message) {
    return R"({"field":")" + field + R"(","message":")" + message + R"(","type":"validation"})";
}
const std::string kVehicleNotFound = R"({"message":"Vehicle not found","type":"database"})";
const std::string kTaskNotFound = R"({"message":"Maintenance task not found","type":"database"})";

class VehicleCommands : public test::Dataset {
protected:
    void SetUp() override {
        Dataset::SetUp();
        pin_utc(std::chrono::sys_days{std::chrono::year{2025} / 3 / 15});
    }
    std::int64_t vehicle(json args = {{"odometer_km", 0}}) {
        return json::parse(ok("create_vehicle", std::move(args)))["id"].get<std::int64_t>();
    }
    // The vehicle's task of `key` as get_vehicle rates it.
    nlohmann::ordered_json task(std::int64_t vehicle_id, const std::string& key) {
        const auto v = ok_json("get_vehicle", {{"id", vehicle_id}});
        for (const auto& t : v["tasks"])
            if (t["task_type_key"] == key) return t;
        ADD_FAILURE() << "no task " << key;
        return {};
    }
    std::string vehicle_text(std::int64_t id) {
        return ok_json("get_vehicle", {{"id", id}})["vehicle"].dump();
    }
};

}  // namespace

TEST_F(VehicleCommands, CreateWithDefaultsGivesTwelveTasksAndIsAudited) {
    const std::string created = ok("create_vehicle", {{"odometer_km", 0}});
    const auto v = nlohmann::ordered_json::parse(created);
    std::vector<std::string> keys;
    for (const auto& [k, _] : v.items()) keys.push_back(k);
    EXPECT_EQ(keys, (std::vector<std::string>{"id", "nickname", "make", "model", "year", "odometer_km", "created_at",
                                              "updated_at"}));
    EXPECT_EQ(v["nickname"], "Vehicle");
    EXPECT_TRUE(v["make"].is_null() && v["model"].is_null() && v["year"].is_null());
    EXPECT_EQ(audit_rows(), (std::vector<std::string>{"vehicle|1|create|NULL|" + created}));
    EXPECT_TRUE(snapshots().empty());

    const auto full = ok_json("get_vehicle", {{"id", 1}});
    ASSERT_EQ(full["tasks"].size(), 12u);
    EXPECT_EQ(full["tasks"].front()["task_type_key"], "battery_replacement");
    EXPECT_EQ(full["tasks"].back()["task_type_key"], "transmission_fluid");
    for (const auto& t : full["tasks"]) EXPECT_TRUE(t["last_service_date"].is_null()) << t.dump();
    // Inserted in schedule order.
    EXPECT_EQ(c().query_value<std::string>("SELECT group_concat(task_type_key) FROM "
                                           "(SELECT task_type_key FROM maintenance_tasks ORDER BY id)")
                  .value(),
              "engine_oil_filter,transmission_fluid,brake_fluid,coolant,power_steering_fluid,brake_pads,brake_discs,"
              "engine_air_filter,cabin_air_filter,spark_plugs,shock_absorbers,battery_replacement");
}


TEST_F(VehicleCommands, CreateChoosesItsTasksAndKeepsMakeAsSent) {
    const auto id = vehicle({{"odometer_km", 12},
                             {"make", " Honda "},
                             {"model", "Civic"},
                             {"year", 2019},
                             {"use_default_template", false},
                             {"custom_tasks", {{{"task_type_key", "coolant"}, {"interval_km", 5000}, {"interval_months", 0}}}}});
    const auto v = ok_json("get_vehicle", {{"id", id}});
    EXPECT_EQ(v["vehicle"]["nickname"], "2019 Honda Civic");
    EXPECT_EQ(v["vehicle"]["make"], " Honda ");
    ASSERT_EQ(v["tasks"].size(), 1u);
    EXPECT_EQ(v["tasks"][0]["interval_km"], 5000);
    EXPECT_EQ(v["tasks"][0]["interval_months"], 0);
    EXPECT_EQ(v["tasks"][0]["default_interval_km"], 80000);  // the schedule's, shown as the hint

    const auto bare = vehicle({{"odometer_km", 0}, {"use_default_template", false}});
    EXPECT_EQ(ok_json("get_vehicle", {{"id", bare}})["tasks"].size(), 0u);
    // A list without the flag is ignored: the default schedule applies.
    const auto ignored = vehicle({{"odometer_km", 0}, {"custom_tasks", json::array()}});
    EXPECT_EQ(ok_json("get_vehicle", {{"id", ignored}})["tasks"].size(), 12u);
}

TEST_F(VehicleCommands, ARefusedCreationLeavesNothingBehind) {
    const auto t = [](const std::string& key, std::int64_t km, std::int64_t months) {
        return json{{"task_type_key", key}, {"interval_km", km}, {"interval_months", months}};
    };
    const auto custom = [](json tasks) {
        return json{{"odometer_km", 0}, {"use_default_template", false}, {"custom_tasks", std::move(tasks)}};
    };
    const struct {
        json args;
        std::string answer;
    } cases[] = {
        {{{"odometer_km", -1}}, validation("odometer_km", "Odometer must be zero or greater")},
        {{{"odometer_km", 0}, {"year", 1899}}, validation("year", "Year must be between 1900 and 2100")},
        {{{"odometer_km", 0}, {"year", 2101}}, validation("year", "Year must be between 1900 and 2100")},
        // The task refusals come after the vehicle row and earlier tasks were inserted.
        {custom({t("engine_oil_filter", 1, 1), t("engine_oil_filter", 1, 1)}),
         validation("custom_tasks", "Duplicate task type: engine_oil_filter")},
        {custom({t("coolant", 1, 1), t("tire_rotation", 1, 1)}),
         validation("custom_tasks", "Unknown maintenance task type: tire_rotation")},
        {custom({t("Coolant", 1, 1)}), validation("custom_tasks", "Unknown maintenance task type: Coolant")},
        {custom({t("coolant", -1, 1)}), validation("custom_tasks", "Maintenance intervals must be zero or greater")},
        {custom({t("coolant", 0, 0)}), validation("custom_tasks", "At least one interval must be greater than zero")},
    };
    for (const auto& tc : cases) EXPECT_EQ(err("create_vehicle", tc.args), tc.answer) << tc.args.dump();
    EXPECT_EQ(rows("vehicles"), 0);
    EXPECT_EQ(rows("maintenance_tasks"), 0);
    EXPECT_TRUE(audit_rows().empty());

    // Years 1900 and 2100 themselves are stored.
    vehicle({{"odometer_km", 0}, {"year", 1900}});
    vehicle({{"odometer_km", 0}, {"year", 2100}});
    EXPECT_EQ(rows("vehicles"), 2);
}

TEST_F(VehicleCommands, EditAndDeleteAreAuditedAndDeleteTakesTasksAndLogs) {
    const auto id = vehicle({{"odometer_km", 100}, {"make", "Ford"}, {"year", 2020}});
    const auto other = vehicle();
    const std::string before = vehicle_text(id);
    const std::string edited = ok("update_vehicle", {{"id", id}, {"make", nullptr}, {"model", nullptr}, {"year", nullptr}});
    const auto e = json::parse(edited);
    EXPECT_EQ(e["nickname"], "Vehicle");
    EXPECT_TRUE(e["make"].is_null() && e["year"].is_null());
    EXPECT_EQ(e["odometer_km"], 100);
    EXPECT_EQ(audit_rows().back(), "vehicle|" + std::to_string(id) + "|update|" + before + "|" + edited);

    EXPECT_EQ(err("update_vehicle", {{"id", 999}, {"make", "X"}}), kVehicleNotFound);
    EXPECT_EQ(err("update_vehicle", {{"id", id}, {"year", 1800}}), validation("year", "Year must be between 1900 and 2100"));
    EXPECT_EQ(err("delete_vehicle", {{"id", 999}}), kVehicleNotFound);
    EXPECT_EQ(audit_rows().size(), 3u);

    exec("INSERT INTO maintenance_service_logs (vehicle_id, task_id, service_date, odometer_km) "
         "SELECT vehicle_id, id, '2025-01-01', 50 FROM maintenance_tasks WHERE task_type_key = 'coolant'");
    EXPECT_EQ(ok("delete_vehicle", {{"id", id}}), "null");
    EXPECT_EQ(audit_rows().back(), "vehicle|" + std::to_string(id) + "|delete|" + edited + "|NULL");
    EXPECT_EQ(rows("maintenance_tasks WHERE vehicle_id = " + std::to_string(id)), 0);
    EXPECT_EQ(rows("maintenance_service_logs WHERE vehicle_id = " + std::to_string(id)), 0);
    EXPECT_EQ(rows("maintenance_tasks WHERE vehicle_id = " + std::to_string(other)), 12);
    EXPECT_EQ(rows("maintenance_service_logs"), 1);  // the other vehicle's log
}

TEST_F(VehicleCommands, TasksAreRatedAgainstTheOdometerAndToday) {
    const auto id = vehicle({{"odometer_km", 42000}});
    // No anchor reading: the whole interval remains, however far the odometer moves.
    auto oil = task(id, "engine_oil_filter");
    EXPECT_EQ(oil["km_remaining"], 8000);
    EXPECT_EQ(oil["next_due_odometer_km"], 50000);

    exec("UPDATE maintenance_tasks SET last_service_odometer_km = 10000, last_service_date = '2025-01-10' "
         "WHERE task_type_key = 'engine_oil_filter'");
    const struct {
        std::int64_t odometer;
        std::int64_t km_remaining;
        const char* status;
    } distance[] = {{17499, 501, "ok"}, {17500, 500, "upcoming"}, {18000, 0, "due"}, {18001, -1, "overdue"}};
    for (const auto& d : distance) {
        const auto v = ok_json("update_vehicle_odometer", {{"vehicle_id", id}, {"odometer_km", d.odometer}});
        for (const auto& t : v["tasks"]) {
            if (t["task_type_key"] != "engine_oil_filter") continue;
            EXPECT_EQ(t["km_remaining"], d.km_remaining) << d.odometer;
            EXPECT_EQ(t["status"], d.status) << d.odometer;
            EXPECT_EQ(t["next_due_date"], "2025-07-10");
            EXPECT_EQ(t["days_remaining"], 117);
        }
    }
    EXPECT_TRUE(audit_rows().size() == 1) << "the odometer correction writes no audit row";

    // Time only (battery, 48 months) against 2025-03-15, with the month-end clamp.
    const struct {
        const char* anchor;
        const char* due;
        std::int64_t days;
        const char* status;
    } time[] = {{"2021-03-30", "2025-03-30", 15, "ok"},
                {"2021-03-29", "2025-03-29", 14, "upcoming"},
                {"2021-03-15", "2025-03-15", 0, "due"},
                {"2021-03-14", "2025-03-14", -1, "overdue"},
                {"2020-02-29", "2024-02-29", -380, "overdue"},
                {"2021-02-28", "2025-02-28", -15, "overdue"}};
    for (const auto& d : time) {
        exec(std::string("UPDATE maintenance_tasks SET last_service_date = '") + d.anchor +
             "' WHERE task_type_key = 'battery_replacement'");
        const auto t = task(id, "battery_replacement");
        EXPECT_EQ(t["next_due_date"], d.due) << d.anchor;
        EXPECT_EQ(t["days_remaining"], d.days) << d.anchor;
        EXPECT_EQ(t["status"], d.status) << d.anchor;
        EXPECT_TRUE(t["km_remaining"].is_null() && t["next_due_odometer_km"].is_null());
    }

    std::vector<std::string> keys;
    const auto coolant = task(id, "coolant");
    for (const auto& [k, _] : coolant.items()) keys.push_back(k);
    EXPECT_EQ(keys, (std::vector<std::string>{"id", "vehicle_id", "task_type_key", "interval_km", "interval_months",
                                              "last_service_date", "last_service_odometer_km", "created_at",
                                              "updated_at", "status", "km_remaining", "days_remaining",
                                              "next_due_date", "next_due_odometer_km", "default_interval_km",
                                              "default_interval_months"}));
    EXPECT_EQ(err("update_vehicle_odometer", {{"vehicle_id", id}, {"odometer_km", -1}}),
              validation("odometer_km", "Odometer must be a non-negative integer"));
    EXPECT_EQ(err("update_vehicle_odometer", {{"vehicle_id", 999}, {"odometer_km", 1}}), kVehicleNotFound);
}

TEST_F(VehicleCommands, AddingScheduleAndCustomTasks) {
    const auto id = vehicle({{"odometer_km", 0}, {"use_default_template", false}});
    const auto fluid = ok_json("add_maintenance_task", {{"input", {{"vehicle_id", id}, {"task_type_key", " brake_fluid "}}}});
    EXPECT_EQ(fluid["task_type_key"], "brake_fluid");
    EXPECT_EQ(fluid["interval_km"], 40000);
    EXPECT_EQ(fluid["interval_months"], 24);
    EXPECT_EQ(fluid["status"], "ok");
    EXPECT_FALSE(fluid.contains("custom_task_name"));

    // Two custom tasks in the same clock tick (the clock is pinned) get keys of their own.
    const auto wipers = ok_json("add_maintenance_task", {{"input",
                                                          {{"vehicle_id", id},
                                                           {"custom_task_name", " Wiper blades "},
                                                           {"interval_km", 0},
                                                           {"interval_months", 12}}}});
    const auto tyres = ok_json(
        "add_maintenance_task",
        {{"input", {{"vehicle_id", id}, {"custom_task_name", "Tyre swap"}, {"interval_km", 3000}, {"interval_months", 2}}}});
    EXPECT_EQ(wipers["custom_task_name"], "Wiper blades");
    EXPECT_TRUE(wipers["task_type_key"].get<std::string>().starts_with("custom_"));
    EXPECT_NE(wipers["task_type_key"], tyres["task_type_key"]);
    EXPECT_EQ(tyres["default_interval_km"], 3000);
    EXPECT_EQ(tyres["default_interval_months"], 2);

    const auto input = [&](json fields) {
        fields["vehicle_id"] = id;
        return json{{"input", std::move(fields)}};
    };
    const struct {
        json args;
        std::string answer;
    } cases[] = {
        {{{"input", {{"vehicle_id", 999}, {"task_type_key", "Nope"}}}}, kVehicleNotFound},
        {input({{"task_type_key", "coolant"}, {"custom_task_name", "X"}}),
         validation("task_type_key", "Provide either a catalog service or a custom service name")},
        {input({{"task_type_key", "   "}}),
         validation("task_type_key", "Select a service type or enter a custom service name")},
        {input({{"task_type_key", "custom_42"}}), validation("task_type_key", "Invalid maintenance task type")},
        {input({{"task_type_key", "custom"}}), validation("task_type_key", "Unknown maintenance task type: custom")},
        {input({{"task_type_key", "Brake_Fluid"}}),
         validation("task_type_key", "Unknown maintenance task type: Brake_Fluid")},
        // A duplicate key is reported before bad intervals ...
        {input({{"task_type_key", "brake_fluid"}, {"interval_km", -1}}),
         validation("task_type_key", "This service is already on the schedule")},
        {input({{"task_type_key", "coolant"}, {"interval_km", -1}}),
         validation("interval_km", "Interval km must be zero or greater")},
        {input({{"task_type_key", "coolant"}, {"interval_km", 0}, {"interval_months", 0}}),
         validation("interval_km", "At least one interval must be greater than zero")},
        // ... and bad intervals before a duplicate name.
        {input({{"custom_task_name", "wiper BLADES"}}),
         validation("interval_km", "At least one interval must be greater than zero")},
        {input({{"custom_task_name", "wiper BLADES"}, {"interval_months", 1}}),
         validation("custom_task_name", "A service with this name is already on the schedule")},
    };
    for (const auto& tc : cases) EXPECT_EQ(err("add_maintenance_task", tc.args), tc.answer) << tc.args.dump();
    EXPECT_EQ(rows("maintenance_tasks"), 3);

    // The same name on another vehicle is accepted.
    const auto other = vehicle({{"odometer_km", 0}, {"use_default_template", false}});
    ok("add_maintenance_task",
       {{"input", {{"vehicle_id", other}, {"custom_task_name", "Wiper blades"}, {"interval_months", 12}}}});
}

TEST_F(VehicleCommands, UpdatingIntervalsKeepsAnchors) {
    const auto id = vehicle({{"odometer_km", 20000}});
    exec("UPDATE maintenance_tasks SET last_service_odometer_km = 15000, last_service_date = '2025-01-01' "
         "WHERE task_type_key = 'engine_oil_filter'");
    const auto oil = task(id, "engine_oil_filter")["id"].get<std::int64_t>();
    const auto t = ok_json("update_maintenance_task", {{"task_id", oil}, {"interval_km", 5000}, {"interval_months", 0}});
    EXPECT_EQ(t["last_service_odometer_km"], 15000);
    EXPECT_EQ(t["last_service_date"], "2025-01-01");
    EXPECT_EQ(t["km_remaining"], 0);
    EXPECT_EQ(t["status"], "due");
    EXPECT_TRUE(t["next_due_date"].is_null());
    EXPECT_EQ(t["default_interval_km"], 8000);

    EXPECT_EQ(err("update_maintenance_task", {{"task_id", 999999}, {"interval_km", 1}, {"interval_months", 1}}),
              kTaskNotFound);
    EXPECT_EQ(err("update_maintenance_task", {{"task_id", 999999}, {"interval_km", 0}, {"interval_months", 0}}),
              validation("interval_km", "At least one interval must be greater than zero"));
    EXPECT_EQ(err("update_maintenance_task", {{"task_id", oil}, {"interval_km", 1}, {"interval_months", -1}}),
              validation("interval_months", "Interval months must be zero or greater"));
}

TEST_F(VehicleCommands, BaselinesAnswerWithoutADatasetAndWritesNeedOne) {
    close_dataset();
    const auto b = ok_json("get_maintenance_task_baselines");
    ASSERT_EQ(b.size(), 12u);
    EXPECT_EQ(b.front().dump(), R"({"task_type_key":"engine_oil_filter","interval_km":8000,"interval_months":6})");
    EXPECT_EQ(b.back()["interval_km"], 0);
    const std::pair<const char*, json> calls[] = {
        {"get_vehicles", json::object()},
        {"get_vehicle", {{"id", 1}}},
        {"create_vehicle", {{"odometer_km", -1}}},
        {"update_vehicle", {{"id", 1}}},
        {"delete_vehicle", {{"id", 1}}},
        {"update_vehicle_odometer", {{"vehicle_id", 1}, {"odometer_km", -1}}},
        {"add_maintenance_task", {{"input", {{"vehicle_id", 1}}}}},
        {"update_maintenance_task", {{"task_id", 1}, {"interval_km", 0}, {"interval_months", 0}}},
    };
    for (const auto& [name, args] : calls) EXPECT_EQ(err(name, args), test::kNotConfigured) << name;
    open("default");
    poison();
    for (const auto& [name, args] : calls) EXPECT_EQ(err(name, args), test::kPoisoned) << name;
}
