// The expense commands through the dispatcher: balance moves of chequing and card accounts,
// the audit rows and snapshot that follow a write, the field checks, and failed writes that leave
// balances, audit log and snapshots as they were.
#include <gtest/gtest.h>

#include "support/dataset.hpp"
#include "support/log_capture.hpp"

using namespace tavio;
using nlohmann::json;

namespace {

class ExpenseCommands : public test::Dataset {
protected:
    void SetUp() override {
        Dataset::SetUp();
        pin_utc(std::chrono::sys_days{std::chrono::year{2025} / 3 / 15});
        const auto group = budget_group("Living");
        food_ = budget_category(group, "Groceries", 50000);
        fuel_ = budget_category(group, "Fuel", 50000);
    }

    json fields(const std::string& merchant, std::int64_t amount, json account = nullptr,
                const std::string& date = "2025-03-10") {
        return {{"merchant", merchant},
                {"amount_cents", amount},
                {"budget_category_id", food_},
                {"date", date},
                {"account_id", std::move(account)}};
    }
    std::int64_t balance(std::int64_t account) {
        return c().query_value<std::int64_t>("SELECT balance_cents FROM accounts WHERE id = ?1", account).value();
    }
    // Everything a failed write must leave as it was.
    std::string everything() {
        auto st = c().prepare("SELECT group_concat(id || ':' || balance_cents, ',') FROM accounts").value();
        const auto balances = st.one([](const db::Row& r) { return r.get<std::optional<std::string>>(0); }).value();
        auto ex = c().prepare("SELECT group_concat(id || merchant || amount_cents || budget_category_id || "
                              "COALESCE(account_id, '-') || date, '|') FROM expenses")
                      .value();
        const auto expenses = ex.one([](const db::Row& r) { return r.get<std::optional<std::string>>(0); }).value();
        std::string out = balances.value_or("") + "#" + expenses.value_or("") + "#";
        for (const auto& row : audit_rows()) out += row + "\n";
        for (const auto& row : snapshots()) out += row + "\n";
        return out;
    }

    std::int64_t food_ = 0, fuel_ = 0;
};

}  // namespace

TEST_F(ExpenseCommands, CreateStoresTheTrimmedMerchantAndAuditsTheRecordText) {
    const std::string created = ok("create_expense", fields("  Corner Market\u3000", 2500));
    const json e = json::parse(created);
    EXPECT_EQ(created, R"({"id":1,"merchant":"Corner Market","amount_cents":2500,"budget_category_id":)" +
                           std::to_string(food_) + R"(,"account_id":null,"date":"2025-03-10","source":"manual",)"
                           R"("created_at":")" + e["created_at"].get<std::string>() + R"("})");
    // Without an account: the expense's row only, no snapshot.
    EXPECT_EQ(audit_rows(), (std::vector<std::string>{"expense|1|create|NULL|" + created}));
    EXPECT_TRUE(snapshots().empty());

    // Absent and null account_id are the same; a date that is no day written YYYY-MM-DD is refused.
    json absent = fields("Kiosk", 100, nullptr, "10/03/2025");
    absent.erase("account_id");
    EXPECT_EQ(err("create_expense", absent),
              R"j({"field":"date","message":"Date must be a valid date (YYYY-MM-DD)","type":"validation"})j");
    absent["date"] = "2025-03-09";
    EXPECT_EQ(json::parse(ok("create_expense", absent))["date"], "2025-03-09");
    EXPECT_EQ(json::parse(ok("get_latest_expense"))["merchant"], "Corner Market");  // greatest date text
}

TEST_F(ExpenseCommands, WritesMoveChequingAndCardBalancesAndAuditEachMove) {
    const auto chq = account("Everyday", "chequing", 10000);
    const auto card = account("Visa", "credit_card", -10000);
    const auto a = std::to_string(chq), b = std::to_string(card);
    const auto before = audit_rows().size();

    // Create against chequing: 10000 -> 7500.
    const json e = json::parse(ok("create_expense", fields("Market", 2500, chq)));
    EXPECT_EQ(balance(chq), 7500);
    auto rows = audit_rows();
    ASSERT_EQ(rows.size(), before + 2);
    EXPECT_EQ(rows[before + 1], "account|" + a + "|balance_update|10000|7500");

    // Only the amount: one merged row for the account, from the balance before the edit.
    json edit = fields("Market", 3000, chq);
    edit["id"] = e["id"];
    ok("update_expense", edit);
    EXPECT_EQ(balance(chq), 7000);
    EXPECT_EQ(audit_rows().back(), "account|" + a + "|balance_update|7500|7000");

    // Saved unchanged: a row with equal texts is still written, and a snapshot taken.
    const auto n = audit_rows().size();
    ok("update_expense", edit);
    rows = audit_rows();
    ASSERT_EQ(rows.size(), n + 2);
    EXPECT_EQ(rows.back(), "account|" + a + "|balance_update|7000|7000");

    // Across accounts: chequing credited back, the card's debt grows by the new amount.
    edit["account_id"] = card;
    edit["amount_cents"] = 2500;
    const std::string old_json = nlohmann::ordered_json::parse(ok("get_expenses", {{"year", 2025}, {"month", 3}}))[0].dump();
    const std::string moved = ok("update_expense", edit);
    EXPECT_EQ(balance(chq), 10000);
    EXPECT_EQ(balance(card), -12500);
    rows = audit_rows();
    const std::string id = e["id"].dump();
    EXPECT_EQ(std::vector<std::string>(rows.end() - 3, rows.end()),
              (std::vector<std::string>{"expense|" + id + "|update|" + old_json + "|" + moved,
                                        "account|" + a + "|balance_update|7000|10000",
                                        "account|" + b + "|balance_update|-10000|-12500"}));

    // Delete: the card is credited back; the row keeps the record as it was.
    ok("delete_expense", {{"id", e["id"]}});
    EXPECT_EQ(balance(card), -10000);
    rows = audit_rows();
    EXPECT_EQ(std::vector<std::string>(rows.end() - 2, rows.end()),
              (std::vector<std::string>{"expense|" + id + "|delete|" + moved + "|NULL",
                                        "account|" + b + "|balance_update|-12500|-10000"}));
    EXPECT_EQ(ok("get_expenses", {{"year", 2025}, {"month", 3}}), "[]");
    EXPECT_EQ(ok("get_latest_expense"), "null");
    // One snapshot row per UTC day, brought up to date by every move.
    ASSERT_EQ(snapshots().size(), 1u);
    EXPECT_EQ(snapshots()[0].substr(0, 17), "2025-03-15 0 {\"ca");
}

TEST_F(ExpenseCommands, FieldChecksAnswerTheirTextAndFieldAndWriteNothing) {
    const auto chq = account("Everyday", "chequing", 10000);
    const json e = json::parse(ok("create_expense", fields("Market", 2500, chq)));
    ok("delete_budget_category", {{"id", fuel_}});
    const std::string untouched = everything();

    struct Case {
        json args;
        std::string answer;
    };
    const auto with = [&](json f, const char* key, json v) {
        f[key] = std::move(v);
        return f;
    };
    const auto validation = [](const std::string& field, const std::string& message) {
        return R"({"field":")" + field + R"(","message":")" + message + R"(","type":"validation"})";
    };
    const Case cases[] = {
        {fields(" \t\u00a0", 0), validation("merchant", "Merchant name is required")},  // merchant before amount
        {fields("Market", 0), validation("amount_cents", "Amount must be greater than 0")},
        {fields("Market", -5, 999), validation("amount_cents", "Amount must be greater than 0")},
        {fields("Market", 100'000'000'000'000), validation("amount_cents", "Amount must be at most $999,999,999,999.99")},
        {with(fields("Market", 100, nullptr, ""), "budget_category_id", 999), validation("date", "Date is required")},
        {with(fields("Market", 100), "budget_category_id", 999),
         validation("budget_category_id", "Budget category not found")},
        {with(fields("Market", 100), "budget_category_id", fuel_),  // soft-deleted
         validation("budget_category_id", "Budget category not found")},
        {fields("Market", 100, 999), validation("account_id", "Account not found")},
        // A card balance that would leave 64 bits is refused by the move, and rolled back.
        {fields("Market", 99'999'999'999'999, chq), ""},
    };
    // Fill the chequing account near the bottom of 64 bits for the last case.
    // (past what the setter accepts: only moves take a balance there, so it is written directly).
    ASSERT_TRUE(c().execute("UPDATE accounts SET balance_cents = ?1 WHERE id = ?2",
                            std::numeric_limits<std::int64_t>::min() + 10, chq));
    const std::string near_floor = everything();
    for (const auto& tc : cases) {
        const std::string answer = err("create_expense", tc.args);
        if (!tc.answer.empty()) {
            EXPECT_EQ(answer, tc.answer) << tc.args.dump();
        } else {
            EXPECT_EQ(json::parse(answer)["field"], "amount_cents") << answer;
        }
        json edit = tc.args;
        edit["id"] = e["id"];
        const std::string edited = err("update_expense", edit);
        if (!tc.answer.empty()) {
            EXPECT_EQ(edited, tc.answer) << edit.dump();
        }
        EXPECT_EQ(everything(), near_floor) << tc.args.dump();
    }
    EXPECT_NE(untouched, near_floor);

    // Unknown ids: the SQLite layer's not-found, nothing audited.
    const std::string none = R"({"message":"Query returned no rows","type":"database"})";
    json edit = fields("Market", 100);
    edit["id"] = 999;
    EXPECT_EQ(err("update_expense", edit), none);
    EXPECT_EQ(err("delete_expense", {{"id", 999}}), none);
    EXPECT_EQ(everything(), near_floor);
}

TEST_F(ExpenseCommands, AnExpenseWhoseAccountWasDeletedMovesNothingOnEditOrDelete) {
    const auto chq = account("Old", "chequing", 10000);
    const json e = json::parse(ok("create_expense", fields("Market", 2500, chq)));
    ok("delete_account", {{"id", chq}});
    const auto snaps = snapshots();
    json edit = fields("Market", 4000);
    edit["id"] = e["id"];
    EXPECT_EQ(json::parse(ok("update_expense", edit))["account_id"], nullptr);
    EXPECT_EQ(audit_rows().back().substr(0, 16), "expense|1|update");
    EXPECT_EQ(snapshots(), snaps);
    ok("delete_expense", {{"id", e["id"]}});
    EXPECT_EQ(audit_rows().back().substr(0, 16), "expense|1|delete");
}

TEST_F(ExpenseCommands, MonthListIsTheDateRangeNewestFirst) {
    for (const auto& [merchant, date] : std::vector<std::pair<std::string, std::string>>{
             {"nov", "2025-11-30"}, {"dec1", "2025-12-01"}, {"dec31", "2025-12-31"}, {"jan", "2026-01-01"}}) {
        ok("create_expense", fields(merchant, 100, nullptr, date));
    }
    std::vector<std::string> got;
    for (const auto& e : json::parse(ok("get_expenses", {{"year", 2025}, {"month", 12}}))) got.push_back(e["merchant"]);
    EXPECT_EQ(got, (std::vector<std::string>{"dec31", "dec1"}));
    EXPECT_EQ(err("get_expenses", {{"year", 2025}, {"month", 13}}),
              R"({"field":"month","message":"Month must be between 1 and 12","type":"validation"})");
    // A negative month is refused by the argument reader.
    const auto refused = call("get_expenses", {{"year", 2025}, {"month", -1}});
    EXPECT_FALSE(refused.ok);
    EXPECT_EQ(refused.text.rfind("\"invalid args `month` for command `get_expenses`", 0), 0u) << refused.text;
}

TEST_F(ExpenseCommands, AFailedAuditWriteIsLoggedAndTheExpenseStillAnswered) {
    test::LogCapture log;
    ASSERT_TRUE(c().execute_batch("DROP TABLE audit_log"));
    const json e = json::parse(ok("create_expense", fields("Market", 2500)));
    EXPECT_EQ(e["merchant"], "Market");
    const auto errors = log.messages("ERROR");
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].rfind("Failed to write audit log: Database error: no such table: audit_log", 0), 0u);
}
