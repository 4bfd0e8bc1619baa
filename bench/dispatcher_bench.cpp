// The dispatcher's own cost per synchronous command, and one command round trip through the
// browser shell on loopback.
#include <benchmark/benchmark.h>

#include <thread>

#include <httplib.h>
#include <nlohmann/json.hpp>

#include "app.hpp"
#include "commands/registry.hpp"
#include "shell/browser/server.hpp"
#include "shell/config.hpp"

using namespace tavio;
using commands::arg;
using nlohmann::json;

namespace {

// Builds a registry with one command whose handler returns fixed figures without touching a
// database, so the timing is left with reading the arguments, the call itself and writing the
// answer.
commands::Registry bench_registry() {
    commands::Registry r;
    r.sync(
        "get_budget_status",
        [](App&, std::int32_t year, std::uint32_t month) -> Result<json> {
            return json{{"year", year}, {"month", month}, {"total_cents", 123456}};
        },
        arg<std::int32_t>("year"), arg<std::uint32_t>("month"));
    return r;
}

void BM_DispatchSyncCommand(benchmark::State& state) {
    auto reg = bench_registry();
    App app(App::Hooks{}, 1);
    // Built once and shared by the invocations, which keeps JSON construction out of the loop.
    auto args = std::make_shared<const json>(json{{"year", 2026}, {"month", 3}});
    std::string answer;
    for (auto _ : state) {
        // Dispatch consumes the invocation, so each iteration makes a new one and its cost is part
        // of the result.
        shell::Invocation inv{"get_budget_status", args,
                              std::make_shared<shell::Reply>([&](bool, std::string t) { answer = std::move(t); })};
        reg.dispatch(app, std::move(inv));
        benchmark::DoNotOptimize(answer);
    }
}
BENCHMARK(BM_DispatchSyncCommand);

void BM_BrowserShellRoundTrip(benchmark::State& state) {
    App app(App::Hooks{}, 1);
    shell::AppContext ctx = shell::build_context();
    shell::browser::EventHub hub;
    shell::browser::Server server(app, ctx, hub, "benchtoken");
    // Port 0 lets the system pick a free port; the client needs the number returned here.
    int port = server.bind(0);
    std::thread t([&] { server.serve(); });
    httplib::Client client("127.0.0.1", port);
    // Without this, small writes may be held back waiting for acknowledgements, and that delay
    // would hide the shell's cost.
    client.set_tcp_nodelay(true);
    client.set_keep_alive(true);
    httplib::Headers h{{"Authorization", "Bearer benchtoken"}};
    for (auto _ : state) {
        auto res = client.Post("/api/invoke/plugin%3Aapp%7Cversion", h, "{}", "application/json");
        if (!res || res->status != 200) state.SkipWithError("round trip failed");
    }
    // Stopping comes before the join, which waits for serve() to return.
    server.stop();
    t.join();
}
BENCHMARK(BM_BrowserShellRoundTrip)->Unit(benchmark::kMicrosecond);

}  // namespace
