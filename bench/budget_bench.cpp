// The month views, dashboard figures and trailing averages on ten years of data: 120,000
// expenses (1,000 a month), 60 active categories in 6 groups and a deleted group whose
// categories stopped spending in 2017, two income entries a month.
//
// Each benchmark runs on the same data twice: in a database left at schema version 28, before
// the month indexes (schema:28), and in one migrated to the latest version (schema:29).
//
// The month views keep their answers until the next write, so each is measured twice: read after
// read (the kept answer), and as the first read after a write (an expense of the month changes
// amount outside the timing). The spending breakdown is also measured on 1,000,000 expenses
// (8,333 a month over the same ten years), a database built once per run at the latest version.
#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "base/clock.hpp"
#include "db/aggregates.hpp"
#include "db/budget.hpp"
#include "db/dashboard.hpp"
#include "db/migrations.hpp"
#include "db/mod.hpp"
#include "support/expense_history.hpp"
#include "support/temp_dir.hpp"

using namespace tavio;

namespace {

constexpr int kYear = 2021, kMonth = 6;  // a month in the middle of the data

// The expense a write before a read changes: the first one of the month, found once when the data
// is built, so the write itself is aimed by id and never walks the table.
std::int64_t month_expense_id(db::Connection& conn) {
    return conn.query_value<std::int64_t>("SELECT MIN(id) FROM expenses WHERE date >= '2021-06-01'").value();
}

// A database at schema `version` holding `expenses` expenses from January 2016 to December 2025;
// every month is a completed one.
db::Connection build(const std::filesystem::path& path, int version, int expenses) {
    auto conn = db::Connection::open(path).value();
    conn.set_clock(std::make_shared<FixedClock>(std::chrono::sys_days{std::chrono::January / 15 / 2026},
                                                std::chrono::January / 15 / 2026));
    (void)conn.execute_batch("PRAGMA journal_mode=WAL; PRAGMA foreign_keys=ON;").value();
    (void)db::run_migrations(conn, db::migrations().first(static_cast<std::size_t>(version))).value();
    (void)test::fill_expense_history(conn, expenses).value();
    (void)conn.execute_batch("ANALYZE").value();
    return conn;
}

struct Dataset {
    test::TempDir dir;  // declared first: removed after the connections closed
    std::optional<db::Connection> before, latest;
    std::int64_t before_id = 0, latest_id = 0;  // month_expense_id of each

    Dataset() {
        before = build(dir.path() / "v28.db", 28, 120'000);
        latest = build(dir.path() / "latest.db", db::kLatestSchemaVersion, 120'000);
        before_id = month_expense_id(*before);
        latest_id = month_expense_id(*latest);
    }

    db::Connection& conn(const benchmark::State& state) { return state.range(0) == 28 ? *before : *latest; }
    std::int64_t touched_id(const benchmark::State& state) const { return state.range(0) == 28 ? before_id : latest_id; }
};

Dataset& dataset() {
    static Dataset d;
    return d;
}

// The same ten years with 1,000,000 expenses, at the latest schema version only.
struct LargeDataset {
    test::TempDir dir;  // declared first: removed after the connection closed
    std::optional<db::Connection> conn;
    std::int64_t touched_id = 0;  // month_expense_id

    LargeDataset() {
        conn = build(dir.path() / "large.db", db::kLatestSchemaVersion, 1'000'000);
        touched_id = month_expense_id(*conn);
    }
};

LargeDataset& large_dataset() {
    static LargeDataset d;
    return d;
}

// A write that every kept answer must see: the month's first expense (`id`) gains or loses a cent.
void touch_month(db::Connection& conn, std::int64_t id) {
    static std::int64_t delta = 1;
    delta = -delta;
    (void)conn.execute("UPDATE expenses SET amount_cents = amount_cents + ?1 WHERE id = ?2", delta, id).value();
}

// Reads with `query`; with `touched_id`, each read is the first after a write to that expense.
template <class F>
void run_on(benchmark::State& state, db::Connection& conn, F query, std::optional<std::int64_t> touched_id) {
    (void)query(conn);  // the first read of a repeated-read run is not one of them
    for (auto _ : state) {
        if (touched_id) {
            state.PauseTiming();
            touch_month(conn, *touched_id);
            state.ResumeTiming();
        }
        auto r = query(conn);
        if (!r) {
            state.SkipWithError(r.error().message.c_str());
            break;
        }
        benchmark::DoNotOptimize(r);
    }
}

template <class F>
void run(benchmark::State& state, F query) {
    run_on(state, dataset().conn(state), query, std::nullopt);
}
template <class F>
void run_after_write(benchmark::State& state, F query) {
    run_on(state, dataset().conn(state), query, dataset().touched_id(state));
}

void BM_GetBudgetStatus(benchmark::State& state) {
    run(state, [](db::Connection& c) { return db::budget::get_budget_status(c, kYear, kMonth); });
}
// The deleted group has no expense in the month asked for.
void BM_GetBudgetGroupsForMonth(benchmark::State& state) {
    run(state, [](db::Connection& c) { return db::budget::get_budget_groups_for_month(c, kYear, kMonth); });
}
void BM_GetBudgetSummary(benchmark::State& state) {
    run(state, [](db::Connection& c) { return db::dashboard::get_budget_summary(c, kYear, kMonth); });
}
void BM_GetTopBudgetCategories(benchmark::State& state) {
    run(state, [](db::Connection& c) { return db::dashboard::get_top_budget_categories(c, kYear, kMonth, 5); });
}
void BM_GetSpendingBreakdown(benchmark::State& state) {
    run(state, [](db::Connection& c) { return db::dashboard::get_spending_breakdown(c, kYear, kMonth); });
}

void BM_GetBudgetStatusAfterWrite(benchmark::State& state) {
    run_after_write(state, [](db::Connection& c) { return db::budget::get_budget_status(c, kYear, kMonth); });
}
void BM_GetBudgetGroupsForMonthAfterWrite(benchmark::State& state) {
    run_after_write(state, [](db::Connection& c) { return db::budget::get_budget_groups_for_month(c, kYear, kMonth); });
}
void BM_GetBudgetSummaryAfterWrite(benchmark::State& state) {
    run_after_write(state, [](db::Connection& c) { return db::dashboard::get_budget_summary(c, kYear, kMonth); });
}
void BM_GetTopBudgetCategoriesAfterWrite(benchmark::State& state) {
    run_after_write(state,
                    [](db::Connection& c) { return db::dashboard::get_top_budget_categories(c, kYear, kMonth, 5); });
}
void BM_GetSpendingBreakdownAfterWrite(benchmark::State& state) {
    run_after_write(state, [](db::Connection& c) { return db::dashboard::get_spending_breakdown(c, kYear, kMonth); });
}

// 1,000,000 expenses.
void BM_GetSpendingBreakdown1M(benchmark::State& state) {
    run_on(
        state, *large_dataset().conn,
        [](db::Connection& c) { return db::dashboard::get_spending_breakdown(c, kYear, kMonth); }, std::nullopt);
}
void BM_GetSpendingBreakdown1MAfterWrite(benchmark::State& state) {
    run_on(
        state, *large_dataset().conn,
        [](db::Connection& c) { return db::dashboard::get_spending_breakdown(c, kYear, kMonth); },
        large_dataset().touched_id);
}
void BM_TrailingExpenseAverageWindowed12At1M(benchmark::State& state) {
    run_on(
        state, *large_dataset().conn,
        [](db::Connection& c) { return db::aggregates::get_trailing_expense_average_windowed(c, 12); },
        std::nullopt);
}

void BM_TrailingIncomeAverage(benchmark::State& state) {
    run(state, [](db::Connection& c) { return db::aggregates::get_trailing_income_average(c); });
}
void BM_TrailingExpenseAverage(benchmark::State& state) {
    run(state, [](db::Connection& c) { return db::aggregates::get_trailing_expense_average(c); });
}
void BM_TrailingIncomeAverageWindowed12(benchmark::State& state) {
    run(state, [](db::Connection& c) { return db::aggregates::get_trailing_income_average_windowed(c, 12); });
}
void BM_TrailingExpenseAverageWindowed12(benchmark::State& state) {
    run(state, [](db::Connection& c) { return db::aggregates::get_trailing_expense_average_windowed(c, 12); });
}

#define BUDGET_BENCH(fn) BENCHMARK(fn)->ArgName("schema")->Arg(28)->Arg(29)->Unit(benchmark::kMillisecond)
BUDGET_BENCH(BM_GetBudgetStatus);
BUDGET_BENCH(BM_GetBudgetGroupsForMonth);
BUDGET_BENCH(BM_GetBudgetSummary);
BUDGET_BENCH(BM_GetTopBudgetCategories);
BUDGET_BENCH(BM_GetSpendingBreakdown);
BUDGET_BENCH(BM_GetBudgetStatusAfterWrite);
BUDGET_BENCH(BM_GetBudgetGroupsForMonthAfterWrite);
BUDGET_BENCH(BM_GetBudgetSummaryAfterWrite);
BUDGET_BENCH(BM_GetTopBudgetCategoriesAfterWrite);
BUDGET_BENCH(BM_GetSpendingBreakdownAfterWrite);
BENCHMARK(BM_GetSpendingBreakdown1M)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GetSpendingBreakdown1MAfterWrite)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TrailingExpenseAverageWindowed12At1M)->Unit(benchmark::kMillisecond);
BUDGET_BENCH(BM_TrailingIncomeAverage);
BUDGET_BENCH(BM_TrailingExpenseAverage);
BUDGET_BENCH(BM_TrailingIncomeAverageWindowed12);
BUDGET_BENCH(BM_TrailingExpenseAverageWindowed12);

}  // namespace
