// Opening dataset databases: a new file migrated to the latest schema, and an up-to-date one.
#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <filesystem>
#include <string>

#include "db/mod.hpp"
#include "support/temp_dir.hpp"

using namespace tavio;

namespace {

// Times the creation of a database file. The counter names a fresh file for each iteration
// (new-0.db, new-1.db), because a reused name would find the file of the iteration before. The
// connection closes at the end of the loop body, so closing is timed too.
void BM_OpenNewDatabase(benchmark::State& state) {
    test::TempDir dir;
    int n = 0;
    for (auto _ : state) {
        auto c = db::open_configured(dir.path() / ("new-" + std::to_string(n++) + ".db"));
        if (!c) state.SkipWithError(c.error().message.c_str());
        benchmark::DoNotOptimize(c);
    }
}
BENCHMARK(BM_OpenNewDatabase)->Unit(benchmark::kMillisecond);

void BM_OpenUpToDateDatabase(benchmark::State& state) {
    test::TempDir dir;
    const auto path = dir.path() / "tavio.db";
    { (void)db::open_configured(path); }
    // The file was created and closed again before this loop, so the migrations stay outside the
    // timing.
    for (auto _ : state) {
        auto c = db::open_configured(path);
        if (!c) state.SkipWithError(c.error().message.c_str());
        benchmark::DoNotOptimize(c);
    }
}
BENCHMARK(BM_OpenUpToDateDatabase)->Unit(benchmark::kMillisecond);

}  // namespace
