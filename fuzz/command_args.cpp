// Every registered command with any arguments: the first byte picks the command, the rest is the
// JSON body of the call, parsed as the browser shell parses it.
//
// 1. The command's argument readers (`Entry::read_args`): they answer the arguments or a refusal
//    naming the command.
// 2. When the arguments read, the command runs through the dispatcher, as the shell runs it, with
//    its own checks, against a data root of this input's own: a copy of one prepared once per run
//    (a dataset holding a budget group and category, a chequing and a card account, an expense,
//    an income source and entry, a project with a contribution, an asset, a vehicle and a
//    recurring template, so ids 1 and 2 name real rows). The copy lives in memory (/dev/shm when
//    there is one) and is removed after the input; the run's folder is removed when the run ends.
//    Then:
//    - the command answered, with a result or a refusal, never by an exception (which the
//      dispatcher answers with the internal error object);
//    - a refusal left the dataset's rows exactly as they were;
//    - a successful answer holds no NUL (text holding one is refused, never stored cut short);
//    - every account balance is within the money limit;
//    - the readers behind the screens still answer (month views, trends, summaries).
//
// A few commands only have their arguments read: those that reach beyond the process (the system
// browser and the sign-in port, the AI providers' servers to check new credentials).
#include <sqlite3.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "ai/state.hpp"
#include "app.hpp"
#include "base/clock.hpp"
#include "commands/registry.hpp"
#include "secrets/credentials.hpp"
#include "data_root/datasets.hpp"
#include "db/mod.hpp"
#include "rules/maintenance/catalog.hpp"
#include "base/money.hpp"
#include "run_folder.hpp"
#include "services/selection.hpp"
#include "shell/call_json.hpp"
#include "shell/dialogs.hpp"
#include "shell/invocation.hpp"

namespace fs = std::filesystem;
using nlohmann::json;
using namespace tavio;

// AddressSanitizer's hook, run before it ends the process on a finding.
extern "C" __attribute__((weak)) void __sanitizer_set_death_callback(void (*callback)());

namespace {

// Arguments read, never run: they open the system browser and bind the fixed sign-in port, or
// send the given credentials to the provider's server.
const std::set<std::string, std::less<>> kReadOnly = {"start_login", "save_openai_credentials",
                                                      "save_aws_credentials"};

// Each dialog is cancelled: nothing picked, nothing saved.
class Cancelled final : public shell::Dialogs {
public:
    std::optional<fs::path> pick_file(const std::string&, const std::vector<shell::DialogFilter>&) override {
        return std::nullopt;
    }
    std::optional<fs::path> save_file(const std::string&, const std::string&,
                                      const std::vector<shell::DialogFilter>&) override {
        return std::nullopt;
    }
};

struct Answer {
    bool ok = false;
    std::string text;
};

// The process-wide folders of the run.
struct Run {
    std::unique_ptr<fuzz::RunFolder> folder;
    fs::path prepared;  // the data root every input starts from
    fs::path work;      // this input's copy
};

Run* g_run = nullptr;

void remove_run_folder() {
    if (!g_run || !g_run->folder) return;
    std::error_code ec;
    fs::remove_all(g_run->folder->path(), ec);
}

[[noreturn]] void fail(const std::string& name, const std::string& what) {
    std::fprintf(stderr, "command_args: %s: %s\n", name.c_str(), what.c_str());
    remove_run_folder();
    std::abort();
}

// One application on `root`, set up as the process's start-up sets it (without the logger, the
// keyring and the background tasks): credentials in memory, the default dataset open, an empty AI
// state, a vehicle catalogue that cannot be reached, every dialog cancelled, a fixed clock.
struct Harness {
    explicit Harness(const fs::path& root)
        : app(App::Hooks{[](std::string_view, std::string) {}, [](std::function<void()> task) { task(); },
                         std::make_shared<Cancelled>()},
              1) {
        using namespace std::chrono;
        const sys_days today = year{2026} / 6 / 15;
        app.set_clock(std::make_shared<FixedClock>(today + hours{12}, year_month_day{today}));
        app.set_data_root(root);
        app.set_credentials(std::make_shared<credentials::MemoryStore>());
        app.manage(std::make_shared<db::DbState>());
        app.manage(std::make_shared<ai::SharedAiState>());
        auto vpic = std::make_shared<maintenance::catalog::VpicSource>();
        vpic->base_url = "http://127.0.0.1:1/";
        vpic->timeout = std::chrono::milliseconds(200);
        app.manage(vpic);
        if (!datasets::bootstrap_registry(app)) fail("setup", "the dataset registry");
        std::lock_guard selecting(services::selection::selection_lock());
        if (!services::selection::select_dataset_now(app, datasets::kDefaultId)) fail("setup", "the default dataset");
    }
    ~Harness() { app.join_workers(); }

    Answer call(const std::string& name, json args) {
        struct Wait {
            std::mutex mu;
            std::condition_variable cv;
            std::optional<Answer> answer;
        };
        auto wait = std::make_shared<Wait>();
        shell::Invocation inv{name, std::make_shared<const json>(std::move(args)),
                              std::make_shared<shell::Reply>([wait](bool ok, std::string text) {
                                  std::lock_guard lock(wait->mu);
                                  wait->answer = Answer{ok, std::move(text)};
                                  wait->cv.notify_all();
                              })};
        if (!commands::registry().dispatch(app, std::move(inv))) fail(name, "unknown to the dispatcher");
        std::unique_lock lock(wait->mu);
        // A command that never answers is a hang: libFuzzer's time-out reports it.
        wait->cv.wait(lock, [&] { return wait->answer.has_value(); });
        return *wait->answer;
    }

    App app;
};

// Every row of every table of the default dataset, as text (read on a connection of its own).
std::string rows_of(const fs::path& db_path) {
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(db_path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        return "(unreadable)";
    }
    std::string out;
    std::vector<std::string> tables;
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, "SELECT name FROM sqlite_schema WHERE type = 'table' ORDER BY name", -1, &st, nullptr);
    while (st && sqlite3_step(st) == SQLITE_ROW) tables.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
    sqlite3_finalize(st);
    for (const auto& t : tables) {
        out += "\n[" + t + "]";
        std::string q = "SELECT * FROM \"" + t + "\"";
        if (sqlite3_prepare_v2(db, q.c_str(), -1, &st, nullptr) != SQLITE_OK) continue;
        while (sqlite3_step(st) == SQLITE_ROW) {
            out += "\n";
            for (int i = 0; i < sqlite3_column_count(st); ++i) {
                const auto* v = static_cast<const char*>(sqlite3_column_blob(st, i));
                out += std::to_string(sqlite3_column_type(st, i)) + ":" +
                       std::string(v ? v : "", static_cast<std::size_t>(sqlite3_column_bytes(st, i))) + "|";
            }
        }
        sqlite3_finalize(st);
    }
    sqlite3_close(db);
    return out;
}

std::optional<std::int64_t> balance_outside_limit(const fs::path& db_path) {
    sqlite3* db = nullptr;
    std::optional<std::int64_t> out;
    if (sqlite3_open_v2(db_path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db, "SELECT balance_cents FROM accounts", -1, &st, nullptr) == SQLITE_OK) {
            while (sqlite3_step(st) == SQLITE_ROW) {
                const std::int64_t b = sqlite3_column_int64(st, 0);
                if (!money::within_limit(b)) out = b;
            }
        }
        sqlite3_finalize(st);
    }
    sqlite3_close(db);
    return out;
}

// The readers behind the screens, which must answer whatever a command stored.
const std::vector<std::pair<std::string, json>>& readers() {
    static const std::vector<std::pair<std::string, json>> list = {
        {"get_expenses", {{"year", 2026}, {"month", 6}}},
        {"get_budget_status", {{"year", 2026}, {"month", 6}}},
        {"get_spending_trends", {{"months", 12}}},
        {"get_yearly_summary", {{"year", 2026}}},
        {"get_accounts", json::object()},
        {"get_income_entries_by_month", {{"year", 2026}, {"month", 6}}},
        {"get_projects", json::object()},
        {"get_vehicles", json::object()},
        {"get_financial_health_summary", json::object()},
    };
    return list;
}

// The data root every input starts from, made through the commands themselves.
void prepare(const fs::path& root) {
    Harness h(root);
    const auto must = [&](const std::string& name, json args) {
        const Answer a = h.call(name, std::move(args));
        if (!a.ok) fail("setup", name + ": " + a.text);
        return a;
    };
    for (const char* group : {"Living", "Fun"}) must("create_budget_group", {{"name", group}});
    must("create_budget_category", {{"group_id", 1}, {"name", "Groceries"}, {"target_cents", 50000}});
    must("create_budget_category", {{"group_id", 2}, {"name", "Outings"}, {"target_cents", 20000}});
    must("create_account", {{"name", "Everyday"}, {"institution", "Bank"}, {"account_type", "chequing"}, {"currency", "CAD"}});
    must("create_account", {{"name", "Card"}, {"institution", "Bank"}, {"account_type", "credit_card"}, {"currency", "CAD"}});
    must("update_account_balance", {{"id", 1}, {"balance_cents", 500000}});
    for (int i = 1; i <= 2; ++i)
        must("create_expense", {{"merchant", "Market"}, {"amount_cents", 2500 * i}, {"budget_category_id", i},
                                {"date", "2026-06-0" + std::to_string(i)}, {"account_id", i}});
    must("create_income_source", {{"name", "Salary"}, {"income_type", "employment"}});
    must("create_income_entry", {{"source_id", 1}, {"amount_cents", 300000}, {"date", "2026-06-01"}, {"account_id", 1}});
    must("create_project", {{"name", "Trip"}, {"target_cents", 100000}, {"target_date", "2027-01-01"}});
    must("create_project_contribution", {{"project_id", 1}, {"account_id", 1}, {"amount_cents", 1000}, {"date", "2026-06-02"}});
    must("create_asset", {{"name", "House"}, {"asset_type", "real_estate"}, {"value_cents", 40000000}});
    must("create_vehicle", {{"odometer_km", 42000}, {"make", "Make"}, {"model", "Model"}, {"year", 2020}});
    must("create_recurring_template", {{"merchant", "Rent"}, {"amount_cents", 120000}, {"budget_category_id", 1},
                                       {"day_of_month", 1}});
    for (const auto& [name, args] : readers()) must(name, args);
}

Run& run() {
    static Run* r = [] {
        auto* out = new Run;
        // Files written for each input: in memory when the system has a folder there.
        std::error_code ec;
        const fs::path shm = "/dev/shm";
        const bool in_memory = fs::is_directory(shm, ec) && ::access(shm.c_str(), W_OK) == 0;
        out->folder = std::make_unique<fuzz::RunFolder>("command_args", in_memory ? shm : fs::temp_directory_path());
        // Anything that looks for the user's folders finds the run's own.
        ::setenv("HOME", out->folder->path().c_str(), 1);
        ::setenv("XDG_DATA_HOME", out->folder->path().c_str(), 1);
        out->prepared = out->folder->path() / "prepared";
        out->work = out->folder->path() / "work";
        fs::create_directories(out->prepared);
        g_run = out;
        if (__sanitizer_set_death_callback) __sanitizer_set_death_callback(remove_run_folder);
        std::atexit(remove_run_folder);
        prepare(out->prepared);
        return out;
    }();
    return *r;
}

bool holds_nul(const std::string& answer_text) { return answer_text.find("\\u0000") != std::string::npos; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const auto& table = tavio::commands::registry();
    static const std::vector<std::string> names = table.names();
    if (size < 1 || names.empty()) return 0;
    const std::string& name = names[data[0] % names.size()];
    std::string_view body(reinterpret_cast<const char*>(data + 1), size - 1);
    auto read = tavio::shell::read_request_body(body);
    if (!read) return 0;
    nlohmann::json args = std::move(*read);
    const auto* entry = table.find(name);
    if (!entry) std::abort();
    auto refusal = entry->read_args(args, name);
    if (refusal && refusal->find("`" + name + "`") == std::string::npos) std::abort();
    if (refusal || kReadOnly.contains(name)) return 0;

    Run& r = run();
    std::error_code ec;
    fs::remove_all(r.work, ec);
    fs::copy(r.prepared, r.work, fs::copy_options::recursive, ec);
    if (ec) fail(name, "copying the prepared data root: " + ec.message());
    const fs::path db_path = r.work / db::kDatabaseFileName;
    {
        Harness h(r.work);
        const std::string before = rows_of(db_path);
        const Answer a = h.call(name, std::move(args));
        if (a.text.empty()) fail(name, "an empty answer");
        // The dispatcher answers an escaped exception for the user's sake; here it is a fault.
        if (a.text == shell::kInternalErrorObject) fail(name, "ended by an unexpected exception (see the log)");
        if (!a.ok) {
            if (const std::string after = rows_of(db_path); after != before)
                fail(name, "refused (" + a.text + ") but the rows changed:" + after);
        } else if (holds_nul(a.text)) {
            fail(name, "accepted a NUL: " + a.text.substr(0, 400));
        }
        if (const auto b = balance_outside_limit(db_path)) fail(name, "a balance past the limit: " + std::to_string(*b));
        // A command may have switched datasets: the readers are asked of the default one.
        {
            std::lock_guard selecting(services::selection::selection_lock());
            (void)services::selection::select_dataset_now(h.app, datasets::kDefaultId);
        }
        for (const auto& [reader, reader_args] : readers()) {
            const Answer ra = h.call(reader, reader_args);
            if (!ra.ok) fail(name, "then " + reader + " refused: " + ra.text);
        }
    }
    fs::remove_all(r.work, ec);
    return 0;
}
