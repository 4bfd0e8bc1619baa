// The passive-asset commands, through the dispatcher.
#include <gtest/gtest.h>

#include <limits>

#include "support/dataset.hpp"
#include "support/log_capture.hpp"

using namespace tavio;
using nlohmann::json;

namespace {

using AssetCommands = test::Dataset;

// Compared byte for byte with what update_asset, update_asset_value and delete_asset answer for an
// unknown id, so the order of the keys counts as much as the wording.
const std::string kNotFound = R"({"message":"Asset not found","type":"database"})";

}  // namespace

// The one valid asset stored first gives the edits an id that exists, and a row and audit count
// that the refused calls must leave as they were.
TEST_F(AssetCommands, FieldChecksAnswerTheFirstFailureOnly) {
    ok("create_asset", {{"name", "Car"}, {"asset_type", "vehicle"}, {"value_cents", 1}});
    const auto audits = audit_rows().size();
    struct Case {
        std::string name;
        std::string type;
        std::string answer;
    };
    // The second case has both fields wrong and is answered for the name alone, so the name is
    // checked first. Blanks are trimmed from a name before the emptiness check, but a type is
    // taken as sent: " vehicle" is refused, and its message shows two spaces. Types are
    // case-sensitive too.
    const Case cases[] = {
        {" \t\n", "vehicle", R"({"field":"name","message":"Asset name is required","type":"validation"})"},
        {"", "car", R"({"field":"name","message":"Asset name is required","type":"validation"})"},
        {"Car", "Vehicle", R"({"field":"asset_type","message":"Invalid asset type: Vehicle","type":"validation"})"},
        {"Car", " vehicle", R"({"field":"asset_type","message":"Invalid asset type:  vehicle","type":"validation"})"},
        {"Car", "car", R"({"field":"asset_type","message":"Invalid asset type: car","type":"validation"})"},
    };
    for (const auto& tc : cases) {
        EXPECT_EQ(err("create_asset", {{"name", tc.name}, {"asset_type", tc.type}, {"value_cents", 5}}), tc.answer);
        // An edit checks its input before it looks the id up.
        EXPECT_EQ(err("update_asset", {{"id", 1}, {"name", tc.name}, {"asset_type", tc.type}}), tc.answer);
        // Id 999 names no asset: were the lookup first, kNotFound would come back here instead.
        EXPECT_EQ(err("update_asset", {{"id", 999}, {"name", tc.name}, {"asset_type", tc.type}}), tc.answer);
    }
    EXPECT_EQ(count("SELECT count(*) FROM passive_assets"), 1);
    EXPECT_EQ(audit_rows().size(), audits);
}

TEST_F(AssetCommands, CreateStoresTrimmedNameAnyValueAuditsAndSnapshots) {
    // The snapshot row carries the current date, so the clock is pinned for the literal 2025-02-28
    // to match.
    pin_utc(std::chrono::sys_days{std::chrono::year{2025} / 2 / 28});
    const std::string created =
        ok("create_asset", {{"name", "  Cottage \n"}, {"asset_type", "real_estate"}, {"value_cents", 25000000}});
    const json a = json::parse(created);
    // Both timestamps are copied out of the parsed answer, so this fixes the key order and the
    // other values without fixing the time.
    EXPECT_EQ(created, R"({"id":1,"name":"Cottage","asset_type":"real_estate","value_cents":25000000,"created_at":")" +
                           a["created_at"].get<std::string>() + R"(","updated_at":")" +
                           a["updated_at"].get<std::string>() + R"("})");
    EXPECT_EQ(a["created_at"], a["updated_at"]);

    EXPECT_EQ(json::parse(ok("create_asset", {{"name", "Loan"}, {"asset_type", "other"}, {"value_cents", -300}}))
                  ["value_cents"],
              -300);
    EXPECT_EQ(json::parse(ok("create_asset", {{"name", "Zero"}, {"asset_type", "business"}, {"value_cents", 0}}))
                  ["value_cents"],
              0);

    const auto rows = audit_rows();
    ASSERT_EQ(rows.size(), 3u);
    // The audit text is entity, id, action, old value and new value. A create has no old value,
    // and its new value is the very text the command answered.
    EXPECT_EQ(rows[0], "passive_asset|1|create|NULL|" + created);
    // Three creates on one date leave a single snapshot, holding the state after the last:
    // 25000000 - 300 + 0 = 24999700. The negative value is kept in its own category rather than
    // dropped or clamped.
    EXPECT_EQ(snapshots(), (std::vector<std::string>{
                               "2025-02-28 24999700 "
                               R"({"cash_cents":0,"crypto_cents":0,"housing_cents":25000000,"tfsa_cents":0,"rrsp_cents":0,)"
                               R"("fhsa_cents":0,"non_registered_cents":0,"business_cents":0,"vehicles_cents":0,"other_cents":-300})"}));
}

// 'B' is byte 0x42 and 'a' is 0x61, so "Boat" comes first. An order that ignores case would
// reverse them, and so would the order of creation.
TEST_F(AssetCommands, ListIsInByteWiseNameOrder) {
    EXPECT_EQ(ok("get_assets"), "[]");
    ok("create_asset", {{"name", "apartment"}, {"asset_type", "real_estate"}, {"value_cents", 1}});
    ok("create_asset", {{"name", "Boat"}, {"asset_type", "vehicle"}, {"value_cents", 1}});
    const json list = json::parse(ok("get_assets"));
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0]["name"], "Boat");
    EXPECT_EQ(list[1]["name"], "apartment");
}

// Moving 900 cents from vehicles to housing would change a snapshot's breakdown, though not its
// total. The comparison shows that update_asset writes no snapshot, even for a change of type.
TEST_F(AssetCommands, RetypeAuditsBothRecordsAndLeavesTheSnapshotAlone) {
    const std::string created = ok("create_asset", {{"name", "Van"}, {"asset_type", "vehicle"}, {"value_cents", 900}});
    const auto snaps = snapshots();
    const std::string updated = ok("update_asset", {{"id", 1}, {"name", " Home "}, {"asset_type", "real_estate"}});
    EXPECT_EQ(json::parse(updated)["name"], "Home");
    EXPECT_EQ(json::parse(updated)["value_cents"], 900);
    EXPECT_EQ(audit_rows().back(), "passive_asset|1|update|" + created + "|" + updated);
    EXPECT_EQ(snapshots(), snaps);

    // Counted again after the successful edit, so that the two failed lookups are measured on
    // their own.
    const auto audits = audit_rows().size();
    EXPECT_EQ(err("update_asset", {{"id", 999}, {"name", "X"}, {"asset_type", "other"}}), kNotFound);
    EXPECT_EQ(err("update_asset_value", {{"id", 999}, {"value_cents", 1}}), kNotFound);
    EXPECT_EQ(audit_rows().size(), audits);
    EXPECT_EQ(snapshots(), snaps);
}

TEST_F(AssetCommands, RevaluingAuditsDecimalTextsAndSnapshotsEvenWhenUnchanged) {
    pin_utc(std::chrono::sys_days{std::chrono::year{2025} / 2 / 28});
    ok("create_asset", {{"name", "Shop"}, {"asset_type", "business"}, {"value_cents", 2500000}});
    // The old timestamp makes a touched updated_at visible without waiting for the clock to move.
    // Emptying the snapshots means that the row found later came from a revaluation and not from
    // the create.
    ASSERT_TRUE(c().execute_batch("UPDATE passive_assets SET updated_at = '2000-01-01 00:00:00'; "
                                  "DELETE FROM net_worth_snapshots;"));

    const json same = json::parse(ok("update_asset_value", {{"id", 1}, {"value_cents", 2500000}}));
    EXPECT_NE(same["updated_at"], "2000-01-01 00:00:00");
    const json lower = json::parse(ok("update_asset_value", {{"id", 1}, {"value_cents", -42}}));
    EXPECT_EQ(lower["value_cents"], -42);

    // rows[0] is the create. A revaluation is audited as two plain numbers rather than two
    // records, and both start from 2500000 because the first call stored the same value again.
    const auto rows = audit_rows();
    EXPECT_EQ(rows[1], "passive_asset|1|value_update|2500000|2500000");
    EXPECT_EQ(rows[2], "passive_asset|1|value_update|2500000|-42");
    ASSERT_EQ(snapshots().size(), 1u);
    // Fifteen characters take in the space after -42, so a longer number such as -420 would not
    // match.
    EXPECT_EQ(snapshots()[0].substr(0, 15), "2025-02-28 -42 ");
}

TEST_F(AssetCommands, DeletingTwiceAnswersNotFoundTheSecondTime) {
    pin_utc(std::chrono::sys_days{std::chrono::year{2025} / 2 / 28});
    const std::string created = ok("create_asset", {{"name", "Bike"}, {"asset_type", "vehicle"}, {"value_cents", 50}});
    EXPECT_EQ(ok("delete_asset", {{"id", 1}}), "null");
    // The mirror image of a create: the old value is the full record and the new one is NULL.
    EXPECT_EQ(audit_rows().back(), "passive_asset|1|delete|" + created + "|NULL");
    EXPECT_EQ(snapshots().back().substr(0, 13), "2025-02-28 0 ");

    const auto audits = audit_rows().size();
    EXPECT_EQ(err("delete_asset", {{"id", 1}}), kNotFound);
    EXPECT_EQ(audit_rows().size(), audits);
}

TEST_F(AssetCommands, FailedAuditAndSnapshotWritesAreLoggedAndSwallowed) {
    test::LogCapture log;
    ok("create_asset", {{"name", "Car"}, {"asset_type", "vehicle"}, {"value_cents", 10}});
    // Dropped after the first create, whose own audit and snapshot writes succeed and so log no
    // error.
    ASSERT_TRUE(c().execute_batch("DROP TABLE audit_log; DROP TABLE net_worth_snapshots;"));

    EXPECT_EQ(json::parse(ok("create_asset", {{"name", "Boat"}, {"asset_type", "vehicle"}, {"value_cents", 5}}))["id"], 2);
    EXPECT_EQ(json::parse(ok("update_asset", {{"id", 1}, {"name", "Truck"}, {"asset_type", "vehicle"}}))["name"], "Truck");
    EXPECT_EQ(json::parse(ok("update_asset_value", {{"id", 1}, {"value_cents", 7}}))["value_cents"], 7);
    EXPECT_EQ(ok("delete_asset", {{"id", 2}}), "null");

    const std::string audit = "Failed to write audit log: Database error: no such table: audit_log";
    const std::string snap = "Failed to record snapshot: Database error: no such table: net_worth_snapshots";
    // Audit comes before snapshot within a command. In order, the seven lines are the create (2),
    // the edit (1, as it takes no snapshot), the revaluation (2) and the delete (2).
    EXPECT_EQ(log.messages("ERROR"), (std::vector<std::string>{audit, snap, audit, audit, snap, audit, snap}));
    EXPECT_EQ(count("SELECT count(*) FROM passive_assets"), 1);
}

// The largest amount is 99999999999999 cents, or 999999999999.99: twelve digits before the decimal
// point. One cent more is refused in either direction, on create and on revaluation alike.
TEST_F(AssetCommands, ValuesStopAtTwelveIntegerDigitsEitherWay) {
    const json car = json::parse(ok("create_asset", {{"name", "Car"}, {"asset_type", "vehicle"}, {"value_cents", 1}}));
    const auto id = car["id"].get<std::int64_t>();
    const auto audits = audit_rows().size();
    const std::string refusal = R"({"field":"value_cents","message":"Value is too large","type":"validation"})";
    // The smallest 64-bit integer has no positive counterpart, so a check that negated the value
    // first would overflow on it.
    for (const std::int64_t v : {std::int64_t{100'000'000'000'000}, std::int64_t{-100'000'000'000'000},
                                 std::numeric_limits<std::int64_t>::max(), std::numeric_limits<std::int64_t>::min()}) {
        EXPECT_EQ(err("create_asset", {{"name", "Home"}, {"asset_type", "real_estate"}, {"value_cents", v}}), refusal) << v;
        EXPECT_EQ(err("update_asset_value", {{"id", id}, {"value_cents", v}}), refusal) << v;
    }
    EXPECT_EQ(count("SELECT count(*) FROM passive_assets"), 1);
    EXPECT_EQ(count("SELECT value_cents FROM passive_assets"), 1);
    EXPECT_EQ(audit_rows().size(), audits);
    for (const std::int64_t v : {std::int64_t{99'999'999'999'999}, std::int64_t{-99'999'999'999'999}}) {
        EXPECT_EQ(json::parse(ok("update_asset_value", {{"id", id}, {"value_cents", v}}))["value_cents"], v);
    }
}
