// The recurring expense template commands through the dispatcher: field checks, the audit rows
// of create, update and delete, the list order, and the manual apply of a month.
#include <gtest/gtest.h>

#include "support/dataset.hpp"

using namespace tavio;
using nlohmann::json;

namespace {

class RecurringCommands : public test::Dataset {
protected:
    // The base setup has to come first, since the commands need its dataset. The group and the
    // category add nothing to audit_rows(), which is why the tests below can expect it empty or
    // count only template rows.
    void SetUp() override {
        Dataset::SetUp();
        const auto group = json::parse(ok("create_budget_group", {{"name", "Home"}}))["id"].get<std::int64_t>();
        bills_ = json::parse(ok("create_budget_category", {{"group_id", group}, {"name", "Bills"}, {"target_cents", 1}}))
                     ["id"]
                         .get<std::int64_t>();
    }
    // The defaults are valid, so a caller overrides just the values it wants to break. The
    // category is the one made in SetUp.
    json fields(const std::string& merchant, std::int64_t amount = 5000, int day = 15) {
        return {{"merchant", merchant}, {"amount_cents", amount}, {"budget_category_id", bills_}, {"day_of_month", day}};
    }
    std::int64_t bills_ = 0;
};

}  // namespace

TEST_F(RecurringCommands, FieldChecksComeInOrderAndBeforeTheIdIsLookedUp) {
    // Builds the exact refusal text from the field and the message, with the keys in the order the
    // command answers them.
    const auto validation = [](const std::string& field, const std::string& message) {
        return R"({"field":")" + field + R"(","message":")" + message + R"(","type":"validation"})";
    };
    // The first row breaks merchant, amount and day together and the second breaks amount and day,
    // which fixes the order of the checks. A space followed by U+2003 counts as a blank merchant.
    // The large amount, 100,000,000,000,000 cents, is one cent above the maximum named in its
    // message.
    const std::pair<json, std::string> cases[] = {
        {fields(" \u2003", 0, 0), validation("merchant", "Merchant name is required")},
        {fields("Rent", 0, 0), validation("amount_cents", "Amount must be greater than $0")},
        {fields("Rent", -5), validation("amount_cents", "Amount must be greater than $0")},
        {fields("Rent", 100'000'000'000'000), validation("amount_cents", "Amount must be at most $999,999,999,999.99")},
        {fields("Rent", 5000, 0), validation("day_of_month", "Day of month must be between 1 and 31")},
        {fields("Rent", 5000, 32), validation("day_of_month", "Day of month must be between 1 and 31")},
    };
    for (const auto& [args, answer] : cases) {
        EXPECT_EQ(err("create_recurring_template", args), answer) << args.dump();
        json edit = args;
        // The id is unknown on purpose: a field error in answer to it shows that the fields are
        // checked before the lookup.
        edit["id"] = 999;
        edit["is_active"] = true;
        EXPECT_EQ(err("update_recurring_template", edit), answer) << args.dump();
    }
    // With all fields valid the update gets as far as the lookup, and the missing template is what
    // it reports.
    json edit = fields("Rent");
    edit["id"] = 999;
    edit["is_active"] = true;
    EXPECT_EQ(err("update_recurring_template", edit), R"({"message":"Recurring template not found","type":"database"})");
    EXPECT_EQ(err("delete_recurring_template", {{"id", 999}}),
              R"({"message":"Recurring template not found","type":"database"})");
    // An unknown category fails on the foreign key; nothing is stored or audited.
    json unknown = fields("Rent");
    unknown["budget_category_id"] = 999;
    EXPECT_EQ(err("create_recurring_template", unknown),
              R"({"message":"FOREIGN KEY constraint failed","type":"database"})");
    // Holds for every refused create in this test, those stopped by a field check as well as the
    // one stopped by the foreign key.
    EXPECT_EQ(count("SELECT COUNT(*) FROM recurring_expense_templates"), 0);
    EXPECT_TRUE(audit_rows().empty());
}

TEST_F(RecurringCommands, CreateUpdateDeleteAreAuditedAndTheListHoldsPausedOnes) {
    // The merchant is sent with spaces around it and comes back as "rent", so the trimmed text is
    // what gets stored and audited.
    const std::string created = ok("create_recurring_template", fields("  rent ", 150000, 1));
    const json t = json::parse(created);
    EXPECT_EQ(t["merchant"], "rent");
    EXPECT_EQ(t["is_active"], true);
    ok("create_recurring_template", fields("Zed", 100, 31));
    ok("create_recurring_template", fields("Apple", 100, 1));

    // Pause it, with every field replaced; created_at stays.
    ASSERT_TRUE(c().execute("UPDATE recurring_expense_templates SET updated_at = '2000-01-01 00:00:00'"));
    // Read after the direct SQL, because that changed updated_at and the create answer no longer
    // matches the row. Index 2 is "rent", the last in list order. ordered_json keeps the answered
    // field order, which the audit text needs; plain json would sort the keys.
    const std::string before = nlohmann::ordered_json::parse(ok("get_recurring_templates"))[2].dump();
    json edit = fields("rent", 160000, 2);
    edit["id"] = t["id"];
    edit["is_active"] = false;
    const std::string updated = ok("update_recurring_template", edit);
    const json u = json::parse(updated);
    EXPECT_EQ(u["is_active"], false);
    EXPECT_EQ(u["created_at"], t["created_at"]);
    EXPECT_NE(u["updated_at"], "2000-01-01 00:00:00");

    std::vector<std::string> names;
    for (const auto& row : json::parse(ok("get_recurring_templates"))) names.push_back(row["merchant"]);
    // The order goes by character code: "Z" comes before "r", while a comparison that ignores case
    // would put "rent" before "Zed".
    EXPECT_EQ(names, (std::vector<std::string>{"Apple", "Zed", "rent"}));  // upper case first

    ok("delete_recurring_template", {{"id", t["id"]}});
    const auto rows = audit_rows();
    // Three creates, one update and one delete make five. Rows 1 and 2 belong to "Zed" and
    // "Apple", and the direct SQL added none.
    ASSERT_EQ(rows.size(), 5u);
    const std::string id = t["id"].dump();
    EXPECT_EQ(rows[0], "recurring_template|" + id + "|create|NULL|" + created);
    EXPECT_EQ(rows[3], "recurring_template|" + id + "|update|" + before + "|" + updated);
    EXPECT_EQ(rows[4], "recurring_template|" + id + "|delete|" + updated + "|NULL");
}

TEST_F(RecurringCommands, ApplyMakesOneExpensePerActiveTemplateAndIsIdempotent) {
    // Day 31 doesn't exist in February, so the expense is dated on the last day of the month, the
    // 28th in 2025.
    ok("create_recurring_template", fields("Water", 3000, 31));
    // Parsed in answer order so that dumping the element again gives the same text as its audit
    // row.
    const auto made = nlohmann::ordered_json::parse(ok("apply_recurring_expenses", {{"year", 2025}, {"month", 2}}));
    ASSERT_EQ(made.size(), 1u);
    EXPECT_EQ(made[0]["date"], "2025-02-28");
    EXPECT_EQ(made[0]["source"], "recurring");
    EXPECT_EQ(made[0]["account_id"], nullptr);
    EXPECT_EQ(audit_rows().back(), "expense|" + made[0]["id"].dump() + "|create|NULL|" + made[0].dump());
    // The month already has this template's expense, so a second apply makes nothing and answers
    // an empty list, not an error.
    EXPECT_EQ(ok("apply_recurring_expenses", {{"year", 2025}, {"month", 2}}), "[]");
    EXPECT_EQ(err("apply_recurring_expenses", {{"year", 2025}, {"month", 13}}),
              R"({"field":"month","message":"Month must be between 1 and 12","type":"validation"})");
    EXPECT_EQ(err("apply_recurring_expenses", {{"year", -1}, {"month", 1}}),
              R"({"field":"year","message":"Year must be between 0 and 9999","type":"validation"})");
}
