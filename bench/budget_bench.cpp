// The month views, dashboard figures and trailing averages on ten years of data: 1,000 expenses a
// month (120,000), 60 categories in 6 groups, two income entries a month.
//
// Each benchmark runs on the schema as migrated (month_index:0) and, for comparison, on the same
// data with two more indexes that let SQLite find a month's expenses without reading every row
// (month_index:1; see docs/performance.md).
#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>

#include "clock.hpp"
#include "db/aggregates.hpp"
#include "db/budget.hpp"
#include "db/dashboard.hpp"
#include "db/mod.hpp"

using namespace tavio;

namespace {

constexpr int kYear = 2021, kMonth = 6;  // a month in the middle of the data

// What the month views and the windowed averages would need to answer without reading the
// whole table: the month keys exactly as the queries compare them, and the amounts beside the
// dates.
constexpr const char* kMonthIndexes =
    "CREATE INDEX bench_expenses_year_month ON expenses"
    "(strftime('%Y', date), strftime('%m', date), budget_category_id, amount_cents);"
    "CREATE INDEX bench_expenses_date_amount ON expenses(date, amount_cents);";

struct Dataset {
    std::filesystem::path dir;
    std::optional<db::Connection> plain, indexed;

    Dataset() {
        std::string tmpl = (std::filesystem::temp_directory_path() / "tavio-bench-XXXXXX").string();
        dir = ::mkdtemp(tmpl.data());
        // Data from January 2016 to December 2025; every month is a completed one.
        set_clock(std::make_shared<FixedClock>(std::chrono::sys_days{std::chrono::January / 15 / 2026},
                                               std::chrono::January / 15 / 2026));
        plain = build(dir / "plain.db", false);
        indexed = build(dir / "indexed.db", true);
    }
    ~Dataset() {
        plain.reset();
        indexed.reset();
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }

    static db::Connection build(const std::filesystem::path& path, bool month_indexes) {
        auto conn = db::open_configured(path).value();
        (void)db::in_transaction(conn, [](db::Connection& c) -> Result<void> {
            for (int g = 0; g < 6; ++g) {
                const auto group = TRY(db::budget::create_budget_group(c, "Group " + std::to_string(g)));
                for (int k = 0; k < 10; ++k)
                    TRY(db::budget::create_budget_category(c, group.id, "Category " + std::to_string(g * 10 + k),
                                                           10000 + 500 * k));
            }
            // Expense i falls in month i / 1000 after January 2016, on a day 1..28, in one of the
            // 60 categories, with amounts spread between 1 and 500 dollars.
            TRY(c.execute(
                "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 119999) "
                "INSERT INTO expenses (merchant, amount_cents, budget_category_id, date, source) "
                "SELECT 'Merchant ' || (i % 400), 100 + (i * 7919) % 49900, 1 + (i * 37) % 60, "
                "printf('%04d-%02d-%02d', 2016 + (i / 1000) / 12, (i / 1000) % 12 + 1, 1 + (i * 13) % 28), 'manual' "
                "FROM n"));
            TRY(c.execute("INSERT INTO income_sources (name, income_type) VALUES ('Pay', 'employment')"));
            TRY(c.execute(
                "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 239) "
                "INSERT INTO income_entries (source_id, amount_cents, date, month) "
                "SELECT 1, 250000 + i, printf('%04d-%02d-%02d', 2016 + (i / 2) / 12, (i / 2) % 12 + 1, 1 + 14 * (i % 2)), "
                "printf('%04d-%02d', 2016 + (i / 2) / 12, (i / 2) % 12 + 1) FROM n"));
            return {};
        }).value();
        if (month_indexes) (void)conn.execute_batch(kMonthIndexes).value();
        (void)conn.execute_batch("ANALYZE").value();
        return conn;
    }

    db::Connection& conn(const benchmark::State& state) { return state.range(0) ? *indexed : *plain; }
};

Dataset& dataset() {
    static Dataset d;
    return d;
}

template <class F>
void run(benchmark::State& state, F query) {
    auto& conn = dataset().conn(state);
    for (auto _ : state) {
        auto r = query(conn);
        if (!r) {
            state.SkipWithError(r.error().message.c_str());
            break;
        }
        benchmark::DoNotOptimize(r);
    }
}

void BM_GetBudgetStatus(benchmark::State& state) {
    run(state, [](db::Connection& c) { return db::budget::get_budget_status(c, kYear, kMonth); });
}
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

#define BUDGET_BENCH(fn) BENCHMARK(fn)->ArgName("month_index")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)
BUDGET_BENCH(BM_GetBudgetStatus);
BUDGET_BENCH(BM_GetBudgetGroupsForMonth);
BUDGET_BENCH(BM_GetBudgetSummary);
BUDGET_BENCH(BM_GetTopBudgetCategories);
BUDGET_BENCH(BM_GetSpendingBreakdown);
BUDGET_BENCH(BM_TrailingIncomeAverage);
BUDGET_BENCH(BM_TrailingExpenseAverage);
BUDGET_BENCH(BM_TrailingIncomeAverageWindowed12);
BUDGET_BENCH(BM_TrailingExpenseAverageWindowed12);

}  // namespace
