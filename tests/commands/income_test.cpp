// The income source and entry commands through the dispatcher: field checks, the balance moves of
// entries with their audit rows and snapshots, a failed write that leaves balances alone, and the
// month and year totals.
#include <gtest/gtest.h>

#include <limits>

#include "support/dataset.hpp"

using namespace tavio;
using nlohmann::json;
using nlohmann::ordered_json;

namespace {

// The helpers send their requests through the dispatcher, as the tests do, so setup data takes the
// same path as the data under test, audit rows and balance moves included. Balances are read from
// the accounts table directly, which keeps the expected values independent of the commands'
// answers.
class IncomeCommands : public test::Dataset {
protected:
    // Each call also writes an audit row, so a test that counts audit rows takes its baseline
    // after its sources exist.
    std::int64_t source(const std::string& name, const std::string& type = "employment") {
        return json::parse(ok("create_income_source", {{"name", name}, {"income_type", type}}))["id"].get<std::int64_t>();
    }
    // account_id is sent even without an account, as an explicit null. An update uses the same
    // object with an "id" added.
    json entry_args(std::int64_t source_id, std::int64_t amount, const std::string& date,
                    std::optional<std::int64_t> account = std::nullopt) {
        return {{"source_id", source_id},
                {"amount_cents", amount},
                {"date", date},
                {"account_id", account ? json(*account) : json(nullptr)}};
    }
    // With an account given, this also credits its balance, so later expectations must include the
    // amount: 1000 and an entry of 300 make 1300.
    json entry(std::int64_t source_id, std::int64_t amount, const std::string& date,
               std::optional<std::int64_t> account = std::nullopt) {
        return json::parse(ok("create_income_entry", entry_args(source_id, amount, date, account)));
    }
    std::int64_t balance(std::int64_t account_id) {
        return c().query_value<std::int64_t>("SELECT balance_cents FROM accounts WHERE id = ?1", account_id).value();
    }
    std::vector<std::string> balance_audits() {
        std::vector<std::string> out;
        for (const auto& row : audit_rows())
            if (row.rfind("account|", 0) == 0 && row.find("|balance_update|") != std::string::npos) out.push_back(row);
        return out;
    }
};

const std::string kNameRequired = R"({"field":"name","message":"Income source name is required","type":"validation"})";

}  // namespace

TEST_F(IncomeCommands, SourceFieldChecksAnswerTheFirstFailureOnly) {
    struct Case {
        std::string name, type, answer;
    };
    // The kind is matched exactly: "Investment" fails on its capital and " other" on its leading
    // space, while the name is trimmed before it is judged.
    const Case cases[] = {
        {" \t\n", "employment", kNameRequired},
        {"\u00a0\u2003", "other", kNameRequired},  // Unicode white space counts as blank
        {"", "bogus", kNameRequired},              // the name is checked before the kind
        {"Salary", "Investment",
         R"({"field":"income_type","message":"Invalid income type: Investment","type":"validation"})"},
        {"Salary", " other", R"({"field":"income_type","message":"Invalid income type:  other","type":"validation"})"},
    };
    for (const auto& tc : cases) {
        EXPECT_EQ(err("create_income_source", {{"name", tc.name}, {"income_type", tc.type}}), tc.answer) << tc.type;
        // An edit runs the same checks before it looks the id up.
        EXPECT_EQ(err("update_income_source", {{"id", 999}, {"name", tc.name}, {"income_type", tc.type}}), tc.answer);
    }
    // Ten refused calls, a create and an update for each of the five cases, must leave neither a
    // source nor an audit row.
    EXPECT_EQ(count("SELECT count(*) FROM income_sources"), 0);
    EXPECT_TRUE(audit_rows().empty());
}

TEST_F(IncomeCommands, SourcesAreStoredTrimmedListedByteWiseWithTheirLatestMonth) {
    const std::string created = ok("create_income_source", {{"name", "  Salary \u2003"}, {"income_type", "employment"}});
    const json s = json::parse(created);
    // The timestamps are the only parts taken from the answer itself. Everything else, the key
    // order included, is compared as text, and the id is 1 because this is the first source of the
    // dataset.
    EXPECT_EQ(created, R"({"id":1,"name":"Salary","income_type":"employment","created_at":")" +
                           s["created_at"].get<std::string>() + R"(","updated_at":")" +
                           s["updated_at"].get<std::string>() + R"("})");
    // The audit row holds the same text as the command's answer, so a change in the record's
    // serialisation changes both.
    EXPECT_EQ(audit_rows(), (std::vector<std::string>{"income_source|1|create|NULL|" + created}));
    // A source touches no balance, so no snapshot is taken.
    EXPECT_TRUE(snapshots().empty());

    const auto beta = source("beta", "investment");
    source("Alpha", "freelance");
    source("alpha", "other");
    source("Salary", "other");  // names need not be unique

    // The latest month is the greatest month among the entries, whatever order they came in.
    entry(beta, 100, "2025-01-10");
    // This entry lies in an older month and is larger than the others. It must not reach the
    // latest month's amount, although it was added after the first January entry.
    entry(beta, 500, "2024-12-31");
    entry(beta, 200, "2025-01-02");

    const auto list = json::parse(ok("get_income_sources"));
    std::vector<std::string> names;
    for (const auto& row : list) names.push_back(row["name"]);
    // Comparing bytes puts capitals before lower case, so "Salary" sorts ahead of "alpha". This
    // order also fixes the indexes used below: 0 is Alpha and 4 is beta.
    EXPECT_EQ(names, (std::vector<std::string>{"Alpha", "Salary", "Salary", "alpha", "beta"}));
    EXPECT_EQ(list[4]["last_month"], "2025-01");
    // The amount is the sum over the latest month, 100 + 200, and not the last entry's own amount.
    EXPECT_EQ(list[4]["last_amount_cents"], 300);
    // A source without entries has both keys, as null, in record order.
    const std::string alpha = ordered_json::parse(ok("get_income_sources"))[0].dump();
    EXPECT_NE(alpha.find(R"("income_type":"freelance","last_amount_cents":null,"last_month":null,"created_at")"),
              std::string::npos)
        << alpha;
}

TEST_F(IncomeCommands, RenamingASourceShowsInItsEntriesAndUnknownIdsAreNotFound) {
    // The answer is kept as text because it must appear unchanged as the old value in the audit
    // row of the update.
    const std::string created = ok("create_income_source", {{"name", "Salary"}, {"income_type", "employment"}});
    const auto id = json::parse(created)["id"].get<std::int64_t>();
    const auto e = entry(id, 1000, "2025-03-01");

    const std::string updated = ok("update_income_source", {{"id", id}, {"name", " Pay "}, {"income_type", "other"}});
    EXPECT_EQ(json::parse(updated)["name"], "Pay");
    EXPECT_EQ(audit_rows().back(), "income_source|" + std::to_string(id) + "|update|" + created + "|" + updated);

    // Entries read their source's current name and kind; the entry itself is unchanged.
    const auto entries = json::parse(ok("get_income_entries", {{"source_id", id}}));
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0]["id"], e["id"]);
    EXPECT_EQ(entries[0]["source_name"], "Pay");
    EXPECT_EQ(entries[0]["income_type"], "other");
    EXPECT_EQ(entries[0]["amount_cents"], 1000);
    // Filtering by an unknown source gives an empty list, whereas updating or deleting one is an
    // error.
    EXPECT_EQ(ok("get_income_entries", {{"source_id", 999}}), "[]");

    // The count is taken after the successful update, so the two refused calls below must not add
    // to it.
    const auto audits = audit_rows().size();
    const std::string not_found = R"({"message":"Income source not found","type":"database"})";
    EXPECT_EQ(err("update_income_source", {{"id", 999}, {"name", "X"}, {"income_type", "other"}}), not_found);
    EXPECT_EQ(err("delete_income_source", {{"id", 999}}), not_found);
    EXPECT_EQ(audit_rows().size(), audits);
}

TEST_F(IncomeCommands, DeletingASourceTakesItsEntriesAndTemplatesButMovesNoBalance) {
    pin_utc(std::chrono::sys_days{std::chrono::year{2025} / 3 / 15});
    // The balance starts at 1000 and the entry below lifts it to 1250, the value that must survive
    // the deletion.
    const auto acct = account("Chequing", "chequing", 1000);
    const std::string created = ok("create_income_source", {{"name", "Salary"}, {"income_type", "employment"}});
    const auto id = json::parse(created)["id"].get<std::int64_t>();
    entry(id, 250, "2025-03-01", acct);
    ok("create_recurring_income_template",
       {{"source_id", id}, {"amount_cents", 250}, {"day_of_month", 1}, {"account_id", acct}});
    // Both baselines are taken once the entry and the template exist, so what follows measures the
    // deletion alone.
    const auto snaps = snapshots();
    const auto audits = audit_rows().size();

    EXPECT_EQ(ok("delete_income_source", {{"id", id}}), "null");
    // The entries and templates go along with their source without passing through the entry's own
    // delete command, which would have debited the account.
    EXPECT_EQ(count("SELECT count(*) FROM income_entries"), 0);
    EXPECT_EQ(count("SELECT count(*) FROM recurring_income_templates"), 0);
    EXPECT_EQ(balance(acct), 1250);  // the credit stays
    EXPECT_EQ(snapshots(), snaps);
    const auto rows = audit_rows();
    // The entry and the template that go with the source leave no audit rows of their own.
    ASSERT_EQ(rows.size(), audits + 1);  // the source's own row only
    EXPECT_EQ(rows.back(), "income_source|" + std::to_string(id) + "|delete|" + created + "|NULL");
}

TEST_F(IncomeCommands, EntryFieldChecksRefuseBeforeAnythingIsWritten) {
    const auto id = source("Salary");
    const auto acct = account("Chequing", "chequing", 1000);
    const auto amount = [](const char* message) {
        return std::string(R"({"field":"amount_cents","message":")") + message + R"(","type":"validation"})";
    };
    const std::string bad_date = R"j({"field":"date","message":"Date must be a valid date (YYYY-MM-DD)","type":"validation"})j";
    struct Case {
        json args;
        std::string answer;
    };
    // Each case breaks a field while the source stays valid, so the order can be read from the
    // answers: amount first, then date, then account. The date must be exactly ten characters,
    // zero-padded, and a real day: 2025-02-29 fails because 2025 is not a leap year.
    const Case cases[] = {
        {entry_args(id, 0, "2025-03-01", acct), amount("Amount must be greater than $0")},
        {entry_args(id, -5, "2025-03-01", acct), amount("Amount must be greater than $0")},
        {entry_args(id, 0, "", acct), amount("Amount must be greater than $0")},  // the amount comes first
        {entry_args(id, 100'000'000'000'000, "2025-03-01", acct), amount("Amount is too large")},
        {entry_args(id, 100, "", acct), R"({"field":"date","message":"Date is required","type":"validation"})"},
        {entry_args(id, 100, "       ", acct), bad_date},        // seven spaces: no month in it
        {entry_args(id, 100, "2025-03", acct), bad_date},        // too short
        {entry_args(id, 100, "2025-1\xc3\xa9-01", acct), bad_date},  // the seventh byte splits a character
        {entry_args(id, 100, "2025-1-5", acct), bad_date},       // not zero-padded
        {entry_args(id, 100, "2025-02-29", acct), bad_date},     // no such day
        {entry_args(id, 100, "2025-04-31", acct), bad_date},
        {entry_args(id, 100, "2025-03-01T10:00", acct), bad_date},
        {entry_args(id, 100, "2025-03-01", 999),
         R"({"field":"account_id","message":"Account not found","type":"validation"})"},
    };
    for (const auto& tc : cases) {
        EXPECT_EQ(err("create_income_entry", tc.args), tc.answer) << tc.args.dump();
    }
    // A missing source is the database error, checked after the fields and before the account.
    EXPECT_EQ(err("create_income_entry", entry_args(999, 100, "2025-03-01", 999)),
              R"({"message":"Income source not found","type":"database"})");

    // The update runs the same field checks, then looks for the entry.
    const auto e = entry(id, 100, "2025-03-01", acct);
    // The baselines are taken after one valid entry, so the refused updates below are measured
    // against a dataset that has something to damage.
    const auto audits = audit_rows();
    const auto snaps = snapshots();
    for (const auto& tc : cases) {
        json args = tc.args;
        // The id belongs to a real entry, so only the field checks can refuse these updates.
        args["id"] = e["id"];
        EXPECT_EQ(err("update_income_entry", args), tc.answer) << tc.args.dump();
    }
    // The fields are valid here, so the call gets past the checks and fails on the lookup of entry
    // 999.
    EXPECT_EQ(err("update_income_entry", [&] {
                  json a = entry_args(id, 100, "2025-03-01", acct);
                  a["id"] = 999;
                  return a;
              }()),
              R"({"message":"Query returned no rows","type":"database"})");
    EXPECT_EQ(err("delete_income_entry", {{"id", 999}}), R"({"message":"Query returned no rows","type":"database"})");
    // A source that does not exist fails the update on its foreign key.
    json unknown_source = entry_args(999, 100, "2025-03-01", acct);
    // The update relies on the constraint where the create looks the source up first, so the same
    // mistake gets a different message in each.
    unknown_source["id"] = e["id"];
    EXPECT_EQ(err("update_income_entry", unknown_source),
              R"({"message":"FOREIGN KEY constraint failed","type":"database"})");

    EXPECT_EQ(count("SELECT count(*) FROM income_entries"), 1);
    // The record is compared whole, updated_at included, so an update that had been written in
    // part would show.
    EXPECT_EQ(json::parse(ok("get_income_entries", {{"source_id", nullptr}}))[0], e);
    // The account stands at 1000 plus the single valid entry of 100. None of the refused calls
    // moved it.
    EXPECT_EQ(balance(acct), 1100);
    EXPECT_EQ(audit_rows(), audits);
    EXPECT_EQ(snapshots(), snaps);
}

TEST_F(IncomeCommands, CreatingAnEntryCreditsItsAccountAuditsBothAndSnapshotsOnce) {
    pin_utc(std::chrono::sys_days{std::chrono::year{2025} / 3 / 20});
    const auto id = source("Salary");
    const auto acct = account("Chequing", "chequing", 1000);
    const auto audits = audit_rows().size();
    // The account above is created on the pinned day and has already taken that day's snapshot, so
    // this count includes it.
    const auto snaps = snapshots().size();

    const std::string created = ok("create_income_entry", entry_args(id, 250, "2025-03-15", acct));
    const json e = json::parse(created);
    EXPECT_EQ(created, R"({"id":1,"source_id":1,"source_name":"Salary","income_type":"employment","amount_cents":250,)"
                       R"("date":"2025-03-15","month":"2025-03","account_id":)" +
                           std::to_string(acct) + R"(,"created_at":")" + e["created_at"].get<std::string>() +
                           R"(","updated_at":")" + e["updated_at"].get<std::string>() + R"("})");
    EXPECT_EQ(balance(acct), 1250);
    const auto rows = audit_rows();
    ASSERT_EQ(rows.size(), audits + 2);
    // The entry's row comes before the balance row of its account. The first holds the full record
    // and the second only the old and new balance.
    EXPECT_EQ(rows[audits], "income_entry|1|create|NULL|" + created);
    EXPECT_EQ(rows[audits + 1], "account|" + std::to_string(acct) + "|balance_update|1000|1250");
    // One snapshot per UTC day: the account's creation took today's row, the entry updated it.
    ASSERT_EQ(snapshots().size(), snaps);
    // The first 16 characters are the date, a space, the total 1250 and another space. The rest of
    // the snapshot line is left out of the comparison.
    EXPECT_EQ(snapshots().back().substr(0, 16), "2025-03-20 1250 ");

    // Without an account: the entry's audit row only, and no snapshot write.
    pin_utc(std::chrono::sys_days{std::chrono::year{2025} / 3 / 21});
    // The clock has moved to a new day, on which a snapshot write would add a row. The unchanged
    // count below therefore shows that none was made.
    const std::string plain = ok("create_income_entry", entry_args(id, 99, "2025-03-16"));
    EXPECT_EQ(json::parse(plain)["account_id"], nullptr);
    // Two audit rows came from the first entry and one from this entry, which has no account to
    // move.
    EXPECT_EQ(audit_rows().size(), audits + 3);
    EXPECT_EQ(snapshots().size(), snaps);
}

TEST_F(IncomeCommands, UpdatesMoveTheOldAmountOffAndTheNewAmountOn) {
    pin_utc(std::chrono::sys_days{std::chrono::year{2025} / 3 / 20});
    const auto id = source("Salary");
    const auto a = account("A", "chequing", 1000);
    const auto b = account("B", "credit_card", 5000);  // a card's debt falls when income lands on it
    // This credits A from 1000 to 1300, the amount the move below has to take back.
    const std::string created = ok("create_income_entry", entry_args(id, 300, "2025-03-15", a));
    const auto entry_id = json::parse(created)["id"].get<std::int64_t>();
    ASSERT_EQ(balance(a), 1300);

    // From A to B with a new amount: A loses 300, B's debt drops by 400; rows in the order A, B.
    auto audits = audit_rows().size();
    json args = entry_args(id, 400, "2025-04-02", b);
    args["id"] = entry_id;
    const std::string moved = ok("update_income_entry", args);
    EXPECT_EQ(json::parse(moved)["month"], "2025-04");
    EXPECT_EQ(balance(a), 1000);
    EXPECT_EQ(balance(b), 4600);
    auto rows = audit_rows();
    // One row for the entry and one for each of the two accounts.
    ASSERT_EQ(rows.size(), audits + 3);
    EXPECT_EQ(rows[audits], "income_entry|" + std::to_string(entry_id) + "|update|" + created + "|" + moved);
    EXPECT_EQ(rows[audits + 1], "account|" + std::to_string(a) + "|balance_update|1300|1000");
    EXPECT_EQ(rows[audits + 2], "account|" + std::to_string(b) + "|balance_update|5000|4600");
    // The card's balance counts as debt in the total: 1000 in A less 4600 owed on B is -3600.
    EXPECT_EQ(snapshots().back().substr(0, 16), "2025-03-20 -3600");

    // Only the date changes: the account is debited and credited by the same amount, which still
    // makes one balance row with equal values, and the snapshot is written again.
    pin_utc(std::chrono::sys_days{std::chrono::year{2025} / 3 / 22});
    // Amount and account stay the same: 400 is taken off B and put on again, so its debt goes from
    // 4600 to 5000 and back to 4600.
    args["date"] = "2025-04-03";
    audits = audit_rows().size();
    ok("update_income_entry", args);
    rows = audit_rows();
    ASSERT_EQ(rows.size(), audits + 2);
    EXPECT_EQ(rows.back(), "account|" + std::to_string(b) + "|balance_update|4600|4600");
    // Only the date and the space after it are compared, which shows that the new day got its own
    // snapshot.
    EXPECT_EQ(snapshots().back().substr(0, 11), "2025-03-22 ");

    // Dropping the account only debits; deleting an entry without an account moves nothing.
    args["account_id"] = nullptr;
    // Taking the 400 off a card raises its debt again, from 4600 to 5000.
    ok("update_income_entry", args);
    EXPECT_EQ(balance(b), 5000);
    const auto snaps = snapshots().size();
    EXPECT_EQ(ok("delete_income_entry", {{"id", entry_id}}), "null");
    EXPECT_EQ(snapshots().size(), snaps);
    EXPECT_EQ(count("SELECT count(*) FROM income_entries"), 0);
}

TEST_F(IncomeCommands, DeletingAnEntryTakesItsAmountOffAndAnOrphanedEntryMovesNothing) {
    pin_utc(std::chrono::sys_days{std::chrono::year{2025} / 5 / 1});
    const auto id = source("Salary");
    const auto acct = account("Chequing", "chequing", 1000);
    const auto gone = account("Closed", "savings", 0);
    const auto kept = entry(id, 400, "2025-04-30", acct);
    const auto orphan = entry(id, 700, "2025-04-29", gone);
    // Deleting the account keeps its entry but sets the entry's account_id to null, which is what
    // makes it an orphan.
    ok("delete_account", {{"id", gone}});
    EXPECT_EQ(json::parse(ok("get_income_entries", {{"source_id", id}}))[1]["account_id"], nullptr);

    // The record is read before the deletion and dumped with its key order kept, because the audit
    // row stores it in that order. The newest entry comes first, so index 0 is the one dated
    // 2025-04-30.
    const std::string before = ordered_json::parse(ok("get_income_entries", {{"source_id", id}}))[0].dump();
    auto audits = audit_rows().size();
    ok("delete_income_entry", {{"id", kept["id"]}});
    EXPECT_EQ(balance(acct), 1000);
    auto rows = audit_rows();
    ASSERT_EQ(rows.size(), audits + 2);
    EXPECT_EQ(rows[audits], "income_entry|" + std::to_string(kept["id"].get<std::int64_t>()) + "|delete|" + before + "|NULL");
    // The entry's 400 comes off again, from 1400 to the opening 1000.
    EXPECT_EQ(rows[audits + 1], "account|" + std::to_string(acct) + "|balance_update|1400|1000");

    pin_utc(std::chrono::sys_days{std::chrono::year{2025} / 5 / 2});
    // The day has changed since the last balance move, so a snapshot written for the orphan would
    // add a row to this count.
    const auto snaps = snapshots().size();
    audits = audit_rows().size();
    ok("delete_income_entry", {{"id", orphan["id"]}});
    // Only the entry's own audit row is added. There is no account left to debit, so no balance
    // row follows.
    EXPECT_EQ(audit_rows().size(), audits + 1);
    EXPECT_EQ(snapshots().size(), snaps);
}

TEST_F(IncomeCommands, AFailedBalanceMoveRollsTheWholeWriteBack) {
    const auto id = source("Salary");
    const auto a = account("A", "chequing", 1000);
    const auto full = account("Full", "savings");
    // Past what the setter accepts: only moves take a balance there, so it is written directly.
    ASSERT_TRUE(c().execute("UPDATE accounts SET balance_cents = ?1 WHERE id = ?2",
                            std::numeric_limits<std::int64_t>::max() - 10, full));
    // This entry lifts A to 1300, and both baselines below already include it.
    const auto e = entry(id, 300, "2025-03-15", a);
    const auto audits = audit_rows();
    const auto snaps = snapshots();
    const std::string too_large =
        R"({"field":"amount_cents","message":"Amount is too large for this account's balance","type":"validation"})";

    // The debit of A succeeds inside the transaction, then the credit of Full overflows.
    json args = entry_args(id, 400, "2025-03-16", full);
    // The update would take 300 off A and then add 400 to Full, which has room for only 10 more
    // before the 64-bit limit.
    args["id"] = e["id"];
    EXPECT_EQ(err("update_income_entry", args), too_large);
    EXPECT_EQ(err("create_income_entry", entry_args(id, 400, "2025-03-16", full)), too_large);

    // A is back at 1300, not the 1000 it had after the debit, so the completed first step was
    // undone together with the failed one.
    EXPECT_EQ(balance(a), 1300);
    EXPECT_EQ(balance(full), std::numeric_limits<std::int64_t>::max() - 10);
    // The entry still has its old amount, date and account: its own change is rolled back with the
    // balances.
    EXPECT_EQ(json::parse(ok("get_income_entries", {{"source_id", id}})), json::array({e}));
    EXPECT_EQ(audit_rows(), audits);
    EXPECT_EQ(snapshots(), snaps);
}

TEST_F(IncomeCommands, MonthAndYearReadsFollowTheCalendarAsText) {
    const auto salary = source("Salary");
    const auto side = source("Side", "freelance");
    // The dates lie on both sides of the month and year edges. The last day of November and the
    // first of January must both stay out of December 2024.
    const auto e1 = entry(salary, 100, "2024-11-30");
    const auto e2 = entry(salary, 200, "2024-12-01");
    const auto e3 = entry(side, 300, "2024-12-31");
    const auto e4 = entry(salary, 400, "2024-12-31");
    entry(side, 500, "2025-01-01");

    // 200 + 300 + 400 for December, over both sources.
    EXPECT_EQ(ok("get_income_total", {{"year", 2024}, {"month", 12}}), R"({"total_cents":900,"month":"2024-12"})");
    // A month without entries is a total of 0 and not an error. A month number outside 1 to 12 is
    // refused.
    EXPECT_EQ(ok("get_income_total", {{"year", 2024}, {"month", 10}}), R"({"total_cents":0,"month":"2024-10"})");
    EXPECT_EQ(err("get_income_total", {{"year", 2024}, {"month", 13}}),
              R"({"field":"month","message":"Month must be between 1 and 12","type":"validation"})");

    // Newest date first; on the same date, the later entry first.
    std::vector<std::int64_t> ids;
    for (const auto& e : json::parse(ok("get_income_entries_by_month", {{"year", 2024}, {"month", 12}})))
        ids.push_back(e["id"]);
    // e4 and e3 share the date 2024-12-31, and e4 was added later, so it comes first.
    EXPECT_EQ(ids, (std::vector<std::int64_t>{e4["id"], e3["id"], e2["id"]}));
    EXPECT_EQ(json::parse(ok("get_income_entries", {{"source_id", nullptr}})).size(), 5u);
    EXPECT_EQ(json::parse(ok("get_income_entries", {})).back()["id"], e1["id"]);  // an absent key reads as null

    auto totals = json::parse(ok("get_income_source_year_totals", {{"year", 2024}}));
    // The rows are sorted by source here, so the comparison does not depend on the order the
    // command returns them in.
    std::sort(totals.begin(), totals.end(), [](const json& x, const json& y) { return x["source_id"] < y["source_id"]; });
    // Source 1 has 100 + 200 + 400 and source 2 has 300; the 500 of January 2025 is left out.
    // Plain json dumps its keys sorted by name, which is why "year" comes last here but second in
    // the raw answer below.
    EXPECT_EQ(totals.dump(), R"([{"source_id":1,"total_cents":700,"year":2024},{"source_id":2,"total_cents":300,"year":2024}])");
    EXPECT_EQ(ok("get_income_source_year_totals", {{"year", 2025}}), R"([{"source_id":2,"year":2025,"total_cents":500}])");
    // Sources without entries in the year are left out rather than listed with 0.
    EXPECT_EQ(ok("get_income_source_year_totals", {{"year", 2023}}), "[]");
}

TEST_F(IncomeCommands, EveryCommandAnswersTheDatabaseStatesRefusals) {
    // The arguments have the right form, so it is the state of the database that answers. No
    // source, entry or template exists, and the refusal must still come before any "not found".
    // The recurring template commands are held to the same rule.
    const std::vector<std::pair<std::string, json>> commands = {
        {"get_income_sources", json::object()},
        {"create_income_source", {{"name", "Salary"}, {"income_type", "other"}}},
        {"update_income_source", {{"id", 1}, {"name", "Salary"}, {"income_type", "other"}}},
        {"delete_income_source", {{"id", 1}}},
        {"create_income_entry", entry_args(1, 100, "2025-03-01")},
        {"update_income_entry", [&] {
             json a = entry_args(1, 100, "2025-03-01");
             a["id"] = 1;
             return a;
         }()},
        {"delete_income_entry", {{"id", 1}}},
        {"get_income_entries", {{"source_id", nullptr}}},
        {"get_income_entries_by_month", {{"year", 2025}, {"month", 3}}},
        {"get_income_total", {{"year", 2025}, {"month", 3}}},
        {"get_income_source_year_totals", {{"year", 2025}}},
        {"get_recurring_income_templates", json::object()},
        {"create_recurring_income_template", {{"source_id", 1}, {"amount_cents", 1}, {"day_of_month", 1}}},
        {"update_recurring_income_template",
         {{"id", 1}, {"source_id", 1}, {"amount_cents", 1}, {"day_of_month", 1}, {"is_active", true}}},
        {"delete_recurring_income_template", {{"id", 1}}},
    };
    close_dataset();
    for (const auto& [name, args] : commands) EXPECT_EQ(err(name, args), test::kNotConfigured) << name;
    // The dataset has to be open again before poison(), since a closed one answers with the other
    // refusal.
    open("default");
    poison();
    for (const auto& [name, args] : commands) EXPECT_EQ(err(name, args), test::kPoisoned) << name;
}
