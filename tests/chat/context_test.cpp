/*
 * Checks the text handed to the chat model: a summary built from the budget database for a given
 * date, and the system prompt that ends with it. The database tests insert records, build the
 * summary and compare its wording, since ids, amounts and headings are all plain text there.
 * Budget, account and asset amounts appear in cents, income in dollars.
 */
#include <gtest/gtest.h>

#include "chat/context.hpp"
#include "db/account.hpp"
#include "db/asset.hpp"
#include "db/vehicle.hpp"
#include "support/budget_db.hpp"

namespace tavio {
namespace {

using namespace std::chrono;

// A fixed day, so that the March records below count as the current month whenever the test runs.
constexpr year_month_day kMarch{year{2026}, month{3}, day{14}};

class ChatContext : public test::BudgetDb {};

TEST_F(ChatContext, EmptyDataset) {
    // With no records the headings still appear, and some sections say in words that there is
    // nothing. The whole text is compared, blank lines included.
    EXPECT_EQ(chat::build_context(c(), year_month_day{year{2026}, month{1}, day{5}}),
              "Budget Summary (2026-01):\n"
              "  Total budget: 0 cents\n"
              "  Total spent: 0 cents\n"
              "  Remaining: 0 cents\n"
              "\n"
              "Budget Groups: none yet.\n"
              "\n"
              "Budget Categories:\n"
              "\n"
              "Accounts:\n"
              "\n"
              "Assets:\n"
              "\n"
              "No income recorded for the current month.\n"
              "\n"
              "Maintenance Tracking: No vehicles registered.\n"
              "\n");
}

TEST_F(ChatContext, SmallDatasetListsEveryRecordWithItsId) {
    const auto needs = group("Needs");
    const auto groceries = category(needs, "Groceries", 50000);
    expense(groceries, 12345, "2026-03-02");
    auto card = db::account::insert_account(c(), {"Visa", "Some Bank", "credit_card", "CAD"}).value();
    ASSERT_TRUE(db::account::update_account_balance(c(), card.id, -45000));
    auto house = db::asset::insert_asset(c(), {"House", "real_estate", 100}).value();
    income(123456, "2026-03-01");
    // The later entry is listed first in the expected text. The total is 123456 + 5 = 123461
    // cents, shown as $1234.61.
    income(5, "2026-03-03");
    records::CreateVehicleInput v;
    v.make = "Honda";
    v.model = "Civic";
    v.year = 2018;
    v.odometer_km = 84000;
    const auto vehicle = db::vehicle::insert_vehicle(c(), v).value();

    const std::string text = chat::build_context(c(), kMarch);
    // Looks for separate pieces because the number of alerts between "Alerts: " and " tasks need
    // attention" is not fixed here.
    for (const std::string& expected : {
             std::string("Budget Summary (2026-03):\n  Total budget: 50000 cents\n  Total spent: 12345 cents\n"),
             std::string("Budget Groups (the only valid group_name values):\n  - Needs\n\n"),
             std::string("  - Groceries (group: Needs): target 50000 cents, spent 12345 cents\n"),
             "Accounts:\n  - Visa (id=" + std::to_string(card.id) + ", Some Bank, credit_card): -45000 cents\n\n",
             "Assets:\n  - House (id=" + std::to_string(house.id) + ", real_estate): 100 cents\n\n",
             std::string("Income this month:\n  - Pay (employment): $0.05\n  - Pay (employment): $1234.56\n"
                         "Total income: $1234.61\n\n"),
             std::string("Maintenance Tracking:\n  Vehicles: 1\n  Alerts: "),
             " tasks need attention\n\n  - 2018 Honda Civic (id=" + std::to_string(vehicle.id) + ", odometer=84000 km)\n\n",
         })
        EXPECT_NE(text.find(expected), std::string::npos) << expected << "\nin:\n" << text;
}

TEST_F(ChatContext, CategoryWithoutItsGroupShowsUnknown) {
    const auto g = group("Gone");
    category(g, "Orphan", 100);
    // With foreign keys off, SQLite deletes the group and leaves the category pointing at a row
    // that is gone. Enforcement is turned on again afterwards.
    ASSERT_TRUE(c().execute_batch("PRAGMA foreign_keys = OFF; DELETE FROM budget_groups; PRAGMA foreign_keys = ON;"));
    const std::string text = chat::build_context(c(), kMarch);
    EXPECT_NE(text.find("Budget Groups: none yet.\n\n"), std::string::npos);
    EXPECT_NE(text.find("  - Orphan (group: unknown): target 100 cents, spent 0 cents\n"), std::string::npos) << text;
}

TEST(ChatPrompt, FillsTheDateAndEndsWithTheDataText) {
    const std::string prompt = chat::system_prompt("2026-03-14", "DATA\n");
    EXPECT_NE(prompt.find("Today's date is 2026-03-14."), std::string::npos);
    EXPECT_TRUE(prompt.ends_with("Current Financial Data:\nDATA\n\n"));
    // Spot checks of wording the prompt must contain, such as the names of its fenced blocks and
    // JSON keys.
    for (const char* literal : {"```tool_call", "```action", "\"tool\"", "\"params\"", "query_maintenance_history",
                                "batch_actions", "### One action per response", "$1.00 (placeholder)"})
        EXPECT_NE(prompt.find(literal), std::string::npos) << literal;
    // The amount is in cents, and the minus sign goes after the dollar sign.
    EXPECT_EQ(chat::dollars(-45000), "$-450.00");
    EXPECT_EQ(chat::dollars(5), "$0.05");
}

}  // namespace
}  // namespace tavio
