// The account commands, through the dispatcher: validation, audit rows, snapshots and the refusal
// to delete an account that savings projects draw on.
#include <gtest/gtest.h>

#include <limits>

#include "support/dataset.hpp"
#include "support/log_capture.hpp"

using namespace tavio;
using nlohmann::json;

namespace {

using AccountCommands = test::Dataset;

// Builds the four arguments that create and update share; the edit cases add an `id` to the same
// object. Values pass through untouched, so white space and wrong case reach the command's own
// checks.
json input(const std::string& name, const std::string& institution, const std::string& type,
           const std::string& currency) {
    return {{"name", name}, {"institution", institution}, {"account_type", type}, {"currency", currency}};
}

}  // namespace

// Seven bad inputs go through both create and update. The check order is name, institution,
// account type, currency: the third case fails in more than one field, yet the answer speaks of
// the name alone.
TEST_F(AccountCommands, FieldChecksAnswerTheFirstFailureOnly) {
    struct Case {
        json args;
        std::string answer;
    };
    // Name and institution are judged after trimming, but account type and currency must match
    // exactly. A leading space in " savings" is therefore refused, and the message echoes it,
    // which is why two spaces follow the colon.
    const Case cases[] = {
        {input(" \t\n", "Bank", "savings", "CAD"),
         R"({"field":"name","message":"Account name is required","type":"validation"})"},
        {input("\u00a0\u3000", "Bank", "savings", "CAD"),  // Unicode white space, not only ASCII
         R"({"field":"name","message":"Account name is required","type":"validation"})"},
        {input("", "", "bogus", "eur"), R"({"field":"name","message":"Account name is required","type":"validation"})"},
        {input("Main", "  ", "savings", "CAD"),
         R"({"field":"institution","message":"Institution is required","type":"validation"})"},
        {input("Main", "Bank", "Savings", "CAD"),
         R"({"field":"account_type","message":"Invalid account type: Savings","type":"validation"})"},
        {input("Main", "Bank", " savings", "CAD"),
         R"({"field":"account_type","message":"Invalid account type:  savings","type":"validation"})"},
        {input("Main", "Bank", "savings", "cad"),
         R"({"field":"currency","message":"Invalid currency: cad","type":"validation"})"},
    };
    for (const auto& tc : cases) {
        EXPECT_EQ(err("create_account", tc.args), tc.answer) << tc.args.dump();
        // The same checks guard an edit, before the id is looked up.
        json edit = tc.args;
        // No account exists in this test, so a validation answer here, not "Account not found",
        // shows that the checks come before the lookup.
        edit["id"] = 999;
        EXPECT_EQ(err("update_account", edit), tc.answer) << tc.args.dump();
    }
    // Fourteen refused calls must leave no trace: no account, no audit row and no snapshot.
    EXPECT_EQ(count("SELECT count(*) FROM accounts"), 0);
    EXPECT_TRUE(audit_rows().empty());
    EXPECT_TRUE(snapshots().empty());
}

TEST_F(AccountCommands, CreateStoresTrimmedFieldsAuditsAndSnapshots) {
    // The day is fixed before the create because the snapshot row starts with it.
    pin_utc(std::chrono::sys_days{std::chrono::year{2025} / 3 / 15});
    // The outer white space includes an em space (U+2003) and a tab, and both must go; the space
    // inside "Joint chequing" stays.
    const std::string created = ok("create_account", input("  Joint chequing \u2003", "\tCoast Bank ", "chequing", "USD"));
    const json a = json::parse(created);

    // Keys in record order, compact; a new account has a zero balance and one stamp twice.
    EXPECT_EQ(created, R"({"id":1,"name":"Joint chequing","institution":"Coast Bank","account_type":"chequing",)"
                       R"("currency":"USD","balance_cents":0,"created_at":")" +
                           a["created_at"].get<std::string>() + R"(","updated_at":")" +
                           a["updated_at"].get<std::string>() + R"("})");
    // The text comparison above copies the stamps out of the answer, so it would accept two
    // different ones. Equality and length are therefore checked here: 10 characters of date, 1
    // separator and 8 of time make 19, leaving no room for a fraction or a zone.
    EXPECT_EQ(a["created_at"], a["updated_at"]);
    EXPECT_EQ(a["created_at"].get<std::string>().size(), 19u);

    // An audit row reads entity, id, action, old value, new value. A create has no old value,
    // hence NULL, and its new value is the very text the caller received, so key order matters
    // here.
    EXPECT_EQ(audit_rows(), (std::vector<std::string>{"account|1|create|NULL|" + created}));
    // An account with no money still triggers a snapshot: the day, a total of 0, then the
    // breakdown with its zero categories written out.
    EXPECT_EQ(snapshots(), (std::vector<std::string>{
                               "2025-03-15 0 "
                               R"({"cash_cents":0,"crypto_cents":0,"housing_cents":0,"tfsa_cents":0,"rrsp_cents":0,)"
                               R"("fhsa_cents":0,"non_registered_cents":0,"business_cents":0,"vehicles_cents":0,"other_cents":0})"}));
}

// Upper case sorts before lower case in bytes: B is 0x42, Z is 0x5A and a is 0x61. An order that
// ignored case would put "apple" first, and creation order would too, so the expected list rules
// out both.
TEST_F(AccountCommands, ListIsInByteWiseNameOrder) {
    EXPECT_EQ(ok("get_accounts"), "[]");
    account("apple", "savings");
    account("Zed", "savings");
    account("Bay", "savings");
    std::vector<std::string> names;
    for (const auto& a : json::parse(ok("get_accounts"))) names.push_back(a["name"]);
    EXPECT_EQ(names, (std::vector<std::string>{"Bay", "Zed", "apple"}));
}

TEST_F(AccountCommands, EditKeepsTheBalanceAuditsBothRecordsAndTakesNoSnapshot) {
    const auto id = account("Everyday", "chequing", 50000);
    const std::string before = ok("get_accounts");
    const auto snapshots_before = snapshots();
    // Creating the account writes to the audit log itself, so the baseline is taken after the
    // setup and later checks compare against it.
    const auto audits_before = audit_rows().size();

    const std::string updated = ok("update_account", {{"id", id}, {"name", " Card "}, {"institution", "Bank"},
                                                      {"account_type", "credit_card"}, {"currency", "CAD"}});
    const json u = json::parse(updated);
    EXPECT_EQ(u["name"], "Card");
    EXPECT_EQ(u["account_type"], "credit_card");
    // The type moved from chequing to credit card, yet the stored number stays positive 50000.
    EXPECT_EQ(u["balance_cents"], 50000);  // no conversion, no change of sign
    EXPECT_EQ(snapshots(), snapshots_before);

    const auto rows = audit_rows();
    ASSERT_EQ(rows.size(), audits_before + 1);
    // `ordered_json` keeps the keys as they were received. Plain `json` would sort them by name,
    // and the dump would no longer equal the old record in the audit row.
    const std::string old_json = nlohmann::ordered_json::parse(before)[0].dump();
    EXPECT_EQ(rows.back(), "account|" + std::to_string(id) + "|update|" + old_json + "|" + updated);

    // An unknown id: not found, and nothing audited.
    EXPECT_EQ(err("update_account", {{"id", 999}, {"name", "X"}, {"institution", "Bank"},
                                     {"account_type", "savings"}, {"currency", "CAD"}}),
              R"({"message":"Account not found","type":"database"})");
    EXPECT_EQ(audit_rows().size(), audits_before + 1);
}

TEST_F(AccountCommands, SettingABalanceAuditsDecimalTextsEvenWhenUnchanged) {
    // Pinned before the account is created, so that the creation and both balance changes fall on
    // one day; otherwise the single snapshot expected below could become two.
    pin_utc(std::chrono::sys_days{std::chrono::year{2025} / 6 / 1});
    const auto id = account("Visa", "credit_card");
    const std::string sid = std::to_string(id);

    const json set = json::parse(ok("update_account_balance", {{"id", id}, {"balance_cents", -125050}}));
    EXPECT_EQ(set["balance_cents"], -125050);
    ok("update_account_balance", {{"id", id}, {"balance_cents", -125050}});

    auto rows = audit_rows();
    // One row comes from creating the account and one from each balance change. The second change
    // sets the same value and is still recorded, with old and new equal.
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[1], "account|" + sid + "|balance_update|0|-125050");
    EXPECT_EQ(rows[2], "account|" + sid + "|balance_update|-125050|-125050");
    // One row for the day, with the card as a liability whatever its sign.
    const auto snaps = snapshots();
    ASSERT_EQ(snaps.size(), 1u);
    // The prefix is 10 characters of date, a space, 7 of amount and a space, 19 together. The
    // closing space matters: without it, a longer number such as -1250500 would pass too.
    EXPECT_EQ(snaps[0].substr(0, 19), "2025-06-01 -125050 ");

    EXPECT_EQ(err("update_account_balance", {{"id", 999}, {"balance_cents", 1}}),
              R"({"message":"Account not found","type":"database"})");
    EXPECT_EQ(audit_rows().size(), 3u);
    // The argument is read as a 64-bit integer before the command runs.
    EXPECT_EQ(err("update_account_balance", {{"id", id}, {"balance_cents", 1.5}}),
              R"("invalid args `balance_cents` for command `update_account_balance`: invalid type: floating point `1.5`, expected i64")");
}

// The limit is on whole currency units: 99,999,999,999,999 cents is 999,999,999,999.99, twelve
// digits before the point, and one cent more makes thirteen. The 64-bit extremes are tried as
// well, because the minimum has no positive counterpart and simple negation would overflow.
TEST_F(AccountCommands, SetBalancesStopAtTwelveIntegerDigitsEitherWay) {
    const auto id = account("Visa", "credit_card", 500);
    const auto audits = audit_rows().size();
    const auto snaps = snapshots();
    for (const std::int64_t v : {std::int64_t{100'000'000'000'000}, std::int64_t{-100'000'000'000'000},
                                 std::numeric_limits<std::int64_t>::max(), std::numeric_limits<std::int64_t>::min()}) {
        EXPECT_EQ(err("update_account_balance", {{"id", id}, {"balance_cents", v}}),
                  R"({"field":"balance_cents","message":"Balance is too large","type":"validation"})")
            << v;
    }
    EXPECT_EQ(count("SELECT balance_cents FROM accounts"), 500);
    EXPECT_EQ(audit_rows().size(), audits);
    EXPECT_EQ(snapshots(), snaps);
    // The largest accepted values on both sides pin the boundary exactly, so a limit off by one
    // cent fails either here or in the loop above.
    for (const std::int64_t v : {std::int64_t{99'999'999'999'999}, std::int64_t{-99'999'999'999'999}}) {
        EXPECT_EQ(json::parse(ok("update_account_balance", {{"id", id}, {"balance_cents", v}}))["balance_cents"], v);
    }
}

TEST_F(AccountCommands, DeleteIsRefusedWhileSavingsProjectsDrawOnTheAccount) {
    const auto funding = account("Savings", "savings", 90000);
    const auto other = account("Other", "savings", 1000);
    ASSERT_TRUE(c().execute_batch(
        "INSERT INTO projects (id, name, target_cents) VALUES (1, 'Trip', 100000), (2, 'Car', 500000), "
        "(3, 'Boat', 900000);"));
    // Trip receives two contributions from the funding account, Car one, and Boat draws on the
    // other account. The refusal must therefore list Trip once, leave out Boat, and put Car before
    // Trip although Trip has the lower id.
    ASSERT_TRUE(c().execute(
        "INSERT INTO project_contributions (project_id, account_id, amount_cents, source, date) VALUES "
        "(1, ?1, 100, 'manual', '2025-01-01'), (1, ?1, 200, 'manual', '2025-02-01'), "
        "(2, ?1, 300, 'suggested', '2025-02-01'), (3, ?2, 400, 'manual', '2025-02-01')",
        funding, other));
    const auto audits = audit_rows().size();
    const auto snaps = snapshots();

    EXPECT_EQ(err("delete_account", {{"id", funding}}),
              R"({"field":"id","message":"This account still holds money set aside for: Car, Trip. )"
              R"(Delete those contributions first.","type":"validation"})");
    EXPECT_EQ(count("SELECT count(*) FROM accounts"), 2);
    EXPECT_EQ(audit_rows().size(), audits);
    EXPECT_EQ(snapshots(), snaps);

    // Once the contributions are gone the delete goes through.
    ASSERT_TRUE(c().execute("DELETE FROM project_contributions WHERE account_id = ?1", funding));
    // A delete has no record to return, so success is the JSON text `null`.
    EXPECT_EQ(ok("delete_account", {{"id", funding}}), "null");
    EXPECT_EQ(count("SELECT count(*) FROM accounts"), 1);
}

TEST_F(AccountCommands, DeleteUnlinksEntriesAuditsTheRecordAndSnapshots) {
    pin_utc(std::chrono::sys_days{std::chrono::year{2025} / 6 / 1});
    const auto gone = account("Old", "chequing", 20000);
    account("Kept", "savings", 5000);
    // The expense below refers to category 1, so its group and category have to exist first.
    ASSERT_TRUE(c().execute_batch(
        "INSERT INTO budget_groups (id, name) VALUES (1, 'Home');"
        "INSERT INTO budget_categories (id, group_id, name, target_cents) VALUES (1, 1, 'Food', 1000);"));
    ASSERT_TRUE(c().execute("INSERT INTO expenses (merchant, amount_cents, budget_category_id, date, account_id) "
                            "VALUES ('Grocer', 1200, 1, '2025-05-30', ?1)",
                            gone));
    // The record has to be read before the delete, as the audit row must hold it afterwards. The
    // list is sorted by name, which puts "Kept" ahead of "Old", so the right entry is picked by id
    // and not by position.
    const auto accounts = nlohmann::ordered_json::parse(ok("get_accounts"));
    const std::string old_json = (accounts[0]["id"] == gone ? accounts[0] : accounts[1]).dump();

    EXPECT_EQ(ok("delete_account", {{"id", gone}}), "null");

    // The expense outlives its account and merely loses the link.
    EXPECT_EQ(count("SELECT count(*) FROM expenses WHERE account_id IS NULL"), 1);
    EXPECT_EQ(json::parse(ok("get_accounts"))[0]["balance_cents"], 5000);
    EXPECT_EQ(audit_rows().back(), "account|" + std::to_string(gone) + "|delete|" + old_json + "|NULL");
    // The total is 5000 and not 25000, so the snapshot is taken after the account is gone.
    EXPECT_EQ(snapshots().back().substr(0, 16), "2025-06-01 5000 ");
    EXPECT_EQ(count("SELECT count(*) FROM net_worth_snapshots"), 1);

    const auto audits = audit_rows().size();
    EXPECT_EQ(err("delete_account", {{"id", gone}}), R"({"message":"Account not found","type":"database"})");
    EXPECT_EQ(audit_rows().size(), audits);
}

TEST_F(AccountCommands, FailedAuditAndSnapshotWritesAreLoggedAndSwallowed) {
    test::LogCapture log;
    const auto id = account("Main", "savings");
    // The tables are dropped after the first account is in place, so its own audit and snapshot
    // writes add no errors to the log.
    ASSERT_TRUE(c().execute_batch("DROP TABLE audit_log; DROP TABLE net_worth_snapshots;"));

    EXPECT_TRUE(call("create_account", input("Second", "Bank", "savings", "CAD")).ok);
    EXPECT_TRUE(call("update_account", {{"id", id}, {"name", "Renamed"}, {"institution", "Bank"},
                                        {"account_type", "savings"}, {"currency", "CAD"}})
                    .ok);
    EXPECT_EQ(json::parse(ok("update_account_balance", {{"id", id}, {"balance_cents", 700}}))["balance_cents"], 700);
    EXPECT_EQ(ok("delete_account", {{"id", id}}), "null");

    const std::string audit = "Failed to write audit log: Database error: no such table: audit_log";
    const std::string snap = "Failed to record snapshot: Database error: no such table: net_worth_snapshots";
    // In call order: create logs audit and snapshot, the edit audit alone since it takes no
    // snapshot, then the balance change and the delete log both. That makes seven messages.
    EXPECT_EQ(log.messages("ERROR"), (std::vector<std::string>{audit, snap, audit, audit, snap, audit, snap}));
    // Two accounts were created and one deleted, so the main changes held although their side
    // writes failed.
    EXPECT_EQ(count("SELECT count(*) FROM accounts"), 1);
}

// A call without arguments reports the closed dataset, while a delete lacking its `id` reports the
// missing key, because arguments are read first.
TEST_F(AccountCommands, NoOpenDatasetAnswersNotConfiguredAfterTheArguments) {
    close_dataset();
    EXPECT_EQ(err("get_accounts"),
              test::kNotConfigured);
    EXPECT_EQ(err("delete_account"),
              R"("invalid args `id` for command `delete_account`: command delete_account missing required key id")");
}
