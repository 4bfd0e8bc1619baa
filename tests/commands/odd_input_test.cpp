// Odd values through the dispatcher: every stored calendar date is a real day written YYYY-MM-DD,
// a row an older build left with an odd date stays out of the month figures without breaking
// them, balances stay within the money limit, and odometer readings and intervals are bounded.
#include <gtest/gtest.h>

#include <limits>
#include <set>

#include "db/conversation.hpp"
#include "base/money.hpp"
#include "support/dataset.hpp"

using namespace tavio;
using nlohmann::json;

namespace {

const std::string kBadDate = R"j({"field":"date","message":"Date must be a valid date (YYYY-MM-DD)","type":"validation"})j";

class OddInput : public test::Dataset {
protected:
    void SetUp() override {
        test::Dataset::SetUp();
        pin_utc(std::chrono::sys_days{std::chrono::year{2026} / 3 / 14});
        chequing = account("Chequing", "chequing", 100'000);
        const auto group = ok_json("create_budget_group", {{"name", "Home"}})["id"].get<std::int64_t>();
        category = ok_json("create_budget_category", {{"group_id", group}, {"name", "Rent"}, {"target_cents", 100}})["id"]
                       .get<std::int64_t>();
        project = ok_json("create_project", {{"name", "Trip"}, {"target_cents", 500}})["id"].get<std::int64_t>();
    }
    json expense_args(const std::string& date) const {
        return {{"merchant", "Shop"}, {"amount_cents", 5'002}, {"budget_category_id", category}, {"date", date},
                {"account_id", chequing}};
    }
    std::int64_t balance(std::int64_t id) {
        return *c().query_value<std::int64_t>("SELECT balance_cents FROM accounts WHERE id = ?1", id);
    }

    std::int64_t chequing = 0, category = 0, project = 0;
};

const std::vector<std::string> kOddDates = {"12",         "2026-13-45", "2026-02-30", "2026-3-01",  " 2026-03-01",
                                            "2026-03-01 ", "2026/03/01", "x",          "2026-03-01T10:00:00",
                                            std::string("2026-03-0\0", 10), std::string(1'000'000, '2')};

}  // namespace

TEST_F(OddInput, EveryStoredDateIsARealDay) {
    const auto expense = ok_json("create_expense", expense_args("2026-03-01"))["id"].get<std::int64_t>();
    const auto rows_before = rows("expenses");
    const auto balance_before = balance(chequing);
    for (const auto& d : kOddDates) {
        EXPECT_EQ(err("create_expense", expense_args(d)), kBadDate) << d.substr(0, 20);
        json update = expense_args(d);
        update["id"] = expense;
        EXPECT_EQ(err("update_expense", update), kBadDate) << d.substr(0, 20);
        // A contribution's date is trimmed before it is read: a real day with blanks around it is kept.
        const json contribution = {{"project_id", project}, {"account_id", chequing}, {"amount_cents", 100}, {"date", d}};
        if (d.front() == ' ' || d.back() == ' ')
            EXPECT_TRUE(call("create_project_contribution", contribution).ok) << d.substr(0, 20);
        else
            EXPECT_EQ(err("create_project_contribution", contribution), kBadDate) << d.substr(0, 20);
        EXPECT_EQ(err("create_project", {{"name", "House"}, {"target_cents", 100}, {"target_date", d}}),
                  R"j({"field":"target_date","message":"Date must be a valid date (YYYY-MM-DD)","type":"validation"})j")
            << d.substr(0, 20);
        EXPECT_EQ(err("update_project", {{"id", project}, {"name", "Trip"}, {"target_cents", 100}, {"target_date", d}}),
                  R"j({"field":"target_date","message":"Date must be a valid date (YYYY-MM-DD)","type":"validation"})j")
            << d.substr(0, 20);
    }
    // The required-date refusals keep their own words.
    EXPECT_EQ(err("create_expense", expense_args("")),
              R"({"field":"date","message":"Date is required","type":"validation"})");
    EXPECT_EQ(rows("expenses"), rows_before);
    EXPECT_EQ(balance(chequing), balance_before);
    EXPECT_EQ(rows("project_contributions"), 2);  // the two dates with blanks around a real day
    // A project without a deadline and a leap day are fine.
    EXPECT_TRUE(call("create_project", {{"name", "House"}, {"target_cents", 100}, {"target_date", nullptr}}).ok);
    EXPECT_TRUE(call("create_project", {{"name", "Leap"}, {"target_cents", 100}, {"target_date", "2028-02-29"}}).ok);
}

TEST_F(OddInput, TheAssistantsExpenseActionMeetsTheSameDateRule) {
    const auto conversation = db::conversation::create_conversation(c(), "Budget", "budget")->id;
    for (const auto& d : {"2026-02-30", "yesterday"}) {
        const json params = {{"category_name", "Rent"}, {"merchant", "Shop"}, {"amount_cents", 100}, {"date", d}};
        EXPECT_EQ(err("execute_chat_action", {{"conversation_id", conversation}, {"action_type", "create_expense"}, {"params", params}}),
                  kBadDate);
    }
    EXPECT_EQ(rows("expenses"), 0);
}

// Rows an older build stored with dates that are no day: the month figures leave them out, the
// screens still load.
TEST_F(OddInput, RowsWithOddDatesStayOutOfTheFiguresAndEveryReadAnswers) {
    ok("create_expense", expense_args("2026-03-02"));
    ok("create_expense", expense_args("2026-02-10"));
    for (const char* odd : {"12", "2026-13-45", "x", ""})
        exec(std::string("INSERT INTO expenses (merchant, amount_cents, budget_category_id, date, source) VALUES "
                         "('Odd', 5002, ") +
             std::to_string(category) + ", '" + odd + "', 'manual')");
    exec("INSERT INTO project_contributions (project_id, account_id, amount_cents, source, date) VALUES (" +
         std::to_string(project) + ", " + std::to_string(chequing) + ", 100, 'manual', 'x')");
    exec("UPDATE projects SET target_date = 'x' WHERE id = " + std::to_string(project));

    const auto trends = ok_json("get_spending_trends", {{"months", 3}});
    EXPECT_EQ(trends["totals"], json::parse(R"([{"month":"2026-02","total_cents":5002},{"month":"2026-03","total_cents":5002}])"));
    for (const auto& [name, args] : std::vector<std::pair<std::string, json>>{
             {"get_expenses", {{"year", 2026}, {"month", 3}}},
             {"get_budget_summary", {{"year", 2026}, {"month", 3}}},
             {"get_projects", json::object()},
             {"get_project_pace", json::object()},
             {"get_yearly_summary", {{"year", 2026}}},
             {"get_financial_health_summary", json::object()},
             {"get_financial_health_detail", json::object()},
             {"get_spending_breakdown", {{"year", 2026}, {"month", 3}}}}) {
        ASSERT_NE(commands::registry().find(name), nullptr) << name;
        const auto a = call(name, args);
        EXPECT_TRUE(a.ok) << name << ": " << a.text;
    }
}

// The last days a stored date can name show in their month like any other day, whether the user
// or the recurring expenses wrote them.
TEST_F(OddInput, TheLastDaysOfTheLastYearShowInTheirMonth) {
    const auto last = ok_json("create_expense", expense_args("9999-12-31"))["id"].get<std::int64_t>();
    const auto first = ok_json("create_expense", expense_args("9999-12-01"))["id"].get<std::int64_t>();
    ok("create_expense", expense_args("9999-11-30"));
    ok("create_recurring_template",
       {{"merchant", "Rent"}, {"amount_cents", 700}, {"budget_category_id", category}, {"day_of_month", 31}});
    const auto made = ok_json("apply_recurring_expenses", {{"year", 9999}, {"month", 12}});
    ASSERT_EQ(made.size(), 1u);
    EXPECT_EQ(made[0]["date"], "9999-12-31");
    std::vector<std::int64_t> ids;
    for (const auto& e : ok_json("get_expenses", {{"year", 9999}, {"month", 12}})) ids.push_back(e["id"]);
    ASSERT_EQ(ids.size(), 3u);
    EXPECT_EQ(ids.back(), first);  // the two of the last day come first, in either order
    EXPECT_EQ(std::set<std::int64_t>(ids.begin(), ids.end() - 1),
              (std::set<std::int64_t>{made[0]["id"].get<std::int64_t>(), last}));

    const auto source = ok_json("create_income_source", {{"name", "Salary"}, {"income_type", "employment"}})["id"].get<std::int64_t>();
    for (const char* d : {"9999-12-30", "9999-12-01", "9999-11-30"})
        ok("create_income_entry", {{"source_id", source}, {"amount_cents", 250}, {"date", d}, {"account_id", nullptr}});
    const auto entries = ok_json("get_income_entries_by_month", {{"year", 9999}, {"month", 12}});
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0]["date"], "9999-12-30");
    EXPECT_EQ(ok("get_income_total", {{"year", 9999}, {"month", 12}}), R"({"total_cents":500,"month":"9999-12"})");
    EXPECT_EQ(ok_json("get_income_source_year_totals", {{"year", 9999}})[0]["total_cents"], 750);
    // The figures that already counted them agree with the lists.
    EXPECT_EQ(ok_json("get_budget_summary", {{"year", 9999}, {"month", 12}})["total_spent_cents"], 2 * 5'002 + 700);
}

// The commands that read one month of a year, with the further arguments they need.
struct MonthCommand {
    const char* name;
    bool unsigned_month;  // the argument reader refuses a negative month first, as an argument
    json more = json::object();
};
const std::vector<MonthCommand> kMonthCommands = {
    {"get_budget_status", false},
    {"get_budget_groups_for_month", false},
    {"get_budget_summary", false},
    {"get_top_budget_categories", false, {{"limit", 5}}},
    {"get_spending_breakdown", false},
    {"get_income_total", true},
    {"get_expenses", true},
    {"get_income_entries_by_month", true},
    {"apply_recurring_expenses", true},
};
json month_args(const MonthCommand& command, std::int64_t year, std::int64_t month) {
    json args = command.more;
    args["year"] = year;
    args["month"] = month;
    return args;
}

// Every read of one month refuses a number that names no month, in the words of the recurring
// expenses' month.
TEST_F(OddInput, MonthArgumentsOutsideOneToTwelveAreRefused) {
    const std::string refused = R"({"field":"month","message":"Month must be between 1 and 12","type":"validation"})";
    for (const auto& command : kMonthCommands) {
        const char* name = command.name;
        for (const int month : {0, 13, -1, 100}) {
            const auto a = call(name, month_args(command, 2026, month));
            EXPECT_FALSE(a.ok) << name << " " << month;
            if (month < 0 && command.unsigned_month)
                EXPECT_TRUE(a.text.starts_with(std::string("\"invalid args `month` for command `") + name)) << a.text;
            else
                EXPECT_EQ(a.text, refused) << name << " " << month;
        }
        EXPECT_TRUE(call(name, month_args(command, 2026, 12)).ok) << name;
        EXPECT_TRUE(call(name, month_args(command, 2026, 1)).ok) << name;
    }
}

// A year argument names one of the years a stored date can have, 0000 to 9999, or is refused
// before anything is read or written; the year comes first when the month is wrong too.
TEST_F(OddInput, YearArgumentsOutsideTheDatesYearsAreRefused) {
    const std::string refused = R"({"field":"year","message":"Year must be between 0 and 9999","type":"validation"})";
    const std::vector<std::pair<std::string, json>> year_only = {{"get_yearly_summary", json::object()},
                                                                 {"get_income_source_year_totals", json::object()}};
    ok("create_recurring_template",
       {{"merchant", "Rent"}, {"amount_cents", 700}, {"budget_category_id", category}, {"day_of_month", 31}});
    const auto expenses = rows("expenses");
    for (const std::int32_t year : {-1, 10'000, std::numeric_limits<std::int32_t>::max(), std::numeric_limits<std::int32_t>::min()}) {
        for (const auto& command : kMonthCommands) {
            EXPECT_EQ(err(command.name, month_args(command, year, 5)), refused) << command.name << " " << year;
            EXPECT_EQ(err(command.name, month_args(command, year, 13)), refused) << command.name << " " << year;
        }
        for (const auto& [name, more] : year_only) {
            json args = more;
            args["year"] = year;
            EXPECT_EQ(err(name, args), refused) << name << " " << year;
        }
    }
    EXPECT_EQ(rows("expenses"), expenses);

    // The first year is a year like any other: what is dated in it shows in its month and year.
    const auto source = ok_json("create_income_source", {{"name", "Salary"}, {"income_type", "employment"}})["id"];
    ok("create_income_entry", {{"source_id", source}, {"amount_cents", 250}, {"date", "0000-01-15"}, {"account_id", nullptr}});
    const auto early = ok_json("create_expense", expense_args("0000-01-15"))["id"];
    for (const auto& command : kMonthCommands)
        for (const int year : {0, 9999}) EXPECT_TRUE(call(command.name, month_args(command, year, 1)).ok) << command.name;
    const auto january = ok_json("get_expenses", {{"year", 0}, {"month", 1}});
    ASSERT_EQ(january.size(), 2u);
    EXPECT_EQ(january[0]["date"], "0000-01-31");  // the recurring expense the loop applied
    EXPECT_EQ(january[1]["id"], early);
    EXPECT_EQ(ok_json("get_spending_breakdown", {{"year", 0}, {"month", 1}})[0]["spent_cents"], 5'002 + 700);
    EXPECT_EQ(ok("get_income_total", {{"year", 0}, {"month", 1}}), R"({"total_cents":250,"month":"0000-01"})");
    EXPECT_EQ(ok_json("get_income_source_year_totals", {{"year", 0}})[0]["total_cents"], 250);
    const auto summary = ok_json("get_yearly_summary", {{"year", 0}});
    EXPECT_EQ(summary["total_spent_cents"], 5'002 + 700);
    EXPECT_EQ(summary["available_years"].back(), 0);
}

// Two incomes at the limit, or charges on a card, cannot take a balance past 12 integer digits:
// the write is refused on its amount and nothing is stored.
TEST_F(OddInput, BalancesStayWithinTheMoneyLimit) {
    const std::string too_large =
        R"({"field":"amount_cents","message":"Amount is too large for this account's balance","type":"validation"})";
    const auto savings = account("Savings", "savings", 0);
    const auto card = account("Visa", "credit_card", 0);
    const auto source = ok_json("create_income_source", {{"name", "Salary"}, {"income_type", "employment"}})["id"].get<std::int64_t>();
    const json income = {{"source_id", source}, {"amount_cents", money::kMaxCents}, {"date", "2026-03-01"}, {"account_id", savings}};
    ok("create_income_entry", income);
    const auto entries = rows("income_entries");
    const auto audits = audit_rows();
    EXPECT_EQ(err("create_income_entry", {{"source_id", source}, {"amount_cents", 1}, {"date", "2026-03-01"}, {"account_id", savings}}),
              too_large);
    EXPECT_EQ(balance(savings), money::kMaxCents);
    EXPECT_EQ(rows("income_entries"), entries);
    EXPECT_EQ(audit_rows(), audits);

    // A card's debt grows with each charge, up to the limit and no further.
    json charge = expense_args("2026-03-01");
    charge["account_id"] = card;
    charge["amount_cents"] = money::kMaxCents;
    ok("create_expense", charge);
    charge["amount_cents"] = 1;
    const auto expenses = rows("expenses");
    EXPECT_EQ(err("create_expense", charge), too_large);
    EXPECT_EQ(balance(card), money::kMaxCents);
    EXPECT_EQ(rows("expenses"), expenses);
    // Moving back towards zero is fine.
    EXPECT_TRUE(call("create_income_entry", {{"source_id", source}, {"amount_cents", 1}, {"date", "2026-03-01"}, {"account_id", card}}).ok);
    EXPECT_EQ(balance(card), money::kMaxCents - 1);
}

TEST_F(OddInput, OdometerReadingsAndIntervalsStopAtTenMillionKilometres) {
    const std::string odometer = R"({"field":"odometer_km","message":"Odometer must be at most 10,000,000 km","type":"validation"})";
    const std::string interval = R"({"field":"interval_km","message":"Interval km must be at most 10,000,000","type":"validation"})";
    const auto vehicle = ok_json("create_vehicle", {{"odometer_km", 10'000'000}, {"use_default_template", true}});
    const auto id = vehicle["id"].get<std::int64_t>();
    const auto v = ok_json("get_vehicle", {{"id", id}});
    const auto task = v["tasks"][0]["id"].get<std::int64_t>();
    const auto before = rows("vehicles");
    for (const std::int64_t km : {std::int64_t{10'000'001}, std::numeric_limits<std::int64_t>::max()}) {
        EXPECT_EQ(err("create_vehicle", {{"odometer_km", km}}), odometer);
        EXPECT_EQ(err("update_vehicle_odometer", {{"vehicle_id", id}, {"odometer_km", km}}), odometer);
        EXPECT_EQ(err("log_maintenance_service", {{"input", {{"task_id", task}, {"service_date", "2026-03-02"}, {"odometer_km", km}}}}),
                  odometer);
        EXPECT_EQ(err("log_custom_service", {{"input", {{"vehicle_id", id}, {"custom_service_name", "Wash"},
                                                        {"service_date", "2026-03-02"}, {"odometer_km", km}}}}),
                  odometer);
        EXPECT_EQ(err("update_maintenance_task", {{"task_id", task}, {"interval_km", km}, {"interval_months", 0}}), interval);
        EXPECT_EQ(err("add_maintenance_task", {{"input", {{"vehicle_id", id}, {"custom_task_name", "Wax"}, {"interval_km", km}}}}),
                  interval);
        EXPECT_EQ(err("create_vehicle", {{"odometer_km", 1}, {"use_default_template", false},
                                         {"custom_tasks", json::array({{{"task_type_key", "engine_oil_filter"}, {"interval_km", km}, {"interval_months", 0}}})}}),
                  R"({"field":"custom_tasks","message":"Interval km must be at most 10,000,000","type":"validation"})");
    }
    EXPECT_EQ(rows("vehicles"), before);
    EXPECT_TRUE(call("update_maintenance_task", {{"task_id", task}, {"interval_km", 10'000'000}, {"interval_months", 0}}).ok);
}
