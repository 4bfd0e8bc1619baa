// Expenses at scale: the search with a text filter and the create command through the
// dispatcher on ten years of data (120,000 expenses), and the month views on 1,000,000 expenses.
#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "app.hpp"
#include "base/clock.hpp"
#include "commands/mod.hpp"
#include "db/budget.hpp"
#include "db/dashboard.hpp"
#include "db/expense.hpp"
#include "db/mod.hpp"
#include "support/expense_history.hpp"
#include "support/temp_dir.hpp"

using namespace tavio;
using nlohmann::json;

namespace {

// Runs searches, creates and month views against generated histories that are built on first use.
// The searches share one database and the month views another, both kept in function-local
// statics, while the create benchmark builds its own because it adds rows. Each database comes
// from history(), which fixes the clock and the planner's statistics before anything is timed. The
// month below is the one the month views ask for; it lies inside the history.
constexpr int kYear = 2021, kMonth = 6;

// Opens a new file at the latest schema and fills it with the given number of expenses. The clock
// is fixed at 15 January 2026 before the fill, so results that depend on today do not change with
// the day of the run. ANALYZE comes after the fill because it records statistics of the rows
// present. A failed step ends the run through value().
db::Connection history(const std::filesystem::path& path, std::int64_t expenses) {
    auto conn = db::open_configured(path).value();
    conn.set_clock(std::make_shared<FixedClock>(std::chrono::sys_days{std::chrono::January / 15 / 2026},
                                                std::chrono::January / 15 / 2026));
    (void)test::fill_expense_history(conn, expenses).value();
    (void)conn.execute_batch("ANALYZE").value();
    return conn;
}

// ---------------------------------------------------------------- search

struct SearchData {
    // Declared before the connection: the path must exist when the connection is initialised, and
    // the folder must outlive it.
    test::TempDir folder;
    db::Connection conn = history(folder.path() / "search.db", 120'000);
};

// The library may call a benchmark function several times to settle its iteration count; the
// static keeps the 120,000 rows from being rebuilt for each call.
SearchData& search_data() {
    static SearchData d;
    return d;
}

void search(benchmark::State& state, std::string merchant) {
    auto& conn = search_data().conn;
    db::expense::ExpenseSearchFilters f;
    // The merchant text is the one filter set here; the others keep their defaults.
    f.merchant = std::move(merchant);
    for (auto _ : state) {
        auto r = db::expense::search_expenses(conn, f);
        if (!r) {
            state.SkipWithError(r.error().message.c_str());
            break;
        }
        benchmark::DoNotOptimize(r);
    }
}

// One merchant in 400: the newest 50 of 300 matches.
void BM_SearchExpensesMerchant(benchmark::State& state) { search(state, "Merchant 17"); }
// No match: every expense is read.
void BM_SearchExpensesMerchantNoMatch(benchmark::State& state) { search(state, "nowhere"); }
BENCHMARK(BM_SearchExpensesMerchant)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SearchExpensesMerchantNoMatch)->Unit(benchmark::kMillisecond);

// ---------------------------------------------------------------- create through the dispatcher

// Each call is one expense against an account: the expense and the balance move in one durable
// commit, then its audit row, the account's audit row and the day's snapshot, each durable too
// (WAL with SQLite's default synchronous setting).
void BM_CreateExpenseThroughDispatcher(benchmark::State& state) {
    // Declared before the state and the app, so the folder is removed after the connection they
    // hold has closed.
    test::TempDir folder;
    auto state_ptr = std::make_shared<db::DbState>();
    App app(App::Hooks{}, 1);
    app.manage(state_ptr);
    (void)db::with_active(*state_ptr, [&](db::ActiveDataset& a) -> Result<void> {
        a.id = "default";
        a.conn = history(folder.path() / "tavio.db", 120'000);
        // The calls below charge account 1, so an account has to exist before the loop. Its
        // 100000000 cents cover 81,037 expenses of 1234 cents.
        TRY(a.conn->execute("INSERT INTO accounts (name, institution, account_type, currency, balance_cents) "
                            "VALUES ('Everyday', 'Bank', 'chequing', 'CAD', 100000000)"));
        return {};
    });
    const auto& reg = commands::registry();
    const auto args = std::make_shared<const json>(json{{"merchant", "Corner Market"},
                                                        {"amount_cents", 1234},
                                                        {"budget_category_id", 5},
                                                        {"date", "2026-01-14"},
                                                        {"account_id", 1}});
    // Replies arrive through a callback, so failures are gathered here: one bad reply keeps the
    // flag false, and it is checked after the loop.
    bool ok = true;
    for (auto _ : state) {
        shell::Invocation inv{"create_expense", args,
                              std::make_shared<shell::Reply>([&](bool good, std::string) { ok = ok && good; })};
        reg.dispatch(app, std::move(inv));
    }
    if (!ok) state.SkipWithError("create_expense failed");
    state.SetItemsProcessed(state.iterations());
}
// Durable commits wait on the disk, which CPU time does not count, so the wall clock decides the
// result.
BENCHMARK(BM_CreateExpenseThroughDispatcher)->Unit(benchmark::kMillisecond)->UseRealTime();

// ---------------------------------------------------------------- month views at 1,000,000

struct Million {
    test::TempDir folder;
    db::Connection conn = history(folder.path() / "million.db", 1'000'000);
};

// Built when a month view first asks for it, so a run filtered to other benchmarks does not pay
// for a million inserts.
Million& million() {
    static Million d;
    return d;
}

// Times one reader on the shared database. Nothing writes to it between reads, so a view that
// keeps its answer computes it on the first read and repeats it afterwards. That first read is not
// taken out of the timing. An error stops the loop and is reported with its message.
template <class F>
void run_million(benchmark::State& state, F query) {
    auto& conn = million().conn;
    for (auto _ : state) {
        auto r = query(conn);
        if (!r) {
            state.SkipWithError(r.error().message.c_str());
            break;
        }
        benchmark::DoNotOptimize(r);
    }
}

void BM_Million_GetBudgetStatus(benchmark::State& state) {
    run_million(state, [](db::Connection& c) { return db::budget::get_budget_status(c, kYear, kMonth); });
}
void BM_Million_GetBudgetGroupsForMonth(benchmark::State& state) {
    run_million(state, [](db::Connection& c) { return db::budget::get_budget_groups_for_month(c, kYear, kMonth); });
}
void BM_Million_GetBudgetSummary(benchmark::State& state) {
    run_million(state, [](db::Connection& c) { return db::dashboard::get_budget_summary(c, kYear, kMonth); });
}
void BM_Million_GetTopBudgetCategories(benchmark::State& state) {
    run_million(state, [](db::Connection& c) { return db::dashboard::get_top_budget_categories(c, kYear, kMonth, 5); });
}
void BM_Million_GetSpendingBreakdown(benchmark::State& state) {
    run_million(state, [](db::Connection& c) { return db::dashboard::get_spending_breakdown(c, kYear, kMonth); });
}
BENCHMARK(BM_Million_GetBudgetStatus)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Million_GetBudgetGroupsForMonth)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Million_GetBudgetSummary)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Million_GetTopBudgetCategories)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Million_GetSpendingBreakdown)->Unit(benchmark::kMillisecond);

}  // namespace
