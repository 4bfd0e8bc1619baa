// The service log store on a migrated database: the service date rule, the anchors chosen from
// the newest remaining log (ties broken by creation stamp, then id), and writes that fail half
// way leaving every row as it was.
#include <gtest/gtest.h>

#include "db/service_log.hpp"
#include "db/vehicle.hpp"
#include "support/migrated_db.hpp"

using namespace tavio;
namespace sl = tavio::db::service_log;
using std::chrono::year;

namespace {

// Passed to the store calls that check a date, so the results do not depend on the day the tests
// run.
const date::Date kToday = year{2025} / 3 / 15;

// Starts each test with one vehicle at 20000 km that has a single task. Tests add logs either
// through the store or directly with add(), then compare text snapshots of the rows.
class ServiceLogStore : public test::MigratedDb {
protected:
    void SetUp() override {
        // The base prepares the database behind c(), so it has to run before the vehicle is
        // inserted.
        MigratedDb::SetUp();
        records::CreateVehicleInput input;
        input.odometer_km = 20000;
        // Without the template the custom task is the only one, which the unfiltered id query
        // below relies on.
        input.use_default_template = false;
        input.custom_tasks = std::vector<records::CreateMaintenanceTaskInput>{{"engine_oil_filter", 8000, 6}};
        auto v = db::vehicle::insert_vehicle(c(), input);
        ASSERT_TRUE(v) << v.error().message;
        vehicle_ = v->id;
        // count() returns the single number a query yields, here an id and not a count.
        task_ = count("SELECT id FROM maintenance_tasks");
    }
    // A log row written as given, stamps included.
    std::int64_t add(const std::string& date, std::int64_t km, const std::string& created) {
        // Goes around the store, so neither the anchors nor the odometer follow. A test that needs
        // the anchors must call recompute_task_anchors itself.
        auto r = c().execute("INSERT INTO maintenance_service_logs (vehicle_id, task_id, service_date, odometer_km, "
                             "created_at) VALUES (?1, ?2, ?3, ?4, ?5)",
                             vehicle_, task_, date, km, created);
        EXPECT_TRUE(r) << r.error().message;
        return c().last_insert_rowid();
    }
    // Joins date and reading into one text such as "2025-02-01@25000". A NULL column shows as
    // "null", so a task without any service reads "null@null".
    std::string anchors() {
        return c()
            .query_value<std::string>("SELECT ifnull(last_service_date, 'null') || '@' || "
                                      "ifnull(last_service_odometer_km, 'null') FROM maintenance_tasks WHERE id = ?1",
                                      task_)
            .value();
    }
    // The inner query must name its column r. Rows are joined with semicolons, and no rows give an
    // empty text instead of NULL.
    std::string table(const std::string& sql) {
        return c().query_value<std::string>("SELECT ifnull(group_concat(r, ';'), '') FROM (" + sql + ")").value();
    }
    // A snapshot for before and after comparisons. It covers id, date, reading and notes, but not
    // the creation stamp.
    std::string logs() {
        return table("SELECT id || ',' || service_date || ',' || odometer_km || ',' || ifnull(notes, '-') AS r "
                     "FROM maintenance_service_logs ORDER BY id");
    }
    // Has no WHERE clause, so it is meant for tests with one vehicle.
    std::int64_t odometer() { return count("SELECT odometer_km FROM vehicles"); }
    // Makes the next write of `table` fail inside the store's transaction.
    void break_updates_of(const std::string& table) {
        // ABORT undoes only the failing statement and leaves the transaction open, so earlier
        // writes vanish only if the store rolls back. Inserts and deletes on the table still work.
        // The trigger name is fixed, so one must be dropped before the next is created.
        ASSERT_TRUE(c().execute_batch("CREATE TRIGGER broken BEFORE UPDATE ON " + table +
                                      " BEGIN SELECT RAISE(ABORT, 'broken'); END"));
    }

    std::int64_t vehicle_ = 0;
    std::int64_t task_ = 0;
};

}  // namespace

TEST(ServiceDateRule, TrimsParsesStrictlyAndRefusesTheFuture) {
    // The second text is the normalised date for accepted input and the error message for refused
    // input. Today itself passes and the next day is refused; the no-break space counts as blank;
    // 2024-02-30 has the right shape but is no real day.
    const std::pair<std::string, std::string> cases[] = {
        {" 2024-05-01\t", "2024-05-01"},
        {"2025-03-15", "2025-03-15"},
        {"1901-01-01", "1901-01-01"},
        {"", "Service date is required"},
        {" \u00a0 ", "Service date is required"},
        {"2024-02-30", "Invalid service date format"},
        {"2023-02-29", "Invalid service date format"},
        {"2024-5-1", "Invalid service date format"},
        {"2024/05/01", "Invalid service date format"},
        {"2024-05-01 10:00", "Invalid service date format"},
        {"+2024-05-01", "Invalid service date format"},
        {"2025-03-16", "Service date cannot be in the future"},
        {"9999-12-31", "Service date cannot be in the future"},
    };
    for (const auto& [input, expected] : cases) {
        const auto r = sl::validate_service_date(input, kToday);
        if (r) {
            EXPECT_EQ(*r, expected) << input;
        } else {
            EXPECT_EQ(r.error().message, expected) << input;
            EXPECT_EQ(r.error().field, "service_date") << input;
        }
    }
}

TEST_F(ServiceLogStore, AnchorsComeFromTheNewestLogNotTheHighestReading) {
    // The older log has the higher reading, so choosing by odometer would give 30000 where the
    // date gives 25000.
    const auto older = add("2025-01-01", 30000, "2025-01-01 10:00:00");
    const auto newer = add("2025-02-01", 25000, "2025-02-01 10:00:00");
    ASSERT_TRUE(sl::recompute_task_anchors(c(), task_));
    EXPECT_EQ(anchors(), "2025-02-01@25000");

    // Same day: the later creation stamp wins even with a lower id ...
    c().execute("UPDATE maintenance_service_logs SET service_date = '2025-02-01', created_at = '2025-02-02 00:00:00' "
                "WHERE id = ?1",
                older)
        .value();
    // Both logs now share a date, and the older row's stamp of 2 February 00:00 beats 1 February
    // 10:00, so its 30000 becomes the anchor.
    ASSERT_TRUE(sl::recompute_task_anchors(c(), task_));
    EXPECT_EQ(anchors(), "2025-02-01@30000");
    // ... and with equal stamps the higher id.
    c().execute("UPDATE maintenance_service_logs SET created_at = '2025-02-01 10:00:00'").value();
    ASSERT_TRUE(sl::recompute_task_anchors(c(), task_));
    EXPECT_EQ(anchors(), "2025-02-01@25000");

    // The history breaks ties the same way.
    const auto h = sl::get_service_history(c(), vehicle_).value();
    ASSERT_EQ(h.size(), 2u);
    EXPECT_EQ(h[0].id, newer);
    EXPECT_EQ(sl::service_entry_label(h[0]), "engine_oil_filter");

    c().execute("DELETE FROM maintenance_service_logs").value();
    // With no log left, both anchors must be reset to NULL and not keep the last values.
    ASSERT_TRUE(sl::recompute_task_anchors(c(), task_));
    EXPECT_EQ(anchors(), "null@null");
    EXPECT_TRUE(sl::recompute_task_anchors(c(), 999)) << "an unknown task changes nothing";
}

TEST(ServiceEntryLabel, NameThenKeyThenUnknown) {
    records::MaintenanceServiceLogEntry e;
    EXPECT_EQ(sl::service_entry_label(e), "unknown");
    e.task_type_key = "coolant";
    EXPECT_EQ(sl::service_entry_label(e), "coolant");
    // A custom name wins over the task key and is returned as stored, spaces included.
    e.custom_service_name = " Wash ";
    EXPECT_EQ(sl::service_entry_label(e), " Wash ");
}

TEST_F(ServiceLogStore, AWriteThatFailsHalfWayLeavesEveryRowAsItWas) {
    const auto log = add("2025-01-01", 15000, "2025-01-01 10:00:00");
    ASSERT_TRUE(sl::recompute_task_anchors(c(), task_));
    const std::string logs_before = logs();

    // The odometer raise fails after the log and the anchors were written.
    break_updates_of("vehicles");
    // 21000 is above the vehicle's 20000, so the write has to raise the odometer and so reaches
    // the trigger.
    const auto logged = sl::log_maintenance_service(c(), {task_, "2025-03-01", 21000, "n"}, kToday);
    ASSERT_FALSE(logged);
    // The trigger's own text shows that the call got as far as the odometer update and was not
    // turned away by validation.
    EXPECT_EQ(logged.error().message, "broken");
    const auto custom = sl::log_custom_service(c(), {vehicle_, "Wash", "2025-03-01", 21000, std::nullopt}, kToday);
    ASSERT_FALSE(custom);
    const auto edited = sl::update_service_log(c(), {log, "2025-03-01", 21000, "n", std::nullopt}, kToday);
    ASSERT_FALSE(edited);
    // One comparison covers all three attempts: neither insert may remain, and the edited log must
    // keep its date, reading and notes.
    EXPECT_EQ(logs(), logs_before);
    EXPECT_EQ(anchors(), "2025-01-01@15000");
    EXPECT_EQ(odometer(), 20000);
    ASSERT_TRUE(c().execute_batch("DROP TRIGGER broken"));

    // The anchor update fails after the log was deleted.
    break_updates_of("maintenance_tasks");
    ASSERT_FALSE(sl::delete_service_log(c(), log, kToday));
    // Here the new log is inserted first and the anchor update then fails, so the insert has to be
    // undone as well.
    ASSERT_FALSE(sl::log_maintenance_service(c(), {task_, "2025-03-01", 100, std::nullopt}, kToday));
    EXPECT_EQ(logs(), logs_before);
    EXPECT_EQ(anchors(), "2025-01-01@15000");
    // A failed write must also close its transaction, or the connection would carry it into the
    // next call.
    EXPECT_FALSE(c().in_transaction());
}

TEST_F(ServiceLogStore, AServiceOfAnotherVehicleStaysOutOfTheHistory) {
    records::CreateVehicleInput input;
    input.odometer_km = 0;
    const auto other = db::vehicle::insert_vehicle(c(), input).value();
    ASSERT_TRUE(sl::log_custom_service(c(), {other.id, "Wash", "2025-03-01", 1, std::nullopt}, kToday));
    // Only the task is given, so the store has to find the vehicle through it for the log to show
    // up in that vehicle's history.
    ASSERT_TRUE(sl::log_maintenance_service(c(), {task_, "2025-03-01", 1, std::nullopt}, kToday));
    const auto mine = sl::get_service_history(c(), vehicle_).value();
    ASSERT_EQ(mine.size(), 1u);
    EXPECT_EQ(mine[0].task_id, task_);
    EXPECT_EQ(sl::get_service_history(c(), other.id).value().size(), 1u);
    EXPECT_EQ(sl::get_service_log_by_id(c(), 999).error().message, "Service log not found");
}
