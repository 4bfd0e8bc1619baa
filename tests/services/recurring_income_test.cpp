// The recurring income catch-up, run as start-up runs it (the start-up task, with a pinned local
// date) on templates made through the dispatcher: its calendar, what it recognises as recorded,
// the accounts it credits, its audit rows and its event.
#include <gtest/gtest.h>

#include <mutex>

#include "support/dataset.hpp"
#include "support/events.hpp"
#include "startup_tasks.hpp"
#include "support/log_capture.hpp"

using namespace tavio;
using nlohmann::json;
using namespace std::chrono;

namespace {

class RecurringIncomeCatchUp : public test::Dataset {
protected:
    void SetUp() override {
        Dataset::SetUp();
        events_app_.manage(state_);
    }

    std::int64_t source(const std::string& name) {
        return json::parse(ok("create_income_source", {{"name", name}, {"income_type", "employment"}}))["id"]
            .get<std::int64_t>();
    }
    json template_args(std::int64_t source_id, std::int64_t amount, int day,
                       std::optional<std::int64_t> account = std::nullopt) {
        return {{"source_id", source_id},
                {"amount_cents", amount},
                {"day_of_month", day},
                {"account_id", account ? json(*account) : json(nullptr)}};
    }
    // A template whose start (its created_at) is the given UTC stamp.
    std::int64_t make_template(std::int64_t source_id, std::int64_t amount, int day, const std::string& created_at,
                               std::optional<std::int64_t> account = std::nullopt) {
        const auto id =
            json::parse(ok("create_recurring_income_template", template_args(source_id, amount, day, account)))["id"]
                .get<std::int64_t>();
        set_created_at(id, created_at);
        return id;
    }
    void set_created_at(std::int64_t id, const std::string& created_at) {
        ASSERT_TRUE(c().execute("UPDATE recurring_income_templates SET created_at = ?1 WHERE id = ?2", created_at, id));
    }
    void set_active(std::int64_t id, bool active) {
        ASSERT_TRUE(c().execute("UPDATE recurring_income_templates SET is_active = ?1 WHERE id = ?2", active, id));
    }

    // Runs the start-up task with the local date pinned; answers the events it sent.
    std::vector<std::string> catch_up(year_month_day today) {
        pin_clock(std::make_shared<FixedClock>(sys_days{today} + hours(12), today));
        events_.clear();
        startup::background_recurring_apply(events_app_);
        return events_.lines();
    }
    // The dates of the entries of one template, or of every entry, oldest first.
    std::vector<std::string> dates(std::optional<std::int64_t> template_id = std::nullopt) {
        auto st = c().prepare("SELECT date FROM income_entries WHERE ?1 IS NULL OR recurring_income_template_id = ?1 "
                              "ORDER BY date, id")
                      .value();
        st.bind(1, template_id);
        return st.all([](const db::Row& r) { return r.get<std::string>(0); }).value();
    }
    std::vector<std::int64_t> amounts() {
        auto st = c().prepare("SELECT amount_cents FROM income_entries ORDER BY date, id").value();
        return st.all([](const db::Row& r) { return r.get<std::int64_t>(0); }).value();
    }

    test::EventLog events_;
    App events_app_{App::Hooks{.emit = events_.hook(), .post_main = {}, .dialogs = {}}, 1};
};

}  // namespace

TEST_F(RecurringIncomeCatchUp, CatchUpDatesFollowTheCalendar) {
    struct Case {
        std::string created_at;
        int day;
        year_month_day today;
        std::vector<std::string> dates;
    };
    const Case cases[] = {
        // Day 31 lands on each month's last day; February follows the leap-year rule.
        {"2024-01-01 08:00:00", 31, 2024y / 7 / 31,
         {"2024-01-31", "2024-02-29", "2024-03-31", "2024-04-30", "2024-05-31", "2024-06-30", "2024-07-31"}},
        {"2025-02-01 08:00:00", 31, 2025y / 3 / 1, {"2025-02-28"}},
        {"2000-02-01 08:00:00", 30, 2000y / 3 / 1, {"2000-02-29"}},
        {"2100-02-01 08:00:00", 29, 2100y / 3 / 1, {"2100-02-28"}},
        // Started mid-month: a day before the start waits for the next month.
        {"2025-04-15 09:00:00", 31, 2025y / 5 / 31, {"2025-04-30", "2025-05-31"}},
        {"2025-04-15 09:00:00", 10, 2025y / 5 / 31, {"2025-05-10"}},
        {"2025-01-31 23:59:59", 31, 2025y / 1 / 31, {"2025-01-31"}},
        // Today's occurrence is due on its day, not before.
        {"2025-01-01 00:00:00", 15, 2025y / 3 / 14, {"2025-01-15", "2025-02-15"}},
        {"2025-01-01 00:00:00", 15, 2025y / 3 / 15, {"2025-01-15", "2025-02-15", "2025-03-15"}},
        // A start in the future, or later today, makes nothing yet.
        {"2025-06-01 00:00:00", 1, 2025y / 5 / 31, {}},
        // An ISO stamp reads the same way.
        {"2024-12-31T22:00:00Z", 31, 2025y / 1 / 5, {"2024-12-31"}},
    };
    for (const auto& tc : cases) {
        ASSERT_TRUE(c().execute_batch("DELETE FROM income_entries; DELETE FROM recurring_income_templates;"));
        const auto id = make_template(source("Salary " + tc.created_at), 1000, tc.day, tc.created_at);
        catch_up(tc.today);
        EXPECT_EQ(dates(id), tc.dates) << tc.created_at << " day " << tc.day;
    }
}

TEST_F(RecurringIncomeCatchUp, CatchUpCreditsAccountsAuditsEntriesAndAnnouncesTheCount) {
    const auto s = source("Salary");
    const auto acct = account("Chequing", "chequing", 1000);
    const auto tid = make_template(s, 250, 1, "2024-01-10 12:00:00", acct);
    const auto audits = audit_rows().size();

    // Fourteen months missed: 2024-02 .. 2025-03, oldest first, each credited.
    EXPECT_EQ(catch_up(2025y / 3 / 1), (std::vector<std::string>{"recurring-income:applied 14"}));
    const auto made = dates(tid);
    ASSERT_EQ(made.size(), 14u);
    EXPECT_EQ(made.front(), "2024-02-01");
    EXPECT_EQ(made.back(), "2025-03-01");
    EXPECT_EQ(c().query_value<std::int64_t>("SELECT balance_cents FROM accounts WHERE id = ?1", acct).value(),
              1000 + 14 * 250);

    // One audit row per entry in creation order, then one merged balance row; one snapshot.
    const auto rows = audit_rows();
    ASSERT_EQ(rows.size(), audits + 15);
    EXPECT_EQ(rows[audits].rfind("income_entry|", 0), 0u);
    EXPECT_NE(rows[audits].find(R"("date":"2024-02-01")"), std::string::npos);
    EXPECT_EQ(rows.back(), "account|" + std::to_string(acct) + "|balance_update|1000|4500");
    EXPECT_EQ(snapshots().back().substr(0, 16), "2025-03-01 4500 ");

    // A second run finds everything recorded: no entry, no row, no event.
    EXPECT_TRUE(catch_up(2025y / 3 / 1).empty());
    EXPECT_EQ(dates(tid).size(), 14u);
    EXPECT_EQ(audit_rows().size(), rows.size());
}

TEST_F(RecurringIncomeCatchUp, CatchUpRecognisesWhatIsAlreadyRecorded) {
    const auto s = source("Salary");
    const auto t = make_template(s, 1000, 5, "2025-01-01 00:00:00");
    catch_up(2025y / 2 / 10);
    ASSERT_EQ(dates(t), (std::vector<std::string>{"2025-01-05", "2025-02-05"}));

    // A new amount leaves recorded months alone and fills the missing ones with it.
    json edit = template_args(s, 1200, 5);
    edit["id"] = t;
    edit["is_active"] = true;
    ok("update_recurring_income_template", edit);
    // An entry typed by hand for the same source, date and amount counts as March's occurrence.
    ok("create_income_entry", {{"source_id", s}, {"amount_cents", 1200}, {"date", "2025-03-05"}, {"account_id", nullptr}});
    EXPECT_TRUE(catch_up(2025y / 4 / 5).size() == 1);
    EXPECT_EQ(dates(), (std::vector<std::string>{"2025-01-05", "2025-02-05", "2025-03-05", "2025-04-05"}));
    EXPECT_EQ(amounts(), (std::vector<std::int64_t>{1000, 1000, 1200, 1200}));

    // A deleted occurrence comes back at the next start.
    const auto feb = c().query_value<std::int64_t>("SELECT id FROM income_entries WHERE date = '2025-02-05'").value();
    ok("delete_income_entry", {{"id", feb}});
    EXPECT_EQ(catch_up(2025y / 4 / 5), (std::vector<std::string>{"recurring-income:applied 1"}));
    EXPECT_EQ(dates(t), (std::vector<std::string>{"2025-01-05", "2025-02-05", "2025-04-05"}));

    // An occurrence moved into another month keeps its link: the month it left is made again, the
    // month it entered counts as done.
    const auto jan = c().query_value<std::int64_t>("SELECT id FROM income_entries WHERE date = '2025-01-05'").value();
    ok("update_income_entry",
       {{"id", jan}, {"source_id", s}, {"amount_cents", 1000}, {"date", "2025-05-20"}, {"account_id", nullptr}});
    catch_up(2025y / 5 / 31);
    EXPECT_EQ(dates(t), (std::vector<std::string>{"2025-01-05", "2025-02-05", "2025-04-05", "2025-05-20"}));
}

TEST_F(RecurringIncomeCatchUp, CatchUpSkipsPausedTemplatesAndResumesThemInFull) {
    const auto s = source("Salary");
    const auto t = make_template(s, 1000, 1, "2025-01-01 00:00:00");
    catch_up(2025y / 1 / 2);
    set_active(t, false);
    EXPECT_TRUE(catch_up(2025y / 4 / 2).empty());
    EXPECT_EQ(dates(t).size(), 1u);

    set_active(t, true);
    EXPECT_EQ(catch_up(2025y / 4 / 2), (std::vector<std::string>{"recurring-income:applied 3"}));
    EXPECT_EQ(dates(t), (std::vector<std::string>{"2025-01-01", "2025-02-01", "2025-03-01", "2025-04-01"}));
}

TEST_F(RecurringIncomeCatchUp, CatchUpOfTwinTemplatesAndOfABadTemplate) {
    const auto s = source("Salary");
    const auto acct = account("Gone", "chequing");
    // Same source, day and amount: the lower id takes the date, the other finds it taken.
    const auto first = make_template(s, 1000, 1, "2025-01-01 00:00:00");
    const auto twin = make_template(s, 1000, 1, "2025-01-01 00:00:00");
    const auto other_amount = make_template(s, 900, 1, "2025-01-01 00:00:00");
    // An account deleted later: the entries come without one.
    const auto orphaned = make_template(source("Rent"), 700, 2, "2025-01-01 00:00:00", acct);
    ok("delete_account", {{"id", acct}});
    // A template whose start cannot be read is logged and skipped; the others go on.
    const auto broken = make_template(source("Broken"), 500, 1, "2025-01-01 00:00:00");
    set_created_at(broken, "yesterday");

    test::LogCapture log;
    EXPECT_EQ(catch_up(2025y / 1 / 31), (std::vector<std::string>{"recurring-income:applied 3"}));
    EXPECT_EQ(dates(first).size(), 1u);
    EXPECT_TRUE(dates(twin).empty());
    EXPECT_EQ(dates(other_amount).size(), 1u);
    EXPECT_EQ(dates(orphaned), (std::vector<std::string>{"2025-01-02"}));
    EXPECT_EQ(count("SELECT count(*) FROM income_entries WHERE account_id IS NOT NULL"), 0);
    EXPECT_TRUE(dates(broken).empty());

    const auto errors = log.messages("ERROR");
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0], "Skipping recurring income template " + std::to_string(broken) +
                             R"(: Database { message: "Invalid template created_at date: expected YYYY-MM-DD in \"yesterday\"" })");
    EXPECT_EQ(log.messages("INFO").back(), "Background recurring apply: created 3 income entry(ies)");
}

TEST_F(RecurringIncomeCatchUp, CatchUpWithNothingDueReportsNoMissingIncome) {
    test::LogCapture log;
    EXPECT_TRUE(catch_up(2025y / 1 / 31).empty());
    EXPECT_EQ(log.messages("INFO").back(), "Background recurring apply: no missing income");
}
