// Opening dataset databases: a new file migrated to the latest schema, and an up-to-date one.
#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <filesystem>
#include <string>

#include "db/mod.hpp"

using namespace tavio;

namespace {

struct BenchDir {
    BenchDir() {
        std::string tmpl = (std::filesystem::temp_directory_path() / "tavio-bench-XXXXXX").string();
        path = ::mkdtemp(tmpl.data());
    }
    ~BenchDir() {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
    std::filesystem::path path;
};

void BM_OpenNewDatabase(benchmark::State& state) {
    BenchDir dir;
    int n = 0;
    for (auto _ : state) {
        auto c = db::open_configured(dir.path / ("new-" + std::to_string(n++) + ".db"));
        if (!c) state.SkipWithError(c.error().message.c_str());
        benchmark::DoNotOptimize(c);
    }
}
BENCHMARK(BM_OpenNewDatabase)->Unit(benchmark::kMillisecond);

void BM_OpenUpToDateDatabase(benchmark::State& state) {
    BenchDir dir;
    const auto path = dir.path / "tavio.db";
    { (void)db::open_configured(path); }
    for (auto _ : state) {
        auto c = db::open_configured(path);
        if (!c) state.SkipWithError(c.error().message.c_str());
        benchmark::DoNotOptimize(c);
    }
}
BENCHMARK(BM_OpenUpToDateDatabase)->Unit(benchmark::kMillisecond);

}  // namespace
