// Recurring expense templates on a migrated database: the calendar of occurrences, the catch-up
// from each template's start date to a pinned local today, the duplicate rule, the manual apply of
// one month, and a failing template that is skipped while the others go on.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include "support/budget_db.hpp"
#include "db/money_write.hpp"
#include "db/recurring.hpp"
#include "support/log_capture.hpp"

using namespace tavio;
using namespace std::chrono;
namespace rc = tavio::db::recurring;

namespace {

class RecurringDb : public test::BudgetDb {
protected:
    void SetUp() override {
        BudgetDb::SetUp();
        const auto g = group("Home");
        bills_ = category(g, "Bills");
        spare_ = category(g, "Spare");
    }
    // A template stamped as created at `created_at` (UTC, as SQLite writes it).
    std::int64_t tmpl(const std::string& merchant, std::int64_t amount, int day, const std::string& created_at,
                      std::int64_t category_id = 0) {
        auto t = rc::insert_template(c(), merchant, amount, category_id ? category_id : bills_, day);
        EXPECT_TRUE(t) << t.error().message;
        EXPECT_TRUE(c().execute("UPDATE recurring_expense_templates SET created_at = ?1 WHERE id = ?2", created_at, t->id));
        return t->id;
    }
    rc::CatchUp catch_up(year_month_day today) {
        auto r = rc::apply_due_recurring_expenses(c(), today);
        EXPECT_TRUE(r) << r.error().message;
        return r.value_or(rc::CatchUp{});
    }
    static std::vector<std::string> dates(const std::vector<records::Expense>& made) {
        std::vector<std::string> out;
        for (const auto& e : made) out.push_back(e.merchant + " " + e.date);
        return out;
    }
    // The category delete refuses while a template uses it; a template may still end up naming a
    // deleted category (the template commands accept one).
    void soft_delete_spare() {
        ASSERT_TRUE(c().execute("UPDATE budget_categories SET deleted_at = datetime('now') WHERE id = ?1", spare_));
    }
    std::int64_t bills_ = 0, spare_ = 0;
};

}  // namespace

TEST(RecurringCalendar, OccurrencesFallOnTheDayOrTheMonthsLastDay) {
    const std::tuple<int, unsigned, int, std::string> cases[] = {
        {2024, 2, 31, "2024-02-29"}, {2025, 2, 31, "2025-02-28"}, {1900, 2, 29, "1900-02-28"},
        {2000, 2, 30, "2000-02-29"}, {2025, 4, 31, "2025-04-30"}, {2025, 5, 31, "2025-05-31"},
        {2025, 1, 1, "2025-01-01"},  {33, 12, 5, "0033-12-05"},
    };
    for (const auto& [y, m, d, text] : cases) EXPECT_EQ(rc::date_text(rc::occurrence_date(y, m, d)), text);
}

TEST(RecurringCalendar, StartDateIsTheDateAtTheStartOfCreatedAt) {
    EXPECT_EQ(rc::parse_template_start_date("2024-11-20 23:59:59").value(), year{2024} / 11 / 20);
    EXPECT_EQ(rc::parse_template_start_date("2024-11-20T01:00:00Z").value(), year{2024} / 11 / 20);
    EXPECT_EQ(rc::parse_template_start_date("2024-11-20").value(), year{2024} / 11 / 20);
    for (const char* bad : {"", "yesterday", "2024-02-30 10:00:00", "2024-1-05", "24-11-20", "2024-11-20x"}) {
        const auto r = rc::parse_template_start_date(bad);
        ASSERT_FALSE(r) << bad;
        EXPECT_EQ(r.error().kind, AppError::Kind::Database);
        EXPECT_EQ(r.error().message.rfind("Invalid template created_at date: ", 0), 0u) << r.error().message;
    }
}

TEST_F(RecurringDb, CatchUpRunsFromTheStartDateToTodayAndOnlyOnce) {
    tmpl("Rent", 150000, 31, "2024-01-15 08:00:00");
    tmpl("Gym", 4000, 5, "2024-11-20 12:00:00");
    const auto made = catch_up(year{2025} / 1 / 10);
    // By merchant, then month: the 31st becomes each month's last day; no November 5th before
    // the Gym's start date, and no Rent on 2025-01-31, after today.
    std::vector<std::string> expected = {"Gym 2024-12-05", "Gym 2025-01-05"};
    for (const char* d : {"2024-01-31", "2024-02-29", "2024-03-31", "2024-04-30", "2024-05-31", "2024-06-30",
                          "2024-07-31", "2024-08-31", "2024-09-30", "2024-10-31", "2024-11-30", "2024-12-31"})
        expected.push_back(std::string("Rent ") + d);
    EXPECT_EQ(dates(made.created), expected);
    EXPECT_TRUE(made.skipped.empty());
    for (const auto& e : made.created) {
        EXPECT_EQ(e.source, "recurring");
        EXPECT_EQ(e.account_id, std::nullopt);
    }
    // Each created expense is audited with its record text.
    EXPECT_EQ(count("SELECT COUNT(*) FROM audit_log WHERE entity_type = 'expense' AND action = 'create'"), 14);
    EXPECT_EQ(c().query_value<std::string>("SELECT new_value FROM audit_log ORDER BY id LIMIT 1").value(),
              db::money_write::record_json(made.created.front()));

    EXPECT_TRUE(catch_up(year{2025} / 1 / 10).created.empty());
    EXPECT_EQ(dates(catch_up(year{2025} / 1 / 31).created), (std::vector<std::string>{"Rent 2025-01-31"}));
}

TEST_F(RecurringDb, ATemplateMadeTodayCountsFromItsUtcCreationDate) {
    // Created today at noon UTC (local date the same): the day before is not due, today is.
    tmpl("Before", 100, 9, "2025-03-10 12:00:00");
    tmpl("Today", 100, 10, "2025-03-10 12:00:00");
    tmpl("Later", 100, 11, "2025-03-10 12:00:00");
    // Created on the evening of March 10 west of UTC: its UTC date is already the 11th, so the
    // occurrence on the local creation day is not made.
    tmpl("West", 100, 10, "2025-03-11 02:30:00");
    EXPECT_EQ(dates(catch_up(year{2025} / 3 / 10).created), (std::vector<std::string>{"Today 2025-03-10"}));
    EXPECT_EQ(dates(catch_up(year{2025} / 4 / 10).created),
              (std::vector<std::string>{"Before 2025-04-09", "Later 2025-03-11", "Today 2025-04-10",
                                        "West 2025-04-10"}));
}

TEST_F(RecurringDb, AnExistingExpenseWithTheSameMerchantDateAndAmountCountsAsApplied) {
    tmpl("Phone", 5000, 3, "2025-01-01 00:00:00");
    const auto add = [&](const std::string& merchant, std::int64_t amount, const std::string& date) {
        ASSERT_TRUE(c().execute("INSERT INTO expenses (merchant, amount_cents, budget_category_id, date, source) "
                                "VALUES (?1, ?2, ?3, ?4, 'manual')",
                                merchant, amount, spare_, date));
    };
    add("Phone", 5000, "2025-01-03");  // by hand, another category: counts
    add("phone", 5000, "2025-02-03");  // another case: does not
    add("Phone", 5001, "2025-03-03");  // another amount: does not
    EXPECT_EQ(dates(catch_up(year{2025} / 3 / 3).created),
              (std::vector<std::string>{"Phone 2025-02-03", "Phone 2025-03-03"}));
}

TEST_F(RecurringDb, AFailingTemplateIsSkippedAndTheOthersGoOn) {
    test::LogCapture log;
    const auto broken = tmpl("Broken", 100, 1, "2025-01-01 00:00:00", spare_);
    soft_delete_spare();  // refused by the expense writer from now on
    const auto garbled = tmpl("Garbled", 100, 1, "not a date");
    tmpl("After", 200, 1, "2025-01-01 00:00:00");
    tmpl("Aardvark", 300, 1, "2025-01-01 00:00:00");
    tmpl("Paused", 400, 1, "2025-01-01 00:00:00");
    ASSERT_TRUE(c().execute("UPDATE recurring_expense_templates SET is_active = 0 WHERE merchant = 'Paused'"));

    const auto made = catch_up(year{2025} / 2 / 1);
    EXPECT_EQ(dates(made.created), (std::vector<std::string>{"Aardvark 2025-01-01", "Aardvark 2025-02-01",
                                                             "After 2025-01-01", "After 2025-02-01"}));
    ASSERT_EQ(made.skipped.size(), 2u);
    EXPECT_EQ(made.skipped[0].template_id, broken);
    EXPECT_EQ(made.skipped[0].error, AppError::validation("Budget category not found", "budget_category_id"));
    EXPECT_EQ(made.skipped[1].template_id, garbled);
    // Everything made is audited; each skipped template is logged once.
    EXPECT_EQ(count("SELECT COUNT(*) FROM audit_log"), 4);
    const auto errors = log.messages("ERROR");
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_EQ(errors[0], fmt::format("Recurring template {} skipped: Validation error: Budget category not found",
                                     broken));
    EXPECT_EQ(errors[1].rfind(fmt::format("Recurring template {} skipped: Database error: Invalid template created_at "
                                          "date: ",
                                          garbled),
                              0),
              0u);
}

TEST_F(RecurringDb, ManualApplyIgnoresTheStartDateAndStopsAtTheFirstFailureAfterAuditing) {
    tmpl("Later", 100, 31, "2030-06-01 00:00:00");
    tmpl("Paused", 100, 1, "2020-01-01 00:00:00");
    ASSERT_TRUE(c().execute("UPDATE recurring_expense_templates SET is_active = 0 WHERE merchant = 'Paused'"));
    EXPECT_EQ(dates(rc::apply_recurring_for_month(c(), 2024, 2).value()),
              (std::vector<std::string>{"Later 2024-02-29"}));
    EXPECT_TRUE(rc::apply_recurring_for_month(c(), 2024, 2).value().empty());

    // Bad months and years are refused before anything is read.
    const std::tuple<int, unsigned, AppError> refused[] = {
        {2024, 0, AppError::validation("Month must be between 1 and 12", "month")},
        {2024, 13, AppError::validation("Month must be between 1 and 12", "month")},
        {-1, 5, AppError::validation("Year must be between 0 and 9999", "year")},
        {10000, 5, AppError::validation("Year must be between 0 and 9999", "year")},
    };
    for (const auto& [y, m, e] : refused) EXPECT_EQ(rc::apply_recurring_for_month(c(), y, m).error(), e);

    // "Broken" sorts between the two; "Aa" is made and audited, then the error is answered.
    tmpl("Aa", 100, 1, "2025-01-01 00:00:00");
    tmpl("Broken", 100, 1, "2025-01-01 00:00:00", spare_);
    soft_delete_spare();
    const auto before = count("SELECT COUNT(*) FROM audit_log");
    const auto r = rc::apply_recurring_for_month(c(), 2025, 7);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), AppError::validation("Budget category not found", "budget_category_id"));
    EXPECT_EQ(count("SELECT COUNT(*) FROM expenses WHERE date = '2025-07-01'"), 1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM audit_log") - before, 1);
}
