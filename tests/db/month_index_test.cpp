// The month indexes of schema version 29 on a database that holds years of data: the budget month
// views and averages answer exactly what they answered at version 28, odd dates included, and
// after the migration no month view steps through the expenses table.
#include <gtest/gtest.h>

#include <sqlite3.h>

#include <functional>

#include <nlohmann/json.hpp>

#include "base/clock.hpp"
#include "db/aggregates.hpp"
#include "db/budget.hpp"
#include "db/dashboard.hpp"
#include "db/expense.hpp"
#include "db/migrations.hpp"
#include "db/mod.hpp"
#include "records/budget.hpp"
#include "records/dashboard.hpp"
#include "support/expense_history.hpp"
#include "support/temp_dir.hpp"

using namespace tavio;
using nlohmann::ordered_json;

namespace {

// The largest number of rows any statement stepped through in a full table scan while `f` ran.
std::int64_t max_full_scan_steps(db::Connection& c, const std::function<void()>& f) {
    static thread_local std::int64_t worst = 0;
    worst = 0;
    sqlite3_trace_v2(
        c.handle(), SQLITE_TRACE_PROFILE,
        [](unsigned, void*, void* stmt, void*) -> int {
            worst = std::max<std::int64_t>(
                worst, sqlite3_stmt_status(static_cast<sqlite3_stmt*>(stmt), SQLITE_STMTSTATUS_FULLSCAN_STEP, 0));
            return 0;
        },
        nullptr);
    f();
    sqlite3_trace_v2(c.handle(), 0, nullptr, nullptr);
    return worst;
}

class MonthIndexes : public ::testing::Test {
protected:
    void SetUp() override {
        auto c = db::Connection::open(dir_.path() / "tavio.db");
        ASSERT_TRUE(c) << c.error().message;
        conn_.emplace(std::move(*c));
        conn_->set_clock(std::make_shared<FixedClock>(std::chrono::sys_days{std::chrono::January / 15 / 2026},
                                                      std::chrono::January / 15 / 2026));
        ASSERT_TRUE(conn_->execute_batch("PRAGMA journal_mode=WAL; PRAGMA foreign_keys=ON;"));
        ASSERT_TRUE(db::run_migrations(*conn_, db::migrations().first(28)));
        ASSERT_TRUE(test::fill_expense_history(*conn_, 120'000));
        // Dates the month match reads in its own way: a Julian day number, a time with a UTC
        // offset that moves it into July, a leading blank, day-first text that matches no month.
        for (const char* date : {"2459371.5", "2021-06-30T22:00:00-05:00", " 2021-06-05", "05/06/2021", "2021-06"}) {
            ASSERT_TRUE(conn_->execute("INSERT INTO expenses (merchant, amount_cents, budget_category_id, date) "
                                       "VALUES ('Odd', 777, 3, ?1)",
                                       date));
        }
    }

    // Every month view and average for a few months, as one JSON text.
    std::string views() {
        auto& c = *conn_;
        // A view that refuses its month answers its refusal's text.
        const auto answer = [](const auto& r) { return r ? ordered_json(*r) : ordered_json(r.error().message); };
        ordered_json out = ordered_json::array();
        for (const auto& [y, m] : std::vector<std::pair<int, int>>{{2021, 6}, {2021, 7}, {2017, 3}, {2030, 1}, {2021, 13}}) {
            out.push_back(ordered_json{{"status", answer(db::budget::get_budget_status(c, y, m))},
                                       {"groups", answer(db::budget::get_budget_groups_for_month(c, y, m))},
                                       {"summary", answer(db::dashboard::get_budget_summary(c, y, m))},
                                       {"top", answer(db::dashboard::get_top_budget_categories(c, y, m, 5))},
                                       {"breakdown", answer(db::dashboard::get_spending_breakdown(c, y, m))}});
        }
        const auto avg = [](const db::aggregates::TrailingAverage& a) {
            return ordered_json{a.average_cents, a.month_count};
        };
        out.push_back({avg(db::aggregates::get_trailing_expense_average(c).value()),
                       avg(db::aggregates::get_trailing_expense_average_windowed(c, 12).value()),
                       avg(db::aggregates::get_trailing_income_average(c).value())});
        return out.dump();
    }
    // A month views() does not ask for, so that no kept answer (aggregates::AnswerCache) stands in
    // for the query.
    std::int64_t month_view_scan_steps() {
        return max_full_scan_steps(*conn_, [&] {
            auto& c = *conn_;
            ASSERT_TRUE(db::budget::get_budget_status(c, 2021, 5));
            ASSERT_TRUE(db::budget::get_budget_groups_for_month(c, 2021, 5));
            ASSERT_TRUE(db::dashboard::get_budget_summary(c, 2021, 5));
            ASSERT_TRUE(db::dashboard::get_top_budget_categories(c, 2021, 5, 5));
            ASSERT_TRUE(db::dashboard::get_spending_breakdown(c, 2021, 5));
            ASSERT_TRUE(db::expense::get_expenses_by_month(c, 2021, 5));  // a range on the date index
        });
    }

    test::TempDir dir_;
    std::optional<db::Connection> conn_;
};

}  // namespace

TEST_F(MonthIndexes, MonthViewsAnswerTheSameAfterTheMigrationWithoutReadingEveryExpense) {
    const std::string before = views();
    EXPECT_GE(month_view_scan_steps(), 120'000);

    ASSERT_TRUE(db::run_migrations(*conn_));
    EXPECT_EQ(conn_->query_value<std::int64_t>("SELECT MAX(version) FROM schema_version").value(), 29);
    EXPECT_EQ(conn_->query_value<std::int64_t>(
                       "SELECT COUNT(*) FROM sqlite_master WHERE type = 'index' AND name IN "
                       "('idx_expenses_year_month', 'idx_expenses_date_amount')")
                  .value(),
              2);
    EXPECT_EQ(views(), before);
    // The budget tables are still scanned (70 categories, 7 groups); the expenses no longer are.
    EXPECT_LT(month_view_scan_steps(), 1'000);
    EXPECT_EQ(conn_->query_value<std::string>("PRAGMA integrity_check").value(), "ok");
}
