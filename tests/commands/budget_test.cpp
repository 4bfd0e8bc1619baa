// The budget commands through the dispatcher: argument reading, the database state's answers
// (for the dashboard commands too), and the JSON the interface receives.
#include <gtest/gtest.h>

#include "base/clock.hpp"
#include "support/dataset.hpp"

using namespace tavio;
using nlohmann::json;
using nlohmann::ordered_json;

namespace {

using test::kNotConfigured;
using test::kPoisoned;

// Each command with arguments it accepts.
const std::vector<std::pair<std::string, json>> kCommands = {
    {"create_budget_group", {{"name", "Home"}}},
    {"get_budget_groups", json::object()},
    {"get_budget_groups_for_month", {{"year", 2026}, {"month", 3}}},
    {"create_budget_category", {{"group_id", 1}, {"name", "Rent"}, {"target_cents", 100}}},
    {"get_budget_categories", {{"group_id", 1}}},
    {"reorder_budget_categories", {{"group_id", 1}, {"category_ids", {1}}}},
    {"update_budget_group", {{"id", 1}, {"name", "Home"}}},
    {"update_budget_category", {{"id", 1}}},
    {"delete_budget_category", {{"id", 1}}},
    {"delete_budget_group", {{"id", 1}}},
    {"get_budget_status", {{"year", 2026}, {"month", 3}}},
    {"get_all_budget_categories", json::object()},
    {"get_budget_summary", {{"year", 2026}, {"month", 3}}},
    {"get_top_budget_categories", {{"year", 2026}, {"month", 3}, {"limit", 5}}},
    {"get_spending_breakdown", {{"year", 2026}, {"month", 3}}},
};

// Starts with no dataset open, as the first tests need; the others open "default".
class BudgetCommands : public test::Dataset {
protected:
    // The base setup runs first because the state and dataset it prepares are what the next two
    // steps change. A test that needs data must call open("default") itself.
    void SetUp() override {
        Dataset::SetUp();
        close_dataset();
        // The same day is given twice, as a time point at midnight and as a calendar date, and the
        // two must agree. It lies in March 2026, the month the tests ask about, so the date of the
        // run does not matter.
        pin_clock(std::make_shared<FixedClock>(std::chrono::sys_days{std::chrono::March / 14 / 2026},
                                               std::chrono::March / 14 / 2026));
    }
};

// Collects the member names in iteration order. ordered_json keeps the order in which members were
// written, so comparing the result checks the order of the fields as well as their names. With
// plain json the names would come back sorted and a changed order would go unnoticed.
std::vector<std::string> keys(const ordered_json& o) {
    std::vector<std::string> out;
    for (const auto& [k, v] : o.items()) out.push_back(k);
    return out;
}

}  // namespace

// The arguments in the table have to be acceptable, because they are read before the dataset is
// looked for. A bad one would give an "invalid args" text in place of the expected answer. A new
// budget command needs its own row to be covered here.
TEST_F(BudgetCommands, EveryCommandIsRegisteredAndAnswersNotConfiguredWithoutADataset) {
    for (const auto& [name, args] : kCommands) {
        SCOPED_TRACE(name);
        auto a = call(name, args);
        // An unregistered name ends the test here, since its answer text would say nothing about
        // the dataset.
        ASSERT_TRUE(a.known);
        EXPECT_FALSE(a.ok);
        EXPECT_EQ(a.text, kNotConfigured);
    }
}

// No dataset is open during this test, so the message that comes back shows which check ran first:
// arguments, then poison, then connection.
TEST_F(BudgetCommands, ArgumentsAreReadBeforeTheLockAndThePoisonBeforeTheConnection) {
    struct Case {
        std::string name;
        json args;
        std::string answer;
    };
    // Covers absent keys, wrong types and a value out of range. With an empty object the first key
    // missed is group_id. In {1, "2"} the first element passes and the second is refused, so the
    // message names the element type i64 and not the list. The order matters because the last
    // check below reuses entry 0.
    const std::vector<Case> refused = {
        {"create_budget_category", json::object(),
         R"("invalid args `group_id` for command `create_budget_category`: command create_budget_category missing required key group_id")"},
        {"create_budget_category", {{"group_id", 1}, {"name", "Rent"}},
         R"("invalid args `target_cents` for command `create_budget_category`: command create_budget_category missing required key target_cents")"},
        {"get_budget_status", {{"year", "2026"}, {"month", 3}},
         R"("invalid args `year` for command `get_budget_status`: invalid type: string \"2026\", expected i32")"},
        {"get_budget_status", {{"year", 2026.5}, {"month", 3}},
         R"("invalid args `year` for command `get_budget_status`: invalid type: floating point `2026.5`, expected i32")"},
        {"reorder_budget_categories", {{"group_id", 1}, {"category_ids", {1, "2"}}},
         R"("invalid args `category_ids` for command `reorder_budget_categories`: invalid type: string \"2\", expected i64")"},
        {"get_top_budget_categories", {{"year", 2026}, {"month", 3}, {"limit", -1}},
         R"("invalid args `limit` for command `get_top_budget_categories`: invalid value: integer `-1`, expected u64")"},
        {"update_budget_category", {{"id", 1}, {"name", 5}},
         R"("invalid args `name` for command `update_budget_category`: invalid type: integer `5`, expected a string")"},
    };
    for (const auto& tc : refused) {
        SCOPED_TRACE(tc.answer);
        auto a = call(tc.name, tc.args);
        EXPECT_FALSE(a.ok);
        EXPECT_EQ(a.text, tc.answer);
    }
    // Still without a dataset, so kPoisoned instead of kNotConfigured shows that the poison is
    // noticed before the connection is asked for.
    poison();
    EXPECT_EQ(call("get_budget_groups", json::object()).text, kPoisoned);
    // The poisoned lock does not alter an argument error: the text is the same as before
    // poisoning.
    EXPECT_EQ(call("create_budget_category", json::object()).text, refused[0].answer);
}

// One budget is followed from creation to removal, and each step builds on the rows left by the
// steps before it, so the order of the calls cannot be changed freely.
TEST_F(BudgetCommands, BuildingABudgetThroughTheCommands) {
    open("default");
    // Names pass through untouched; the store trims them. Extra keys are ignored.
    auto home = ok_json("create_budget_group", {{"name", "  Home "}, {"id", 77}});
    EXPECT_EQ(keys(home), (std::vector<std::string>{"id", "name", "sort_order", "created_at", "is_deleted"}));
    EXPECT_EQ(home["name"], "Home");
    EXPECT_EQ(home["is_deleted"], false);
    const auto g = home["id"].get<std::int64_t>();

    auto rent = ok_json("create_budget_category", {{"group_id", g}, {"name", "Rent"}, {"target_cents", 150000}});
    // Unlike a group, a category is answered without is_deleted; that flag appears in the status
    // rows further down.
    EXPECT_EQ(keys(rent), (std::vector<std::string>{"id", "group_id", "name", "target_cents", "sort_order", "created_at"}));
    auto power = ok_json("create_budget_category", {{"group_id", g}, {"name", "Power"}, {"target_cents", 9000}});
    const auto r = rent["id"].get<std::int64_t>(), p = power["id"].get<std::int64_t>();

    // Store refusals come back as error objects with their field.
    auto zero = call("create_budget_category", {{"group_id", g}, {"name", "Water"}, {"target_cents", 0}});
    // The refused "Water" category must not be stored either, or the later answers would hold
    // three categories instead of two.
    EXPECT_EQ(zero.text, R"({"field":"target_cents","message":"Target must be greater than 0","type":"validation"})");
    EXPECT_EQ(call("reorder_budget_categories", {{"group_id", g}, {"category_ids", json::array()}}).text,
              R"({"field":"category_ids","message":"At least one category is required","type":"validation"})");
    // An unknown id is reported as a database error without a field, whereas the refusals above
    // are validation errors that name one.
    EXPECT_EQ(call("update_budget_category", {{"id", 999}}).text,
              R"({"message":"Budget category not found","type":"database"})");

    // Only id, or both fields null: the category as stored. A target alone changes only the target.
    EXPECT_EQ(ok_json("update_budget_category", {{"id", r}}), rent);
    // An explicit null counts the same as a key left out. Comparing with the whole of rent also
    // shows that sort_order and created_at stay as they were.
    EXPECT_EQ(ok_json("update_budget_category", {{"id", r}, {"name", nullptr}, {"target_cents", nullptr}}), rent);
    auto raised = ok_json("update_budget_category", {{"id", r}, {"name", nullptr}, {"target_cents", 160000}});
    EXPECT_EQ(raised["name"], "Rent");
    EXPECT_EQ(raised["target_cents"], 160000);

    // The reorder answers the group's categories in their new order.
    auto reordered = ok_json("reorder_budget_categories", {{"group_id", g}, {"category_ids", {p, r}}});
    // Power was created second but is listed first in category_ids. Each sort_order is the
    // position in that list, counted from 0, so p gets 0 and r gets 1.
    ASSERT_EQ(reordered.size(), 2u);
    EXPECT_EQ(reordered[0]["id"], p);
    EXPECT_EQ(reordered[0]["sort_order"], 0);
    EXPECT_EQ(reordered[1]["id"], r);
    EXPECT_EQ(reordered[1]["sort_order"], 1);
    EXPECT_EQ(ok_json("get_budget_categories", {{"group_id", g}}), reordered);
    // There is a single group, so the list of all categories must equal the list of that group.
    EXPECT_EQ(ok_json("get_all_budget_categories", json::object()), reordered);

    // The expense must exist before Power is deleted and must fall in March 2026, because the
    // status check below expects the deleted category to appear with its 4500 cents.
    exec("INSERT INTO expenses (merchant, amount_cents, budget_category_id, date) VALUES ('Hydro', 4500, " +
        std::to_string(p) + ", '2026-03-03')");
    // A command with nothing to return answers the JSON text null.
    auto deleted = call("delete_budget_category", {{"id", p}});
    EXPECT_TRUE(deleted.ok);
    EXPECT_EQ(deleted.text, "null");

    auto status = ok_json("get_budget_status", {{"year", 2026}, {"month", 3}});
    // Two rows: the live Rent and the deleted Power.
    ASSERT_EQ(status.size(), 2u);
    EXPECT_EQ(keys(status[0]),
              (std::vector<std::string>{"id", "group_id", "name", "target_cents", "spent_cents", "is_deleted"}));
    // Power sorts first since the reorder, and comes back flagged for the month it has spending in.
    EXPECT_EQ(status[0].dump(), ordered_json({{"id", p},
                                              {"group_id", g},
                                              {"name", "Power"},
                                              {"target_cents", 9000},
                                              {"spent_cents", 4500},
                                              {"is_deleted", true}})
                                    .dump());
    EXPECT_EQ(err("get_budget_status", {{"year", 2026}, {"month", 13}}),
              R"({"field":"month","message":"Month must be between 1 and 12","type":"validation"})");
    EXPECT_EQ(ok_json("get_budget_groups_for_month", {{"year", 2026}, {"month", 3}}).size(), 1u);

    // Rent is still in the group, so the group cannot go yet.
    EXPECT_EQ(call("delete_budget_group", {{"id", g}}).text,
              R"({"message":"Remove all categories first","type":"validation"})");
    EXPECT_EQ(ok_json("update_budget_group", {{"id", g}, {"name", "House"}})["name"], "House");
    ASSERT_TRUE(call("delete_budget_category", {{"id", r}}).ok);
    // With Rent deleted too, the group can be removed, even though the deleted Power still has an
    // expense pointing to it.
    EXPECT_EQ(call("delete_budget_group", {{"id", g}}).text, "null");
    // With no groups left the answer is an empty array and not null.
    EXPECT_EQ(ok_json("get_budget_groups", json::object()), ordered_json::array());
}
