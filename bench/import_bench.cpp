// Confirming a reviewed statement through the dispatcher: 5,000 rows stored in one transaction,
// the merchant hints learned from each row and the import's audit row, on a profile that already
// holds ten years of data (120,000 expenses).
#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "app.hpp"
#include "base/clock.hpp"
#include "commands/mod.hpp"
#include "db/mod.hpp"
#include "support/expense_history.hpp"
#include "support/temp_dir.hpp"

using namespace tavio;
using nlohmann::json;

namespace {

// 5,000 rows of 1,000 merchants over the 60 active categories; every other row changes the AI's
// suggestion, the others keep it.
std::shared_ptr<const json> reviewed_statement() {
    json rows = json::array();
    for (int i = 0; i < 5000; ++i) {
        const int category = 1 + i % 60;
        rows.push_back({{"merchant", "Statement Store " + std::to_string(i % 1000)},
                        {"amount_cents", 100 + (i * 7919) % 49900},
                        {"budget_category_id", category},
                        {"date", "2026-01-" + std::string(i % 28 < 9 ? "0" : "") + std::to_string(1 + i % 28)},
                        {"original_suggested_category_id", i % 2 ? category : 1 + (i + 1) % 60}});
    }
    return std::make_shared<const json>(json{{"transactions", std::move(rows)}});
}

void BM_ConfirmImport5000Rows(benchmark::State& state) {
    test::TempDir folder;
    auto db_state = std::make_shared<db::DbState>();
    App app(App::Hooks{}, 1);
    app.manage(db_state);
    const auto clock = std::make_shared<FixedClock>(std::chrono::sys_days{std::chrono::January / 15 / 2026},
                                                    std::chrono::January / 15 / 2026);
    app.set_clock(clock);
    (void)db::with_active(*db_state, [&](db::ActiveDataset& a) -> Result<void> {
        a.id = "default";
        a.conn = db::open_configured(folder.path() / "tavio.db").value();
        a.conn->set_clock(clock);
        TRY_VOID(test::fill_expense_history(*a.conn, 120'000));
        TRY(a.conn->execute_batch("ANALYZE"));
        return {};
    });
    const auto args = reviewed_statement();
    const auto& reg = commands::registry();
    bool ok = true;
    std::string failure;
    for (auto _ : state) {
        shell::Invocation inv{"confirm_import", args, std::make_shared<shell::Reply>([&](bool good, std::string text) {
                                  if (!good) failure = text;
                                  ok = ok && good;
                              })};
        reg.dispatch(app, std::move(inv));
    }
    if (!ok) state.SkipWithError(("confirm_import failed: " + failure).c_str());
    state.SetItemsProcessed(state.iterations() * 5000);
}
// A few confirmations only, so the profile stays near 120,000 expenses.
BENCHMARK(BM_ConfirmImport5000Rows)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

}  // namespace
