// The vehicle commands through the dispatcher: creation with its tasks in one transaction (a
// refused task leaves no vehicle), the audit rows of creating, editing and deleting, the rating
// of tasks against the odometer and today's date, and adding schedule and custom tasks.
#include <gtest/gtest.h>

#include <vector>

#include "support/dataset.hpp"

using namespace tavio;
using nlohmann::json;

namespace {

// Takes the field first and then the message, and puts both in unescaped. The keys stand in the
// order in which the commands answer, because the comparison is on the text.
std::string validation(const std::string& field, const std::string& message) {
    return R"({"field":")" + field + R"(","message":")" + message + R"(","type":"validation"})";
}
// An unknown id is answered with the type "database" and names no field, unlike a refused value,
// which has the type "validation".
const std::string kVehicleNotFound = R"({"message":"Vehicle not found","type":"database"})";
const std::string kTaskNotFound = R"({"message":"Maintenance task not found","type":"database"})";

// Works on a dataset whose today is 15 March 2025. The days remaining, the statuses that follow
// from them and the refusal of future dates all depend on that day, so the expected figures below
// hold only with it.
class VehicleCommands : public test::Dataset {
protected:
    void SetUp() override {
        Dataset::SetUp();
        pin_utc(std::chrono::sys_days{std::chrono::year{2025} / 3 / 15});
    }
    // Creates a vehicle and returns its id. The default arguments do not mention tasks, so such a
    // vehicle gets the whole default schedule; tests that count tasks turn use_default_template
    // off.
    std::int64_t vehicle(json args = {{"odometer_km", 0}}) {
        return json::parse(ok("create_vehicle", std::move(args)))["id"].get<std::int64_t>();
    }
    // The vehicle's task of `key` as get_vehicle rates it.
    nlohmann::ordered_json task(std::int64_t vehicle_id, const std::string& key) {
        // The vehicle is read again on each call, so the rating reflects what was changed just
        // before, even by direct SQL. An unknown key marks the test as failed and returns an empty
        // value, and the test goes on.
        const auto v = ok_json("get_vehicle", {{"id", vehicle_id}});
        for (const auto& t : v["tasks"])
            if (t["task_type_key"] == key) return t;
        ADD_FAILURE() << "no task " << key;
        return {};
    }
    // The text of the vehicle part alone, in the field order of the answer, which is the form in
    // which the audit rows keep a vehicle. For an edit it has to be taken beforehand.
    std::string vehicle_text(std::int64_t id) {
        return ok_json("get_vehicle", {{"id", id}})["vehicle"].dump();
    }
};

}  // namespace

TEST_F(VehicleCommands, CreateWithDefaultsGivesTwelveTasksAndIsAudited) {
    const std::string created = ok("create_vehicle", {{"odometer_km", 0}});
    const auto v = nlohmann::ordered_json::parse(created);
    std::vector<std::string> keys;
    // The ordered JSON type keeps the fields as they were sent. The plain one would sort them, and
    // the check of their order would mean nothing.
    for (const auto& [k, _] : v.items()) keys.push_back(k);
    EXPECT_EQ(keys, (std::vector<std::string>{"id", "nickname", "make", "model", "year", "odometer_km", "created_at",
                                              "updated_at"}));
    // Without a make, model or year to build a name from, the nickname falls back to this word.
    EXPECT_EQ(v["nickname"], "Vehicle");
    EXPECT_TRUE(v["make"].is_null() && v["model"].is_null() && v["year"].is_null());
    // An audit row reads as entity, id, action, before and after. A creation has nothing before
    // it, and its after part is the command's answer, character for character.
    EXPECT_EQ(audit_rows(), (std::vector<std::string>{"vehicle|1|create|NULL|" + created}));
    EXPECT_TRUE(snapshots().empty());

    const auto full = ok_json("get_vehicle", {{"id", 1}});
    ASSERT_EQ(full["tasks"].size(), 12u);
    // The answer's first and last tasks fit an alphabetical order by key, while the ids follow the
    // schedule. The first task of the answer is therefore not the first one inserted.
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
    // An interval of 0 switches that measure off. Here 0 months is accepted because the distance
    // of 5000 km is there to rate the task by.
    const auto id = vehicle({{"odometer_km", 12},
                             {"make", " Honda "},
                             {"model", "Civic"},
                             {"year", 2019},
                             {"use_default_template", false},
                             {"custom_tasks", {{{"task_type_key", "coolant"}, {"interval_km", 5000}, {"interval_months", 0}}}}});
    const auto v = ok_json("get_vehicle", {{"id", id}});
    // The blanks around the make are dropped for the nickname only; the make itself is stored as
    // it came.
    EXPECT_EQ(v["vehicle"]["nickname"], "2019 Honda Civic");
    EXPECT_EQ(v["vehicle"]["make"], " Honda ");
    ASSERT_EQ(v["tasks"].size(), 1u);
    EXPECT_EQ(v["tasks"][0]["interval_km"], 5000);
    EXPECT_EQ(v["tasks"][0]["interval_months"], 0);
    EXPECT_EQ(v["tasks"][0]["default_interval_km"], 80000);  // the schedule's, shown as the hint

    // With the flag off and no list, the vehicle simply has an empty schedule. That is not an
    // error.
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
    // A list of tasks, never one task: a braced single json would be copied, not listed, by clang.
    const auto custom = [](std::vector<json> tasks) {
        // The flag has to be off, because with the default schedule in force the list would be
        // ignored and none of its faults would be noticed.
        return json{{"odometer_km", 0}, {"use_default_template", false}, {"custom_tasks", std::move(tasks)}};
    };
    // The keys are matched with their case, so "Coolant" is unknown although "coolant" exists. In
    // the duplicate and unknown-type cases the first task is a good one, so the refusal comes when
    // part of the work is already done.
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
    // The counts are taken after all the refusals together. One vehicle or task left behind by any
    // of them, or one audit row, would show here.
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
    // The explicit nulls clear these three fields. The odometer is not sent and keeps its 100.
    const std::string edited = ok("update_vehicle", {{"id", id}, {"make", nullptr}, {"model", nullptr}, {"year", nullptr}});
    const auto e = json::parse(edited);
    EXPECT_EQ(e["nickname"], "Vehicle");
    EXPECT_TRUE(e["make"].is_null() && e["year"].is_null());
    EXPECT_EQ(e["odometer_km"], 100);
    // The before part must equal what get_vehicle showed ahead of the edit and the after part the
    // edit's own answer, so both commands have to write a vehicle in the same form.
    EXPECT_EQ(audit_rows().back(), "vehicle|" + std::to_string(id) + "|update|" + before + "|" + edited);

    EXPECT_EQ(err("update_vehicle", {{"id", 999}, {"make", "X"}}), kVehicleNotFound);
    EXPECT_EQ(err("update_vehicle", {{"id", id}, {"year", 1800}}), validation("year", "Year must be between 1900 and 2100"));
    EXPECT_EQ(err("delete_vehicle", {{"id", 999}}), kVehicleNotFound);
    // The three rows are two creations and one edit; the refused calls in between added none.
    EXPECT_EQ(audit_rows().size(), 3u);

    // Both vehicles have a coolant task from the default schedule, so this adds one log to each.
    // The delete below must remove one and leave the other.
    exec("INSERT INTO maintenance_service_logs (vehicle_id, task_id, service_date, odometer_km) "
         "SELECT vehicle_id, id, '2025-01-01', 50 FROM maintenance_tasks WHERE task_type_key = 'coolant'");
    EXPECT_EQ(ok("delete_vehicle", {{"id", id}}), "null");
    // The row keeps the last state of the vehicle as its before part, which is the answer of the
    // edit and not the state at creation.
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
    // With no service on record the due reading is the current odometer plus the interval, 42000 +
    // 8000, so it moves along with the odometer.
    EXPECT_EQ(oil["next_due_odometer_km"], 50000);

    // The task now has a fixed starting point: the oil change is due at 10000 + 8000 = 18000 km,
    // or six months after 10 January. No vehicle id is needed, as this test has only one vehicle.
    exec("UPDATE maintenance_tasks SET last_service_odometer_km = 10000, last_service_date = '2025-01-10' "
         "WHERE task_type_key = 'engine_oil_filter'");
    // With 500 km or less left a task is upcoming, at exactly 0 it is due, and below 0 it is
    // overdue. The date is still 117 days off in all four cases, so the distance alone decides the
    // status.
    const struct {
        std::int64_t odometer;
        std::int64_t km_remaining;
        const char* status;
    } distance[] = {{17499, 501, "ok"}, {17500, 500, "upcoming"}, {18000, 0, "due"}, {18001, -1, "overdue"}};
    for (const auto& d : distance) {
        // A correction may also lower the reading: the vehicle stood at 42000 and goes down to
        // 17499. The answer holds the freshly rated tasks, so no second read is needed.
        const auto v = ok_json("update_vehicle_odometer", {{"vehicle_id", id}, {"odometer_km", d.odometer}});
        for (const auto& t : v["tasks"]) {
            if (t["task_type_key"] != "engine_oil_filter") continue;
            EXPECT_EQ(t["km_remaining"], d.km_remaining) << d.odometer;
            EXPECT_EQ(t["status"], d.status) << d.odometer;
            EXPECT_EQ(t["next_due_date"], "2025-07-10");
            // From 15 March to 10 July: 16 days left in March, then 30, 31 and 30 for the full
            // months and 10 in July make 117.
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
    // With 14 days or less left the task is upcoming, with 15 it is still ok. Adding 48 months to
    // 2020-02-29 lands on another leap day, 380 days before today, while 2021-02-28 stays on the
    // 28th.
    for (const auto& d : time) {
        exec(std::string("UPDATE maintenance_tasks SET last_service_date = '") + d.anchor +
             "' WHERE task_type_key = 'battery_replacement'");
        const auto t = task(id, "battery_replacement");
        EXPECT_EQ(t["next_due_date"], d.due) << d.anchor;
        EXPECT_EQ(t["days_remaining"], d.days) << d.anchor;
        EXPECT_EQ(t["status"], d.status) << d.anchor;
        // The battery has no distance interval, so the distance figures are null and not 0, which
        // would read as due now.
        EXPECT_TRUE(t["km_remaining"].is_null() && t["next_due_odometer_km"].is_null());
    }

    std::vector<std::string> keys;
    const auto coolant = task(id, "coolant");
    for (const auto& [k, _] : coolant.items()) keys.push_back(k);
    // The two schedule defaults come last, behind the rating. A task from the schedule has no
    // custom_task_name field among its keys.
    EXPECT_EQ(keys, (std::vector<std::string>{"id", "vehicle_id", "task_type_key", "interval_km", "interval_months",
                                              "last_service_date", "last_service_odometer_km", "created_at",
                                              "updated_at", "status", "km_remaining", "days_remaining",
                                              "next_due_date", "next_due_odometer_km", "default_interval_km",
                                              "default_interval_months"}));
    // The wording differs from the refusal of a negative reading at creation, so the two commands
    // do not share one text.
    EXPECT_EQ(err("update_vehicle_odometer", {{"vehicle_id", id}, {"odometer_km", -1}}),
              validation("odometer_km", "Odometer must be a non-negative integer"));
    EXPECT_EQ(err("update_vehicle_odometer", {{"vehicle_id", 999}, {"odometer_km", 1}}), kVehicleNotFound);
}

TEST_F(VehicleCommands, AddingScheduleAndCustomTasks) {
    const auto id = vehicle({{"odometer_km", 0}, {"use_default_template", false}});
    // The blanks around the key are dropped before it is looked up. No intervals are sent, so they
    // come from the schedule: 40000 km and 24 months.
    const auto fluid = ok_json("add_maintenance_task", {{"input", {{"vehicle_id", id}, {"task_type_key", " brake_fluid "}}}});
    EXPECT_EQ(fluid["task_type_key"], "brake_fluid");
    EXPECT_EQ(fluid["interval_km"], 40000);
    EXPECT_EQ(fluid["interval_months"], 24);
    EXPECT_EQ(fluid["status"], "ok");
    // For a task from the schedule the field is absent, not null, so a client can tell the two
    // kinds apart by its presence.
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
    // The key of a custom task is made by the command, and its prefix keeps it apart from the
    // schedule's keys. That is also why a caller may not send a key with this prefix, as a case
    // below shows.
    EXPECT_TRUE(wipers["task_type_key"].get<std::string>().starts_with("custom_"));
    EXPECT_NE(wipers["task_type_key"], tyres["task_type_key"]);
    // A custom task has no entry in the schedule to take a hint from, so its own intervals stand
    // in as the defaults.
    EXPECT_EQ(tyres["default_interval_km"], 3000);
    EXPECT_EQ(tyres["default_interval_months"], 2);

    // Adds the vehicle id and wraps the fields as the command expects them. The fields are taken
    // by value, so the caller's object is left alone.
    const auto input = [&](json fields) {
        fields["vehicle_id"] = id;
        return json{{"input", std::move(fields)}};
    };
    // The order of the checks shows in cases with two faults: the unknown vehicle 999 wins over
    // the unknown key "Nope". Keys are compared with their case but custom names without it, so
    // "wiper BLADES" collides with "Wiper blades". A key of blanks counts as none, and a custom
    // task without intervals is treated as if both were 0.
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
    // The three accepted tasks are the brake fluid, the wipers and the tyres. The refusals added
    // nothing.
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
    // The new interval is counted from the old service: 15000 + 5000 - 20000 = 0, so the task is
    // due at once, where the former 8000 km would have left 3000.
    const auto t = ok_json("update_maintenance_task", {{"task_id", oil}, {"interval_km", 5000}, {"interval_months", 0}});
    EXPECT_EQ(t["last_service_odometer_km"], 15000);
    EXPECT_EQ(t["last_service_date"], "2025-01-01");
    EXPECT_EQ(t["km_remaining"], 0);
    EXPECT_EQ(t["status"], "due");
    // With the months at 0 there is no due date, although the date of the last service is still
    // stored.
    EXPECT_TRUE(t["next_due_date"].is_null());
    // The hint stays at the schedule's figure and does not follow the edited interval.
    EXPECT_EQ(t["default_interval_km"], 8000);

    EXPECT_EQ(err("update_maintenance_task", {{"task_id", 999999}, {"interval_km", 1}, {"interval_months", 1}}),
              kTaskNotFound);
    // The intervals are checked before the task is looked up, so an unknown id with bad intervals
    // gets the message about the intervals.
    EXPECT_EQ(err("update_maintenance_task", {{"task_id", 999999}, {"interval_km", 0}, {"interval_months", 0}}),
              validation("interval_km", "At least one interval must be greater than zero"));
    EXPECT_EQ(err("update_maintenance_task", {{"task_id", oil}, {"interval_km", 1}, {"interval_months", -1}}),
              validation("interval_months", "Interval months must be zero or greater"));
}

TEST_F(VehicleCommands, BaselinesAnswerWithoutADatasetAndWritesNeedOne) {
    close_dataset();
    // The baselines are fixed figures that do not come from the dataset, so the form for a new
    // vehicle can show them before one is open.
    const auto b = ok_json("get_maintenance_task_baselines");
    ASSERT_EQ(b.size(), 12u);
    EXPECT_EQ(b.front().dump(), R"({"task_type_key":"engine_oil_filter","interval_km":8000,"interval_months":6})");
    // The last baseline is rated by time alone, so its distance is 0. The list follows the
    // schedule and not the alphabet.
    EXPECT_EQ(b.back()["interval_km"], 0);
    // Several of these calls also carry bad arguments, such as an odometer of -1 or two intervals
    // of 0. The answer is still about the dataset, so these commands look at the dataset before
    // they look at the values.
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

// ------------------------------------------------------------ service logs

namespace {

const std::string kLogNotFound = R"({"message":"Service log not found","type":"database"})";

// Adds the service logs to the vehicle fixture. car() comes first in a test, because log() and
// anchors() work on the oil change that it remembers; calling it a second time would turn both to
// the newer vehicle.
class ServiceLogCommands : public VehicleCommands {
protected:
    // A vehicle at `odometer` km with only the oil change (8,000 km, 6 months) on its schedule.
    std::int64_t car(std::int64_t odometer) {
        // The schedule is cut down to one task so that the row counts and the anchors have a
        // single possible source.
        const auto id = vehicle({{"odometer_km", odometer},
                                 {"use_default_template", false},
                                 {"custom_tasks", {{{"task_type_key", "engine_oil_filter"},
                                                    {"interval_km", 8000},
                                                    {"interval_months", 6}}}}});
        oil_ = task(id, "engine_oil_filter")["id"].get<std::int64_t>();
        car_ = id;
        return id;
    }
    // Logs a service for the remembered oil change. The notes are sent as null when none are
    // given, and the key itself is part of the request in either case.
    nlohmann::ordered_json log(const std::string& date, std::int64_t odometer, json notes = nullptr) {
        return ok_json("log_maintenance_service",
                       {{"input", {{"task_id", oil_}, {"service_date", date}, {"odometer_km", odometer}, {"notes", notes}}}});
    }
    // Logs a service that belongs to a vehicle but to no task, so it takes the vehicle's id and a
    // name in place of a task id. It sends no notes key at all.
    nlohmann::ordered_json custom(std::int64_t vehicle_id, const std::string& name, const std::string& date,
                                  std::int64_t odometer) {
        return ok_json("log_custom_service", {{"input",
                                               {{"vehicle_id", vehicle_id},
                                                {"custom_service_name", name},
                                                {"service_date", date},
                                                {"odometer_km", odometer}}}});
    }
    // The name and the notes are sent on each call, as null unless given. An edit that only moves
    // the date therefore also clears the notes, and a custom service must be given its name again.
    nlohmann::ordered_json edit(std::int64_t log_id, const std::string& date, std::int64_t odometer,
                                json name = nullptr, json notes = nullptr) {
        return ok_json("update_service_log", {{"input",
                                               {{"log_id", log_id},
                                                {"service_date", date},
                                                {"odometer_km", odometer},
                                                {"notes", notes},
                                                {"custom_service_name", name}}}});
    }
    std::int64_t odometer(std::int64_t vehicle_id) {
        return ok_json("get_vehicle", {{"id", vehicle_id}})["vehicle"]["odometer_km"].get<std::int64_t>();
    }
    // Returns the field names in the order of the answer. The parameter is the ordered JSON type,
    // because the plain one would hand them over sorted.
    static std::vector<std::string> keys(const nlohmann::ordered_json& j) {
        std::vector<std::string> out;
        for (const auto& [k, _] : j.items()) out.push_back(k);
        return out;
    }
    // The anchors of the oil change as "date@reading" ("null@null" without any).
    std::string anchors() {
        // The values are dumped as JSON, so a date keeps its quotes: an oil change on record reads
        // as "2025-01-10"@15000, with the quotes around the date only.
        const auto t = task(car_, "engine_oil_filter");
        return t["last_service_date"].dump() + "@" + t["last_service_odometer_km"].dump();
    }
    // The audit row of a raised odometer. The before part holds the reading alone, while the after
    // part, given by the caller, also names what raised it, so it differs between a task service,
    // a custom service and an edit.
    std::string raise_row(std::int64_t vehicle_id, std::int64_t before, const std::string& change) {
        return "vehicle|" + std::to_string(vehicle_id) + "|update|{\"odometer_km\":" + std::to_string(before) + "}|" +
               change;
    }

    std::int64_t car_ = 0;
    std::int64_t oil_ = 0;
};

}  // namespace

TEST_F(ServiceLogCommands, ALoggedServiceSetsTheAnchorsAndRaisesTheOdometer) {
    const auto id = car(20000);
    // A reading equal to the odometer raises nothing; blanks around the date and blank notes go.
    const auto first = log(" 2025-03-01 ", 20000, "   ");
    // When the odometer is not raised, the old and the new reading are left out of the answer
    // instead of being sent as equal values.
    EXPECT_EQ(keys(first), (std::vector<std::string>{"log", "task", "odometer_updated"}));
    EXPECT_EQ(keys(first["log"]), (std::vector<std::string>{"id", "vehicle_id", "task_id", "service_date",
                                                             "odometer_km", "notes", "created_at"}));
    EXPECT_EQ(first["log"]["task_id"], oil_);
    EXPECT_EQ(first["log"]["service_date"], "2025-03-01");
    EXPECT_TRUE(first["log"]["notes"].is_null());
    EXPECT_EQ(first["odometer_updated"], false);
    EXPECT_EQ(first["task"]["last_service_date"], "2025-03-01");
    EXPECT_EQ(first["task"]["km_remaining"], 8000);
    EXPECT_EQ(first["task"]["next_due_date"], "2025-09-01");
    // The one row is the creation of the vehicle.
    EXPECT_EQ(audit_rows().size(), 1u) << "a service that raises nothing writes no audit row";

    // One km above the odometer raises it, and the task is rated against the new reading.
    const auto second = log("2025-03-15", 20001, " Synthetic oil ");
    EXPECT_EQ(keys(second), (std::vector<std::string>{"log", "task", "odometer_updated", "previous_odometer_km",
                                                      "new_odometer_km"}));
    EXPECT_EQ(second["previous_odometer_km"], 20000);
    EXPECT_EQ(second["new_odometer_km"], 20001);
    EXPECT_EQ(second["log"]["notes"], "Synthetic oil");
    // The service and the odometer both stand at 20001, which leaves the full 8000. Rating against
    // the old reading would give 20001 + 8000 - 20000 = 8001.
    EXPECT_EQ(second["task"]["km_remaining"], 8000);
    EXPECT_EQ(odometer(id), 20001);
    EXPECT_EQ(audit_rows().back(),
              raise_row(id, 20000,
                        R"({"after":20001,"before":20000,"field":"odometer_km","source":"service_log","task_id":)" +
                            std::to_string(oil_) + "}"));

    // A back-dated service takes the anchors back with it; a lower reading leaves the odometer.
    const auto old = log("1990-06-01", 5000);
    EXPECT_EQ(old["task"]["last_service_date"], "1990-06-01");
    EXPECT_EQ(old["task"]["last_service_odometer_km"], 5000);
    // This comes to -7001: the task was due at 13000 km and the vehicle stands at 20001.
    EXPECT_EQ(old["task"]["km_remaining"], 5000 + 8000 - 20001);
    EXPECT_EQ(old["task"]["status"], "overdue");
    EXPECT_EQ(odometer(id), 20001);
    EXPECT_EQ(rows("maintenance_service_logs"), 3);
    // Of the three services only the second raised the odometer, so its row and that of the
    // creation are the only ones.
    EXPECT_EQ(audit_rows().size(), 2u);
}

TEST_F(ServiceLogCommands, ACustomServiceTouchesNoTask) {
    const auto id = car(1000);
    const auto out = custom(id, "  AC recharge ", "2025-02-01", 1500);
    // There is no "task" field, since a custom service has no task to rate again. The raise of the
    // odometer is reported as for any other service.
    EXPECT_EQ(keys(out), (std::vector<std::string>{"log", "odometer_updated", "previous_odometer_km", "new_odometer_km"}));
    EXPECT_EQ(keys(out["log"]), (std::vector<std::string>{"id", "vehicle_id", "task_id", "custom_service_name",
                                                          "service_date", "odometer_km", "notes", "created_at"}));
    EXPECT_TRUE(out["log"]["task_id"].is_null());
    EXPECT_EQ(out["log"]["custom_service_name"], "AC recharge");
    EXPECT_EQ(anchors(), "null@null");
    // The audit row names the service by its text, because there is no task id to refer to, and
    // has a source of its own.
    EXPECT_EQ(audit_rows().back(),
              raise_row(id, 1000,
                        R"({"after":1500,"before":1000,"custom_service_name":"AC recharge","field":"odometer_km",)"
                        R"("source":"custom_service_log"})"));
    // The reading of 10 is accepted although the vehicle stands at 1500. A log may lie below the
    // odometer; it just does not change it.
    const auto lower = custom(id, "Alignment", "2025-02-02", 10);
    EXPECT_EQ(keys(lower), (std::vector<std::string>{"log", "odometer_updated"}));
    EXPECT_EQ(odometer(id), 1500);
}

TEST_F(ServiceLogCommands, RefusedServicesWriteNothing) {
    const auto id = car(100);
    const auto task_input = [&](const std::string& date, std::int64_t km, std::int64_t task_id) {
        return json{{"input", {{"task_id", task_id}, {"service_date", date}, {"odometer_km", km}}}};
    };
    const auto custom_input = [&](const std::string& name, const std::string& date, std::int64_t km, std::int64_t v) {
        return json{
            {"input", {{"vehicle_id", v}, {"custom_service_name", name}, {"service_date", date}, {"odometer_km", km}}}};
    };
    const std::string required = validation("service_date", "Service date is required");
    const std::string format = validation("service_date", "Invalid service date format");
    const std::string future = validation("service_date", "Service date cannot be in the future");
    const std::string negative = validation("odometer_km", "Odometer must be zero or greater");
    const std::string no_name = validation("custom_service_name", "Service name is required");
    // For a task service the checks run in the order date, reading, task. For a custom one the
    // name comes before the reading and the vehicle is looked up last. The date must be a real
    // calendar day with padded numbers: 2023-02-29 and 2025-3-01 are both refused. The day after
    // the pinned today already counts as the future.
    const struct {
        const char* command;
        json args;
        std::string answer;
    } cases[] = {
        {"log_maintenance_service", task_input("", 1, oil_), required},
        {"log_maintenance_service", task_input(" \t ", 1, oil_), required},
        {"log_maintenance_service", task_input("2025/03/01", 1, oil_), format},
        {"log_maintenance_service", task_input("2023-02-29", 1, oil_), format},
        {"log_maintenance_service", task_input("2025-3-01", 1, oil_), format},
        {"log_maintenance_service", task_input("2025-03-01x", 1, oil_), format},
        {"log_maintenance_service", task_input("2025-03-16", 1, oil_), future},
        // A bad date comes before a negative reading, which comes before an unknown task.
        {"log_maintenance_service", task_input("2025-13-01", -1, 999), format},
        {"log_maintenance_service", task_input("2025-03-01", -1, 999), negative},
        {"log_maintenance_service", task_input("2025-03-01", 1, 999), kTaskNotFound},
        {"log_custom_service", custom_input("X", "", 1, id), required},
        {"log_custom_service", custom_input("   ", "2025-03-01", -1, 999), no_name},
        {"log_custom_service", custom_input("X", "2025-03-01", -1, 999), negative},
        {"log_custom_service", custom_input("X", "2025-03-01", 1, 999), kVehicleNotFound},
        {"log_maintenance_service",
         {{"input", {{"task_id", oil_}, {"service_date", "2025-03-01"}, {"odometer_km", 1.5}}}},
         R"("invalid args `input` for command `log_maintenance_service`: invalid type: floating point `1.5`, expected i64")"},
    };
    for (const auto& tc : cases) EXPECT_EQ(err(tc.command, tc.args), tc.answer) << tc.command << " " << tc.args.dump();
    // One check after all the cases covers them together: no log, no anchor, no raised odometer,
    // and only the audit row from creating the vehicle.
    EXPECT_EQ(rows("maintenance_service_logs"), 0);
    EXPECT_EQ(anchors(), "null@null");
    EXPECT_EQ(odometer(id), 100);
    EXPECT_EQ(audit_rows().size(), 1u);

    // Today and a date decades back are accepted; so is a reading of 0.
    log("2025-03-15", 0);
    log("1960-01-01", 0);
}

TEST_F(ServiceLogCommands, HistoryIsNewestFirstAndEditsMoveTheAnchors) {
    const auto id = car(20000);
    const auto a = log("2025-01-10", 15000)["log"]["id"].get<std::int64_t>();
    const auto b_log = log("2025-02-10", 18000, "B")["log"];
    const auto b = b_log["id"].get<std::int64_t>();
    // This has the same date and reading as the log before it, so only the id can decide their
    // order in the history.
    const auto c = custom(id, "AC recharge", "2025-02-10", 18000)["log"]["id"].get<std::int64_t>();
    // The anchor comes from the oil change alone; the custom service of the same day has no part
    // in it.
    EXPECT_EQ(anchors(), R"("2025-02-10"@18000)");

    // Same date, same creation second: the higher id first.
    const auto history = ok_json("get_service_history", {{"vehicle_id", id}});
    ASSERT_EQ(history.size(), 3u);
    EXPECT_EQ(history[0]["id"], c);
    EXPECT_EQ(history[1]["id"], b);
    EXPECT_EQ(history[2]["id"], a);
    // The two kinds of entry differ in one field: a custom service carries its name and a task
    // service the key of its task. A reader has to look for the field before using it.
    EXPECT_EQ(keys(history[0]), (std::vector<std::string>{"id", "vehicle_id", "task_id", "custom_service_name",
                                                          "service_date", "odometer_km", "notes", "created_at"}));
    EXPECT_EQ(keys(history[1]), (std::vector<std::string>{"id", "vehicle_id", "task_id", "task_type_key",
                                                          "service_date", "odometer_km", "notes", "created_at"}));
    EXPECT_EQ(history[1]["task_type_key"], "engine_oil_filter");
    EXPECT_TRUE(history[0]["task_id"].is_null() && history[0]["notes"].is_null());
    // A vehicle without services gets an empty list, while an unknown vehicle is an error.
    EXPECT_EQ(ok("get_service_history", {{"vehicle_id", vehicle({{"odometer_km", 0}})}}), "[]");
    EXPECT_EQ(err("get_service_history", {{"vehicle_id", 999}}), kVehicleNotFound);

    // Moving the newest log before the other makes the other the anchor; notes without a key clear.
    const auto audited = audit_rows().size();
    const auto moved = edit(b, "2024-12-01", 18000);
    EXPECT_EQ(keys(moved), (std::vector<std::string>{"log", "task", "odometer_updated"}));
    EXPECT_TRUE(moved["log"]["notes"].is_null());
    // The edited log moved to December, so the log of 10 January is now the newest of the task,
    // and both its date and its reading become the anchor.
    EXPECT_EQ(moved["task"]["last_service_date"], "2025-01-10");
    EXPECT_EQ(moved["task"]["last_service_odometer_km"], 15000);
    EXPECT_EQ(anchors(), R"("2025-01-10"@15000)");
    // Exactly one row is added, because the reading of 18000 is below the odometer of 20000 and
    // raises nothing.
    ASSERT_EQ(audit_rows().size(), audited + 1);
    EXPECT_EQ(audit_rows().back(),
              "maintenance_service_log|" + std::to_string(b) + "|update|" + b_log.dump() + "|" + moved["log"].dump());

    // An edit above the odometer raises it and says so in a second audit row.
    const auto raised = edit(a, " 2025-03-01 ", 25000, "   ", " oil ");
    EXPECT_EQ(raised["previous_odometer_km"], 20000);
    EXPECT_EQ(raised["new_odometer_km"], 25000);
    EXPECT_EQ(raised["log"]["service_date"], "2025-03-01");
    EXPECT_EQ(raised["log"]["notes"], "oil");
    EXPECT_FALSE(raised["log"].contains("custom_service_name"));
    EXPECT_EQ(anchors(), R"("2025-03-01"@25000)");
    // The row about the odometer is the last one, so it was written after the row about the log
    // itself. It refers to the log by log_id, where a newly logged service gives the task_id.
    EXPECT_EQ(audit_rows().back(),
              raise_row(id, 20000,
                        R"({"after":25000,"before":20000,"field":"odometer_km","log_id":)" + std::to_string(a) +
                            R"(,"source":"service_log_update"})"));
    // Lowering that reading again leaves the odometer where it is.
    EXPECT_EQ(keys(edit(a, "2025-03-01", 100)), (std::vector<std::string>{"log", "task", "odometer_updated"}));
    EXPECT_EQ(odometer(id), 25000);

    // Names: a task service cannot take one, a custom service needs one.
    const auto renamed = edit(c, "2025-02-10", 18000, " Alignment ");
    EXPECT_EQ(keys(renamed), (std::vector<std::string>{"log", "odometer_updated"}));
    EXPECT_EQ(renamed["log"]["custom_service_name"], "Alignment");
    const auto input = [](std::int64_t log_id, const std::string& date, std::int64_t km, json name) {
        return json{{"input", {{"log_id", log_id}, {"service_date", date}, {"odometer_km", km}, {"custom_service_name", name}}}};
    };
    // The date is checked first, then the reading, then the log is looked up, and the name comes
    // last. It has to: whether a name is required or forbidden depends on the kind of log found,
    // so the unknown id 999 with no name answers "not found".
    const struct {
        json args;
        std::string answer;
    } refusals[] = {
        {input(a, "2025-03-01", 1, "Oil"), validation("custom_service_name", "A scheduled service cannot be renamed")},
        {input(c, "2025-03-01", 1, nullptr), validation("custom_service_name", "Service name is required")},
        {input(c, "2025-03-01", 1, "  "), validation("custom_service_name", "Service name is required")},
        {input(999, "2025-03-01", 1, nullptr), kLogNotFound},
        {input(999, "2025-03-01", -1, nullptr), validation("odometer_km", "Odometer must be zero or greater")},
        {input(999, "2025-03-16", -1, nullptr), validation("service_date", "Service date cannot be in the future")},
    };
    // The whole list of audit rows is kept, not just its length, so a changed row would be noticed
    // as well as an added one.
    const auto before_refusals = audit_rows();
    for (const auto& tc : refusals) EXPECT_EQ(err("update_service_log", tc.args), tc.answer) << tc.args.dump();
    EXPECT_EQ(audit_rows(), before_refusals);
    EXPECT_EQ(err("delete_service_log", {{"log_id", 999}}), kLogNotFound);
    EXPECT_EQ(audit_rows(), before_refusals);
}

TEST_F(ServiceLogCommands, DeletingRecountsFromTheNewestRemainingLog) {
    const auto id = car(30000);
    const auto a = log("2025-01-10", 15000)["log"]["id"].get<std::int64_t>();
    const auto b_log = log("2025-02-10", 26000)["log"];
    const auto b = b_log["id"].get<std::int64_t>();
    // This is the newest log of the vehicle by date but belongs to no task, so it must not become
    // the anchor when the log before it is deleted.
    const auto c = custom(id, "Wash", "2025-02-11", 26000)["log"]["id"].get<std::int64_t>();

    const auto deleted = ok_json("delete_service_log", {{"log_id", b}});
    EXPECT_EQ(keys(deleted), (std::vector<std::string>{"deleted_log_id", "vehicle_id", "task"}));
    EXPECT_EQ(deleted["deleted_log_id"], b);
    // The answer brings the task as it stands after the recount, so a client can show it without
    // asking again.
    EXPECT_EQ(deleted["task"]["last_service_date"], "2025-01-10");
    EXPECT_EQ(anchors(), R"("2025-01-10"@15000)");
    EXPECT_EQ(audit_rows().back(), "maintenance_service_log|" + std::to_string(b) + "|delete|" + b_log.dump() + "|NULL");

    // The last log of the task gone, the task counts as never serviced; the odometer stays.
    const auto last = ok_json("delete_service_log", {{"log_id", a}});
    EXPECT_TRUE(last["task"]["last_service_date"].is_null());
    // With no anchor left the rating starts at the odometer again, and the full interval of 8000
    // remains.
    EXPECT_EQ(last["task"]["km_remaining"], 8000);
    EXPECT_EQ(anchors(), "null@null");
    EXPECT_EQ(odometer(id), 30000);

    // Deleting a custom service affects no task, so the answer has no "task" field at all.
    EXPECT_EQ(ok("delete_service_log", {{"log_id", c}}),
              R"({"deleted_log_id":)" + std::to_string(c) + R"(,"vehicle_id":)" + std::to_string(id) + "}");
    EXPECT_EQ(rows("maintenance_service_logs"), 0);
}

TEST_F(VehicleCommands, TheAlertSummaryNamesTheMostUrgentVehicles) {
    // With no vehicles the worst status is "ok" and the list is empty, so a client needs no
    // special case for an empty dataset.
    EXPECT_EQ(ok("get_maintenance_alert_summary"),
              R"({"total_alerts":0,"total_vehicles":0,"vehicles_with_alerts":0,"worst_status":"ok","vehicles":[]})");

    const auto t = [](const std::string& key, std::int64_t km, std::int64_t months) {
        return json{{"task_type_key", key}, {"interval_km", km}, {"interval_months", months}};
    };
    const auto make = [&](const std::string& make, const std::string& created, std::vector<json> tasks) {
        const auto id = vehicle({{"odometer_km", 10000},
                                 {"make", make},
                                 {"use_default_template", false},
                                 {"custom_tasks", std::move(tasks)}});
        // The creation time is set by hand so that the vehicles have different, known times
        // although the clock is pinned.
        exec("UPDATE vehicles SET created_at = '" + created + "' WHERE id = " + std::to_string(id));
        return id;
    };
    // Sets both anchors of one task of one vehicle. For a task without a distance interval the
    // reading plays no part, so the battery below gets 0.
    const auto anchor = [&](std::int64_t v, const std::string& key, const std::string& date, std::int64_t km) {
        exec("UPDATE maintenance_tasks SET last_service_date = '" + date + "', last_service_odometer_km = " +
             std::to_string(km) + " WHERE vehicle_id = " + std::to_string(v) + " AND task_type_key = '" + key + "'");
    };
    // Two upcoming tasks, 400 km and 12 days: the 12 days are the more urgent (figures compare as numbers).
    const auto first = make("Alpha", "2025-01-01 00:00:00",
                            {t("engine_oil_filter", 8000, 0), t("battery_replacement", 0, 48)});
    // 2400 + 8000 - 10000 leaves 400 km. The task has 0 months, so its date is not rated. The
    // battery's 48 months from 2021-03-27 end on 2025-03-27, 12 days from now, and 12 is less than
    // 400.
    anchor(first, "engine_oil_filter", "2025-01-01", 2400);
    anchor(first, "battery_replacement", "2021-03-27", 0);
    // Distance upcoming (300 km) and time overdue (-10 days): time drives.
    const auto second = make("Beta", "2025-02-01 00:00:00", {t("coolant", 1000, 1)});
    // 9300 + 1000 - 10000 leaves 300 km, but the month since 5 February ended on 5 March, 10 days
    // ago. The worse of the two statuses counts, and its figure is the one reported.
    anchor(second, "coolant", "2025-02-05", 9300);
    // Both upcoming (300 km, 10 days): distance drives; cut from the two rows.
    const auto third = make("Gamma", "2025-03-01 00:00:00", {t("brake_fluid", 1000, 12)});
    // The distance leaves 300 km and the 12 months end on 2025-03-25, 10 days from now. The
    // statuses are equal, so the distance is reported, although 10 is the smaller number. That
    // preference holds within one task; between the two tasks above the smaller figure won.
    anchor(third, "brake_fluid", "2024-03-25", 9300);
    // Everything on track: counted, no row.
    make("Delta", "2025-03-02 00:00:00", {t("coolant", 80000, 48)});

    // The four alerts are two for Alpha and one each for Beta and Gamma. The totals are counted
    // before the list is cut to two rows, so they can be higher than what the rows add up to. The
    // overdue vehicle comes first.
    EXPECT_EQ(ok("get_maintenance_alert_summary"),
              R"({"total_alerts":4,"total_vehicles":4,"vehicles_with_alerts":3,"worst_status":"overdue","vehicles":[)"
              R"({"vehicle_id":)" + std::to_string(second) +
                  R"(,"nickname":"Beta","alert_count":1,"most_urgent_task":{"task_type_key":"coolant","status":"overdue","days_remaining":-10}},)"
                  R"({"vehicle_id":)" + std::to_string(first) +
                  R"(,"nickname":"Alpha","alert_count":2,"most_urgent_task":{"task_type_key":"battery_replacement","status":"upcoming","days_remaining":12}}]})");

    // With the overdue vehicle gone, the third vehicle's distance figure shows.
    ok("delete_vehicle", {{"id", second}});
    const auto s = ok_json("get_maintenance_alert_summary");
    ASSERT_EQ(s["vehicles"].size(), 2u);
    // A row carries only the figure that made the task urgent, km_remaining here and
    // days_remaining in the rows above, so a reader has to check which one is there.
    EXPECT_EQ(s["vehicles"][1]["most_urgent_task"].dump(),
              R"({"task_type_key":"brake_fluid","status":"upcoming","km_remaining":300})");
}

TEST_F(VehicleCommands, ServiceLogCommandsNeedAnOpenDataset) {
    // The dates and names are empty and the readings negative, which would be refused with an open
    // dataset. The expected answers are still about the dataset and the lock, so both are checked
    // before any of these values.
    const std::pair<const char*, json> calls[] = {
        {"log_maintenance_service", {{"input", {{"task_id", 1}, {"service_date", ""}, {"odometer_km", -1}}}}},
        {"log_custom_service",
         {{"input", {{"vehicle_id", 1}, {"custom_service_name", ""}, {"service_date", ""}, {"odometer_km", -1}}}}},
        {"get_service_history", {{"vehicle_id", 1}}},
        {"update_service_log", {{"input", {{"log_id", 1}, {"service_date", ""}, {"odometer_km", -1}}}}},
        {"delete_service_log", {{"log_id", 1}}},
        {"get_maintenance_alert_summary", json::object()},
    };
    close_dataset();
    for (const auto& [name, args] : calls) EXPECT_EQ(err(name, args), test::kNotConfigured) << name;
    // Opened again so that the lock is the only thing wrong in the second round, which sends the
    // same calls.
    open("default");
    poison();
    for (const auto& [name, args] : calls) EXPECT_EQ(err(name, args), test::kPoisoned) << name;
}
