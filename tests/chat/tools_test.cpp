/*
 * Runs the chat's tools against a test database and compares the exact text the model would be
 * given. The fixture seeds two categories, and the tests add expenses or a vehicle through c(),
 * the same connection that run() lends to the tool. From there text() expects a result and
 * refusal() expects an error, which it returns as JSON text. The cases mark the line between
 * parameters that are quietly corrected, such as an out-of-range limit, and those that are
 * refused.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "chat/tools.hpp"
#include "db/vehicle.hpp"
#include "support/budget_db.hpp"

namespace tavio {
namespace {

using nlohmann::json;
using namespace std::chrono;

// GoogleTest builds a new fixture object for each test, so the category ids in food_ and fuel_ are
// set again every time, after the base class has done its own setup.
class ChatTools : public test::BudgetDb {
protected:
    void SetUp() override {
        BudgetDb::SetUp();
        const auto needs = group("Needs");
        food_ = category(needs, "Food");
        fuel_ = category(needs, "Fuel");
    }
    // Amounts are whole cents, so 4500 shows as $45.00. A failed ASSERT in a helper leaves the
    // helper only, and the calling test goes on.
    void spend(const std::string& merchant, std::int64_t category, std::int64_t cents, const std::string& date) {
        ASSERT_TRUE(c().execute("INSERT INTO expenses (merchant, amount_cents, budget_category_id, date) VALUES (?1, ?2, ?3, ?4)",
                                merchant, cents, category, date));
    }
    Result<std::string> run(const std::string& tool, json params) {
        // The tool never holds the connection itself: it passes in a function, and this wrapper
        // calls that function with c() and hands back its result.
        const chat::WithDb with_db = [&](const std::function<Result<std::string>(db::Connection&)>& f) { return f(c()); };
        return chat::execute_tool_call(with_db, {tool, std::move(params)}, kToday);
    }
    std::string text(const std::string& tool, json params) {
        auto r = run(tool, std::move(params));
        // EXPECT is used because ASSERT returns without a value and cannot stand in a function
        // that returns a string. The error message is read only when the check fails.
        EXPECT_TRUE(r) << r.error().message;
        return r.value_or("");
    }
    std::string refusal(const std::string& tool, json params) {
        auto r = run(tool, std::move(params));
        EXPECT_FALSE(r);
        // An unexpected success gives an empty string, so the caller's comparison with the error
        // text fails too.
        return r ? "" : r.error().to_object_text();
    }
    // Year, make and model together form the "2018 Honda Civic" label that the status table shows.
    std::int64_t vehicle() {
        records::CreateVehicleInput in;
        in.make = "Honda";
        in.model = "Civic";
        in.year = 2018;
        in.odometer_km = 84000;
        return db::vehicle::insert_vehicle(c(), in).value().id;
    }
    // The date is handed to the tool as an argument, which keeps the results independent of the
    // day the tests run.
    static constexpr year_month_day kToday{year{2026}, month{3}, day{14}};
    std::int64_t food_ = 0, fuel_ = 0;
};

TEST_F(ChatTools, ExpenseQueryParametersAndTheAppliedFilters) {
    spend("Costco", food_, 4500, "2026-03-01");
    spend("Shell", fuel_, 6000, "2026-03-02");
    // Newest first, the order used when no usable sort is given.
    const std::string both = "| 2026-03-02 | Shell | $60.00 | Fuel |\n| 2026-03-01 | Costco | $45.00 | Food |\n";
    const std::string head = "| Date | Merchant | Amount | Category |\n|------|----------|--------|----------|\n";
    struct Case {
        json params;
        std::string applied;
        std::string rows;
    };
    // A limit may be a number or numeric text with blanks or a plus sign. Other text falls back to
    // 50, and numbers are held within 1 to 100, so -3 becomes 1 and 500 becomes 100. An
    // unrecognised sort, even one that differs just in case, falls back to date_desc. Null counts
    // as left out. With category_name present, category_id is ignored. An array is read by
    // position: the third entry is the merchant and the sixth the limit.
    const std::vector<Case> cases = {
        {json::object(), R"(limit=50, sort="date_desc")", both},
        {{{"limit", "20"}}, R"(limit=20, sort="date_desc")", both},
        {{{"limit", " 20 "}}, R"(limit=20, sort="date_desc")", both},
        {{{"limit", "+7"}}, R"(limit=7, sort="date_desc")", both},
        {{{"limit", "twenty"}}, R"(limit=50, sort="date_desc")", both},
        {{{"limit", ""}}, R"(limit=50, sort="date_desc")", both},
        {{{"limit", -3}}, R"(limit=1, sort="date_desc")", "| 2026-03-02 | Shell | $60.00 | Fuel |\n"},
        {{{"limit", 500}}, R"(limit=100, sort="date_desc")", both},
        {{{"sort", "DATE_ASC"}}, R"(limit=50, sort="date_desc")", both},
        {{{"sort", "date_asc"}}, R"(limit=50, sort="date_asc")",
         "| 2026-03-01 | Costco | $45.00 | Food |\n| 2026-03-02 | Shell | $60.00 | Fuel |\n"},
        {{{"category_name", " fo "}, {"category_id", 7}}, R"(category_name="fo", limit=50, sort="date_desc")",
         "| 2026-03-01 | Costco | $45.00 | Food |\n"},
        {{{"category_id", nullptr}, {"merchant", nullptr}, {"unknown", 1}}, R"(limit=50, sort="date_desc")", both},
        {{{"merchant", "sh\"e"}}, R"(merchant="sh\"e", limit=50, sort="date_desc")", ""},
        {{{"date_from", "2026-03-02"}, {"date_to", "2026-03-31"}},
         R"(date_from="2026-03-02", date_to="2026-03-31", limit=50, sort="date_desc")",
         "| 2026-03-02 | Shell | $60.00 | Fuel |\n"},
        {json::array({nullptr, nullptr, "cost", nullptr, nullptr, 5, nullptr}), R"(merchant="cost", limit=5, sort="date_desc")",
         "| 2026-03-01 | Costco | $45.00 | Food |\n"},
        // LIKE wildcards in a model's text match themselves only.
        {{{"merchant", "%"}}, R"(merchant="%", limit=50, sort="date_desc")", ""},
        {{{"category_name", "_"}}, R"(category_name="_", limit=50, sort="date_desc")", ""},
    };
    for (const auto& c : cases) {
        const std::string got = text("query_expenses", c.params);
        // Each expected row ends in a line break, so counting the breaks gives the number of
        // expenses in the heading.
        const auto count = std::count(c.rows.begin(), c.rows.end(), '\n');
        // The limit note is due just in the case whose limit is 1, where one row comes back. The
        // comma in "limit=1," keeps "limit=100" from matching as well.
        const std::string expected =
            c.rows.empty()
                ? "Tool result for query_expenses (applied filters: " + c.applied + "): No expenses found matching the query."
                : "Tool result for query_expenses (applied filters: " + c.applied + "): " + std::to_string(count) +
                      " expense(s) found" + (c.applied.starts_with("limit=1,") ? " (limit reached, more may exist)" : "") +
                      ":\n" + head + c.rows;
        EXPECT_EQ(got, expected) << c.params.dump();
    }
}

TEST_F(ChatTools, LimitReachedOnlyAtTheLimit) {
    spend("A", food_, 100, "2026-03-01");
    spend("B", food_, 100, "2026-03-02");
    // The table holds exactly two expenses, yet the note appears: it says that the row count
    // equals the limit, not that more rows are known to exist. With a limit of 3 the same two rows
    // come without it.
    EXPECT_NE(text("query_expenses", {{"limit", 2}}).find("2 expense(s) found (limit reached, more may exist):\n"),
              std::string::npos);
    EXPECT_NE(text("query_expenses", {{"limit", 3}}).find("2 expense(s) found:\n"), std::string::npos);
}

TEST_F(ChatTools, ExpenseQueryRefusals) {
    // This prefix stops inside the JSON string value, and the cases that use it append the reason
    // and the closing part.
    const std::string not_valid = R"({"message":"query_expenses params are not valid: )";
    struct Case {
        json params;
        std::string error;
    };
    // A limit of the wrong JSON type is refused, unlike unreadable text, and 10.0 is refused
    // although it is a whole number. category_name has checks of its own, which name the field,
    // where a bad merchant gets the general message. A category_id on its own is refused with a
    // pointer to category_name, so the model does not mistake an unfiltered list for one category.
    // Null params are refused here, though the maintenance status tool takes them.
    const std::vector<Case> cases = {
        {{{"limit", 2.5}}, not_valid + R"(data did not match any variant of untagged enum LooseInt","type":"validation"})"},
        {{{"limit", 10.0}}, not_valid + R"(data did not match any variant of untagged enum LooseInt","type":"validation"})"},
        {{{"limit", true}}, not_valid + R"(data did not match any variant of untagged enum LooseInt","type":"validation"})"},
        {{{"merchant", 12}}, not_valid + R"(invalid type: integer `12`, expected a string","type":"validation"})"},
        {nullptr, not_valid + R"(invalid type: null, expected struct AiExpenseQuery","type":"validation"})"},
        {"text", not_valid + R"(invalid type: string \"text\", expected struct AiExpenseQuery","type":"validation"})"},
        {json::array({1}), not_valid + R"(invalid length 1, expected struct AiExpenseQuery with 7 elements","type":"validation"})"},
        {{{"category_name", "  "}},
         R"({"field":"category_name","message":"category_name must not be blank; omit it to search every category","type":"validation"})"},
        {{{"category_name", 12}},
         R"({"field":"category_name","message":"category_name must be the category's name as text","type":"validation"})"},
        {{{"category_id", 7}},
         R"({"field":"category_name","message":"query_expenses has no category_id parameter; pass the category's name as category_name","type":"validation"})"},
    };
    for (const auto& c : cases) EXPECT_EQ(refusal("query_expenses", c.params), c.error) << c.params.dump();
}

TEST_F(ChatTools, MaintenanceQueries) {
    const auto id = vehicle();
    // The log has a custom service name and no task key, which matters for the task filter further
    // down.
    ASSERT_TRUE(c().execute("INSERT INTO maintenance_service_logs (vehicle_id, custom_service_name, service_date, odometer_km) "
                            "VALUES (?1, 'Wiper blades', '2026-02-01', 83000)",
                            id));
    // Null params mean no filter, and the one vehicle already yields 12 tasks without any of them
    // having been logged.
    const std::string status_all = text("query_maintenance_status", nullptr);
    EXPECT_TRUE(status_all.starts_with("Tool result: 12 maintenance task(s) found:\n| Vehicle | Task | Status |")) << status_all;
    EXPECT_NE(status_all.find("| 2018 Honda Civic | battery_replacement | "), std::string::npos);
    // An unreadable vehicle_id is dropped, so the full list comes back. A numeric one filters,
    // whether given as text or as a number, and an id that matches no vehicle gives the "no data"
    // text and not an error.
    EXPECT_EQ(text("query_maintenance_status", {{"vehicle_id", "abc"}}), status_all);
    EXPECT_EQ(text("query_maintenance_status", {{"vehicle_id", std::to_string(id)}}), status_all);
    EXPECT_EQ(text("query_maintenance_status", {{"vehicle_id", id + 1}}),
              "Tool result: No maintenance data found matching the query.");

    const std::string history =
        "Tool result: 1 service log(s) found:\n| Date | Task | Odometer (km) | Notes |\n|------|------|---------------|-------|\n"
        "| 2026-02-01 | Wiper blades | 83000 | - |\n";
    EXPECT_EQ(text("query_maintenance_history", {{"vehicle_id", std::to_string(id)}}), history);
    EXPECT_EQ(text("query_maintenance_history", {{"vehicle_id", id}, {"limit", "x"}}), history);
    // The single log carries just a custom name, so filtering by a task key leaves nothing.
    EXPECT_EQ(text("query_maintenance_history", {{"vehicle_id", id}, {"task_type_key", "engine_oil_filter"}}),
              "Tool result: No service history found.");
    const std::string required = R"({"field":"vehicle_id","message":"vehicle_id is required for query_maintenance_history","type":"validation"})";
    // Here the vehicle is mandatory, so a value that cannot be read as an id counts as missing.
    // The reading is stricter than for the expense limit: " 1" with a blank is refused, while " 20
    // " passed there.
    for (const json& params : {json::object(), json{{"vehicle_id", " 1"}}, json{{"vehicle_id", 1.0}}, json(nullptr)})
        EXPECT_EQ(refusal("query_maintenance_history", params), required) << params.dump();
}

TEST_F(ChatTools, UnknownToolsAreNoError) {
    // Tool names are matched with case. An unknown name gives an ordinary result text, so the turn
    // can go on and the model can read what went wrong.
    EXPECT_EQ(text("Query_Expenses", json::object()), "Tool result: Unknown tool 'Query_Expenses'");
}

TEST(ChatToolFormat, StatusRowsWriteDashesForAbsentValues) {
    // The row is 10 km overdue: due at 90 with the odometer at 100. The -10 is printed with its
    // sign, the two absent values become dashes, and the odometer has no column.
    const std::vector<records::MaintenanceStatusRow> rows = {
        {1, "Car", 100, "coolant", "overdue", std::nullopt, 90, -10, std::nullopt}};
    EXPECT_EQ(chat::format_maintenance_status_result(rows),
              "Tool result: 1 maintenance task(s) found:\n"
              "| Vehicle | Task | Status | Next Due Date | Next Due Km | Km Remaining | Days Remaining |\n"
              "|---------|------|--------|---------------|-------------|--------------|----------------|\n"
              "| Car | coolant | overdue | - | 90 | -10 | - |\n");
}

}  // namespace
}  // namespace tavio
