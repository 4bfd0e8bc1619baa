// The recurring income template commands through the dispatcher: field checks, order, audit rows.
#include <gtest/gtest.h>

#include "support/dataset.hpp"

using namespace tavio;
using nlohmann::json;

namespace {

class RecurringIncome : public test::Dataset {
protected:
    // Goes through the command rather than SQL, so each call also leaves an audit row, which the
    // row count in the audit test includes.
    std::int64_t source(const std::string& name) {
        return json::parse(ok("create_income_source", {{"name", name}, {"income_type", "employment"}}))["id"]
            .get<std::int64_t>();
    }
    // Without an account the key is still sent, with an explicit null. Leaving the key out is a
    // separate case, which a test makes by erasing it.
    json template_args(std::int64_t source_id, std::int64_t amount, int day,
                       std::optional<std::int64_t> account = std::nullopt) {
        return {{"source_id", source_id},
                {"amount_cents", amount},
                {"day_of_month", day},
                {"account_id", account ? json(*account) : json(nullptr)}};
    }
};

// Update and delete share this answer for an unknown id. It names no field, because it comes from
// the lookup and not from a field check.
const std::string kNotFound = R"({"message":"Recurring income template not found","type":"database"})";

}  // namespace

TEST_F(RecurringIncome, FieldChecksComeInOrderAndRefuseBeforeAnythingIsWritten) {
    const auto s = source("Salary");
    const auto acct = account("Chequing", "chequing");
    const std::string day = R"({"field":"day_of_month","message":"Day of month must be between 1 and 31","type":"validation"})";
    const std::string amount = R"({"field":"amount_cents","message":"Amount must be greater than $0","type":"validation"})";
    struct Case {
        json args;
        std::string answer;
    };
    // Some rows break two rules at once, and the answer shows which check comes first. With source
    // 999 and day 0 the day is reported, and with amount 0 and day 40 the amount is, so the order
    // is amount, day, source. The other rows break one rule each.
    const Case cases[] = {
        {template_args(999, 100, 0), day},  // the day is checked before the source
        {template_args(999, 100, 32), day},
        {template_args(s, 0, 40), amount},  // and the amount before the day
        {template_args(s, 100'000'000'000'000, 1),
         R"({"field":"amount_cents","message":"Amount is too large","type":"validation"})"},
        {template_args(999, 100, 1),
         R"({"field":"source_id","message":"Income source not found","type":"validation"})"},
        {template_args(s, 100, 1, 999), R"({"field":"account_id","message":"Account not found","type":"validation"})"},
    };
    for (const auto& tc : cases) EXPECT_EQ(err("create_recurring_income_template", tc.args), tc.answer) << tc.args.dump();

    // An update runs the same checks before it looks for the template.
    for (const auto& tc : cases) {
        json args = tc.args;
        // No template has id 999, so an update that looked for it first would answer not found in
        // place of the field error expected here.
        args["id"] = 999;
        args["is_active"] = true;
        EXPECT_EQ(err("update_recurring_income_template", args), tc.answer) << tc.args.dump();
    }
    // Every field passes its check here, the account included, so the not found answer can only
    // come from the template lookup.
    json valid = template_args(s, 100, 1, acct);
    valid["id"] = 999;
    valid["is_active"] = false;
    EXPECT_EQ(err("update_recurring_income_template", valid), kNotFound);
    EXPECT_EQ(err("delete_recurring_income_template", {{"id", 999}}), kNotFound);

    // These two counts cover all the refused calls above. The audit count is limited to templates
    // because creating the source and the account left rows of their own.
    EXPECT_EQ(count("SELECT count(*) FROM recurring_income_templates"), 0);
    EXPECT_EQ(count("SELECT count(*) FROM audit_log WHERE entity_type = 'recurring_income_template'"), 0);
}

TEST_F(RecurringIncome, TemplatesAreListedBySourceThenIdAndEveryChangeIsAudited) {
    const auto lower = source("salary");
    const auto upper = source("Bonus");
    const auto acct = account("Chequing", "chequing");
    // The raw text is kept because the audit rows are later compared with it character by
    // character.
    const std::string created = ok("create_recurring_income_template", template_args(lower, 5000, 15, acct));
    // Parsed only to take the two timestamps, which can't be known beforehand. Everything else in
    // the expected text is fixed, field order included.
    const json t = json::parse(created);
    EXPECT_EQ(created, R"({"id":1,"source_id":1,"source_name":"salary","income_type":"employment","amount_cents":5000,)"
                       R"("day_of_month":15,"account_id":)" +
                           std::to_string(acct) + R"(,"is_active":true,"created_at":")" +
                           t["created_at"].get<std::string>() + R"(","updated_at":")" +
                           t["updated_at"].get<std::string>() + R"("})");
    // No entry until the next start.
    EXPECT_EQ(count("SELECT count(*) FROM income_entries"), 0);

    // An absent account_id is no account.
    json no_account = template_args(lower, 100, 1);
    no_account.erase("account_id");
    EXPECT_EQ(json::parse(ok("create_recurring_income_template", no_account))["account_id"], nullptr);
    ok("create_recurring_income_template", template_args(upper, 100, 1));

    // No account is passed, so this update also clears the one set at creation. The amount goes
    // from 5000 to 6000 and the day from 15 to 31.
    json pause = template_args(lower, 6000, 31);
    pause["id"] = 1;
    pause["is_active"] = false;
    const std::string updated = ok("update_recurring_income_template", pause);
    EXPECT_EQ(json::parse(updated)["is_active"], false);
    EXPECT_EQ(json::parse(updated)["account_id"], nullptr);

    // "salary" was created first and has the lower source id, so sorting by source id would give
    // 1, 2, 3. Template 3 in front shows that the source name decides, and the template id settles
    // the order within one source.
    std::vector<std::int64_t> order;
    for (const auto& row : json::parse(ok("get_recurring_income_templates"))) order.push_back(row["id"]);
    EXPECT_EQ(order, (std::vector<std::int64_t>{3, 1, 2}));  // "Bonus" before "salary"; paused ones listed

    EXPECT_EQ(ok("delete_recurring_income_template", {{"id", 1}}), "null");
    const auto rows = audit_rows();
    ASSERT_EQ(rows.size(), 8u);  // the two sources, the account, three creates, update, delete
    // Index 3 is the first template row, after two sources and one account. The rows then form a
    // chain: the old side of the update is the create answer, and the old side of the delete is
    // the update answer.
    EXPECT_EQ(rows[3], "recurring_income_template|1|create|NULL|" + created);
    EXPECT_EQ(rows[rows.size() - 2], "recurring_income_template|1|update|" + created + "|" + updated);
    EXPECT_EQ(rows.back(), "recurring_income_template|1|delete|" + updated + "|NULL");
}

