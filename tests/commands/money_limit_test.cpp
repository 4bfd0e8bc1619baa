// The one money limit, through the dispatcher: every command that takes an amount refuses one
// beyond 12 integer digits of dollars (either way) on its field and writes nothing, and takes the
// largest one that fits.
#include <gtest/gtest.h>

#include <limits>

#include "base/money.hpp"
#include "support/dataset.hpp"

using namespace tavio;
using nlohmann::json;

namespace {

// Amounts are in cents: fourteen nines are $999,999,999,999.99, twelve digits of dollars and two
// of cents.
constexpr std::int64_t kFits = 99'999'999'999'999;
// One cent more than `kFits`, or $1,000,000,000,000.00, the first amount with a thirteenth dollar
// digit.
constexpr std::int64_t kTooLarge = 100'000'000'000'000;
constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
// This value has no positive counterpart in 64 bits, so a limit check that simply negated the
// amount would overflow on it.
constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();

// Seeds the rows that the update commands and the foreign ids in the argument builders refer to.
// With those ids real, the amount is the only thing left for a command to refuse.
class MoneyLimit : public test::Dataset {
protected:
    // The order matters, because later seeds use the ids of earlier ones: the group comes before
    // its category, the category before the expense and the recurring template, and the income
    // source before its entry and its template.
    void SetUp() override {
        test::Dataset::SetUp();
        chequing = account("Chequing", "chequing", 1'000'00);
        group = ok_json("create_budget_group", {{"name", "Home"}})["id"].get<std::int64_t>();
        // The target of 100 cents is counted again in the month summary test, where it is the last
        // term of the expected total.
        category = ok_json("create_budget_category", {{"group_id", group}, {"name", "Rent"}, {"target_cents", 100}})["id"]
                       .get<std::int64_t>();
        expense = ok_json("create_expense", {{"merchant", "Market"}, {"amount_cents", 500}, {"budget_category_id", category},
                                             {"date", "2025-03-01"}, {"account_id", nullptr}})["id"]
                      .get<std::int64_t>();
        recurring = ok_json("create_recurring_template", {{"merchant", "Gym"}, {"amount_cents", 500},
                                                          {"budget_category_id", category}, {"day_of_month", 3}})["id"]
                        .get<std::int64_t>();
        source = ok_json("create_income_source", {{"name", "Salary"}, {"income_type", "employment"}})["id"].get<std::int64_t>();
        entry = ok_json("create_income_entry", {{"source_id", source}, {"amount_cents", 500}, {"date", "2025-03-01"},
                                                {"account_id", nullptr}})["id"]
                    .get<std::int64_t>();
        income_template = ok_json("create_recurring_income_template", {{"source_id", source}, {"amount_cents", 500},
                                                                       {"day_of_month", 1}, {"account_id", nullptr}})["id"]
                              .get<std::int64_t>();
        project = ok_json("create_project", {{"name", "Trip"}, {"target_cents", 500}, {"target_date", nullptr},
                                             {"priority", nullptr}, {"icon", nullptr}, {"color", nullptr}})["id"]
                      .get<std::int64_t>();
        asset = ok_json("create_asset", {{"name", "Car"}, {"asset_type", "vehicle"}, {"value_cents", 1}})["id"]
                    .get<std::int64_t>();
    }

    // Every row of the tables amounts are written to, as text.
    std::string everything() {
        std::string out;
        // `audit_log` and `net_worth_snapshots` are in the list as well, so a refused command that
        // still left an extra row in one of them would change the text.
        for (const char* table : {"accounts", "budget_categories", "expenses", "recurring_templates", "income_entries",
                                  "recurring_income_templates", "projects", "project_contributions", "passive_assets",
                                  "config", "audit_log", "net_worth_snapshots"}) {
            auto r = db::with_db(*state_, [&](db::Connection& c) -> Result<std::vector<std::string>> {
                auto st = TRY(c.prepare(std::string("SELECT json_array(*) FROM ") + table + " ORDER BY 1"));
                return st.all([](const db::Row& row) { return row.get<std::string>(0); });
            });
            if (!r) return r.error().message;
            for (const auto& row : *r) out += std::string(table) + " " + row + "\n";
        }
        return out;
    }

public:  // the seeds' ids, read by the table's argument builders
    // These are public because the builders reach them through a `const MoneyLimit&`. A test body
    // belongs to a class derived from this one, and C++ does not let it read protected members
    // through a reference to the base.
    std::int64_t chequing = 0, group = 0, category = 0, expense = 0, recurring = 0, source = 0, entry = 0,
                 income_template = 0, project = 0, asset = 0;
};

// One row stands for one amount field, not one command, so a command with several amounts has
// several rows.
struct AmountCommand {
    std::string name;
    // The test writes the amount into the arguments under this key and expects the same name back
    // as the refusal's `field`.
    std::string field;  // the amount's key, and the field of the refusal
    std::string message;
    // Gets the fixture as a parameter, so a builder captures nothing and reads the seeds' ids when
    // it is called.
    std::function<json(const MoneyLimit&)> args;  // everything but the amount
    // True for the account balance and the two asset values. For the others, a negative amount is
    // expected to be refused whatever its size.
    bool takes_negative = false;                  // a negative amount within the limit is accepted
};

}  // namespace

// Runs the table twice, and the order matters: the refusals come first, while the tables can still
// be compared with their seeded state, and the accepted amounts second, since those do write.
TEST_F(MoneyLimit, EveryAmountStopsAtTwelveIntegerDigits) {
    const std::vector<AmountCommand> commands = {
        {"update_account_balance", "balance_cents", "Balance is too large",
         [](const MoneyLimit& t) { return json{{"id", t.chequing}}; }, true},
        {"create_asset", "value_cents", "Value is too large",
         [](const MoneyLimit&) { return json{{"name", "House"}, {"asset_type", "real_estate"}}; }, true},
        {"update_asset_value", "value_cents", "Value is too large",
         [](const MoneyLimit& t) { return json{{"id", t.asset}}; }, true},
        {"create_budget_category", "target_cents", "Target is too large",
         [](const MoneyLimit& t) { return json{{"group_id", t.group}, {"name", "Food"}}; }},
        {"update_budget_category", "target_cents", "Target is too large",
         [](const MoneyLimit& t) { return json{{"id", t.category}, {"name", nullptr}}; }},
        {"create_expense", "amount_cents", "Amount must be at most $999,999,999,999.99",
         [](const MoneyLimit& t) {
             return json{{"merchant", "Shop"}, {"budget_category_id", t.category}, {"date", "2025-03-02"},
                         {"account_id", nullptr}};
         }},
        {"update_expense", "amount_cents", "Amount must be at most $999,999,999,999.99",
         [](const MoneyLimit& t) {
             return json{{"id", t.expense}, {"merchant", "Shop"}, {"budget_category_id", t.category},
                         {"date", "2025-03-02"}, {"account_id", nullptr}};
         }},
        {"create_recurring_template", "amount_cents", "Amount must be at most $999,999,999,999.99",
         [](const MoneyLimit& t) {
             return json{{"merchant", "Gym"}, {"budget_category_id", t.category}, {"day_of_month", 4}};
         }},
        {"update_recurring_template", "amount_cents", "Amount must be at most $999,999,999,999.99",
         [](const MoneyLimit& t) {
             return json{{"id", t.recurring}, {"merchant", "Gym"}, {"budget_category_id", t.category},
                         {"day_of_month", 4}, {"is_active", true}};
         }},
        {"create_income_entry", "amount_cents", "Amount is too large",
         [](const MoneyLimit& t) { return json{{"source_id", t.source}, {"date", "2025-03-02"}, {"account_id", nullptr}}; }},
        {"update_income_entry", "amount_cents", "Amount is too large",
         [](const MoneyLimit& t) {
             return json{{"id", t.entry}, {"source_id", t.source}, {"date", "2025-03-02"}, {"account_id", nullptr}};
         }},
        {"create_recurring_income_template", "amount_cents", "Amount is too large",
         [](const MoneyLimit& t) { return json{{"source_id", t.source}, {"day_of_month", 2}, {"account_id", nullptr}}; }},
        {"update_recurring_income_template", "amount_cents", "Amount is too large",
         [](const MoneyLimit& t) {
             return json{{"id", t.income_template}, {"source_id", t.source}, {"day_of_month", 2},
                         {"account_id", nullptr}, {"is_active", true}};
         }},
        {"create_project", "target_cents", "Target amount is too large",
         [](const MoneyLimit&) {
             return json{{"name", "House"}, {"target_date", nullptr}, {"priority", nullptr}, {"icon", nullptr},
                         {"color", nullptr}};
         }},
        {"update_project", "target_cents", "Target amount is too large",
         [](const MoneyLimit& t) {
             return json{{"id", t.project}, {"name", "Trip"}, {"target_date", nullptr}, {"priority", nullptr},
                         {"icon", nullptr}, {"color", nullptr}};
         }},
        {"create_project_contribution", "amount_cents", "Contribution amount is too large",
         [](const MoneyLimit& t) {
             // In the second pass the first table row has already left this account at -`kFits`,
             // so taking the largest contribution here does not depend on the account holding
             // enough money.
             return json{{"project_id", t.project}, {"account_id", t.chequing}, {"date", "2025-03-02"}};
         }},
        {"set_retirement_pension_cents", "cents", "Pension amount is too large", [](const MoneyLimit&) { return json::object(); }},
        {"set_retirement_employer_pension_cents", "cents", "Pension amount is too large",
         [](const MoneyLimit&) { return json::object(); }},
        {"generate_project_advice", "remaining_cents", "Amount is too large",
         [](const MoneyLimit&) {
             // This command takes three amounts, so it has three rows. Each keeps the other two at
             // 100 or null, so that only the field under test can cause the refusal.
             return json{{"project_name", "Trip"}, {"required_monthly_cents", 100}, {"actual_monthly_cents", nullptr},
                         {"months_to_target", nullptr}, {"locale", "en"}};
         }},
        {"generate_project_advice", "required_monthly_cents", "Amount is too large",
         [](const MoneyLimit&) {
             return json{{"project_name", "Trip"}, {"remaining_cents", 100}, {"actual_monthly_cents", nullptr},
                         {"months_to_target", nullptr}, {"locale", "en"}};
         }},
        {"generate_project_advice", "actual_monthly_cents", "Amount is too large",
         [](const MoneyLimit&) {
             return json{{"project_name", "Trip"}, {"remaining_cents", 100}, {"required_monthly_cents", 100},
                         {"months_to_target", nullptr}, {"locale", "en"}};
         }},
    };
    // Taken after `SetUp`, so the seeds are part of the text and only what the refused calls write
    // can change it.
    const std::string before = everything();
    for (const auto& cmd : commands) {
        // One cent past the limit on either side, then the two ends of the 64-bit range, where
        // careless arithmetic in a check would wrap around.
        for (const std::int64_t v : {kTooLarge, kMax, -kTooLarge, kMin}) {
            json args = cmd.args(*this);
            args[cmd.field] = v;
            const auto answer = call(cmd.name, args);
            // Stops the whole test, because an accepted amount has already changed the tables and
            // its answer is not a refusal that the checks below could read.
            ASSERT_FALSE(answer.ok) << cmd.name << " " << v;
            const json refusal = answer.json();
            // Below the limit an amount that must be positive meets its own refusal first.
            if (v < 0 && !cmd.takes_negative) {
                // Only the kind of refusal is checked here. Which message and field a negative
                // amount gets is left open, since the rule on its sign may answer before the limit
                // does.
                EXPECT_EQ(refusal["type"], "validation") << cmd.name << " " << v << ": " << answer.text;
                continue;
            }
            // Compares the whole object, so an additional key fails as well as a wrong message.
            // The order of the keys does not matter to this comparison.
            EXPECT_EQ(refusal, (json{{"type", "validation"}, {"message", cmd.message}, {"field", cmd.field}}))
                << cmd.name << " " << v;
        }
    }
    // One comparison covers all the refused calls. It shows that something was written but not by
    // which command.
    EXPECT_EQ(everything(), before);

    // The largest amount that fits is taken (the advice needs an AI provider, so it is left out).
    for (const auto& cmd : commands) {
        if (cmd.name == "generate_project_advice") continue;
        // Commands that take negative amounts are tried at both ends of the range, the others at
        // the upper end alone. Both arms of the choice have to be vectors of the same type.
        for (const std::int64_t v : cmd.takes_negative ? std::vector<std::int64_t>{kFits, -kFits} : std::vector{kFits}) {
            // Rows pile up in this pass: `create_asset`, for one, runs twice with the name House,
            // and both calls must succeed.
            json args = cmd.args(*this);
            args[cmd.field] = v;
            const auto answer = call(cmd.name, args);
            EXPECT_TRUE(answer.ok) << cmd.name << " " << v << ": " << answer.text;
        }
    }
}

// Targets at the limit add up without leaving 64 bits: the month summary still answers.
TEST_F(MoneyLimit, MonthFiguresOfTargetsAtTheLimitStillAdd) {
    // The three new categories join the seeded one in the same group, so the summary has four
    // targets to add.
    for (const char* name : {"A", "B", "C"})
        ok("create_budget_category", {{"group_id", group}, {"name", name}, {"target_cents", kFits}});
    const auto summary = ok_json("get_budget_summary", {{"year", 2025}, {"month", 3}});
    // Three times 99,999,999,999,999 plus the seeded 100 is 300,000,000,000,097 cents, far below
    // the 64-bit maximum of about 9.2 * 10^18.
    EXPECT_EQ(summary["total_target_cents"], 3 * kFits + 100);
}
