// The command fixture: a data root in a private temporary folder with the "default" dataset open
// in the application's database state, the full command table driven through the dispatcher,
// dialogs answered from a queue, and readers for the rows a write leaves behind (audit log,
// net-worth snapshots). Store tests use test::MigratedDb (support/migrated_db.hpp) instead: they
// call the store on a connection, without the dispatcher.
//
//     class Vehicles : public test::Dataset {};
//     TEST_F(Vehicles, CreateIsAudited) {
//         const std::string created = ok("create_vehicle", {{"name", "Car"}});
//         EXPECT_EQ(audit_rows(), (std::vector<std::string>{"vehicle|1|create|NULL|" + created}));
//         EXPECT_EQ(err("create_vehicle", {{"name", ""}}), R"({"field":"name",...})");
//     }
#pragma once

#include <atomic>
#include <gtest/gtest.h>

#include <chrono>
#include <deque>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "app.hpp"
#include "base/clock.hpp"
#include "commands/registry.hpp"
#include "db/mod.hpp"
#include "shell/dialogs.hpp"
#include "support/answers.hpp"
#include "support/invoke.hpp"
#include "support/rows.hpp"
#include "support/temp_dir.hpp"

namespace tavio::test {

// Dialogs that answer from a queue (a cancel when it is empty) and remember what was asked.
class FakeDialogs final : public shell::Dialogs {
public:
    struct Call {
        std::string kind;  // "pick" or "save"
        std::string title;
        std::string suggested;
        std::vector<shell::DialogFilter> filters;
        std::thread::id thread;
    };

    void answer(std::optional<std::filesystem::path> p) {
        std::lock_guard lock(mu_);
        answers_.push_back(std::move(p));
    }
    std::vector<Call> calls() const {
        std::lock_guard lock(mu_);
        return calls_;
    }

    std::optional<std::filesystem::path> pick_file(const std::string& title,
                                                   const std::vector<shell::DialogFilter>& filters) override {
        return next({"pick", title, "", filters, std::this_thread::get_id()});
    }
    std::optional<std::filesystem::path> save_file(const std::string& title, const std::string& suggested,
                                                   const std::vector<shell::DialogFilter>& filters) override {
        return next({"save", title, suggested, filters, std::this_thread::get_id()});
    }
    // As a shell that has no dialog to open.
    void close_all() { open_ = false; }
    bool can_open() const override { return open_; }

private:
    std::optional<std::filesystem::path> next(Call call) {
        std::lock_guard lock(mu_);
        calls_.push_back(std::move(call));
        if (answers_.empty()) return std::nullopt;
        auto a = std::move(answers_.front());
        answers_.pop_front();
        return a;
    }
    mutable std::mutex mu_;
    std::deque<std::optional<std::filesystem::path>> answers_;
    std::vector<Call> calls_;
    std::atomic<bool> open_ = true;
};

class Dataset : public ::testing::Test {
protected:
    void SetUp() override {
        app_.set_data_root(root());
        app_.manage(state_);
        open("default");
    }
    // ------------------------------------------------------------ the data root and datasets

    const std::filesystem::path& root() const { return root_; }
    // A folder outside the data root.
    const std::filesystem::path& outside() const { return outside_; }
    std::filesystem::path dataset_dir(const std::string& id) const {
        return id == "default" ? root_ : root_ / "datasets" / id;
    }
    std::filesystem::path db_path() const { return dataset_dir(open_id_) / "tavio.db"; }

    // Makes `id` the open dataset, creating its database when needed.
    void open(const std::string& id) {
        auto conn = db::init_db(dataset_dir(id));
        ASSERT_TRUE(conn) << conn.error().message;
        conn->set_clock(app_.shared_clock());
        auto r = db::with_active(*state_, [&](db::ActiveDataset& a) -> Result<void> {
            a.id = id;
            a.conn = std::move(*conn);
            return {};
        });
        ASSERT_TRUE(r);
        open_id_ = id;
    }
    // Leaves no dataset open: database commands then answer kNotConfigured.
    void close_dataset() {
        (void)db::with_active(*state_, [](db::ActiveDataset& a) -> Result<void> {
            a.id.reset();
            a.conn.reset();
            return {};
        });
    }
    // Poisons the database lock as a command that threw would: every later command answers kPoisoned.
    void poison() {
        std::thread([&] {
            try {
                (void)db::with_active(*state_, [](db::ActiveDataset&) -> Result<void> { throw std::logic_error("bug"); });
            } catch (const std::logic_error&) {
            }
        }).join();
        ASSERT_TRUE(state_->poisoned());
    }

    // Pins the application's clock (the open dataset's connection shares it): its UTC instant and
    // local date (the local date defaults to the UTC one). Each test's application starts on the
    // system clock.
    void pin_utc(std::chrono::sys_days day, std::chrono::hours hour = std::chrono::hours(12)) {
        pin_clock(std::make_shared<FixedClock>(day + hour, std::chrono::year_month_day{day}));
    }
    void pin_clock(std::shared_ptr<const Clock> clock) { app_.set_clock(std::move(clock)); }

    // ------------------------------------------------------------ calling commands

    Answer call(const std::string& name, nlohmann::json args = nlohmann::json::object()) {
        return test::call(commands::registry(), app_, name, std::move(args));
    }
    // The JSON text of a successful answer (fails the test otherwise).
    std::string ok(const std::string& name, nlohmann::json args = nlohmann::json::object()) {
        auto a = call(name, std::move(args));
        EXPECT_TRUE(a.known) << name;
        EXPECT_TRUE(a.ok) << name << ": " << a.text;
        return a.text;
    }
    // A successful answer parsed with its key order kept (null when the call failed).
    nlohmann::ordered_json ok_json(const std::string& name, nlohmann::json args = nlohmann::json::object()) {
        auto a = call(name, std::move(args));
        EXPECT_TRUE(a.ok) << name << ": " << a.text;
        return a.ok ? nlohmann::ordered_json::parse(a.text) : nlohmann::ordered_json();
    }
    // The error object text of a failed answer.
    std::string err(const std::string& name, nlohmann::json args = nlohmann::json::object()) {
        auto a = call(name, std::move(args));
        EXPECT_FALSE(a.ok) << name << " unexpectedly answered " << a.text;
        return a.text;
    }

    // ------------------------------------------------------------ the open database

    // The open connection. Tests run one command at a time, so reading it between calls is safe.
    db::Connection& c() {
        auto guard = state_->lock();
        EXPECT_TRUE(guard && (*guard)->conn) << "no open dataset";
        return *(*guard)->conn;
    }
    void exec(const std::string& sql) {
        auto r = db::with_db(*state_, [&](db::Connection& c) { return c.execute_batch(sql); });
        ASSERT_TRUE(r) << r.error().message;
    }
    // The integer a query answers.
    std::int64_t count(const std::string& sql) { return c().query_value<std::int64_t>(sql).value(); }
    // SELECT COUNT(*) FROM `what` (a table, optionally with a WHERE clause); -1 when unreadable.
    std::int64_t rows(const std::string& what) {
        auto r = db::with_db(*state_, [&](db::Connection& c) {
            return c.query_value<std::int64_t>("SELECT COUNT(*) FROM " + what);
        });
        EXPECT_TRUE(r) << r.error().message;
        return r.value_or(-1);
    }
    std::vector<std::string> audit_rows() { return test::audit_rows(c()); }
    std::vector<std::string> snapshots() { return test::snapshots(c()); }

    // ------------------------------------------------------------ seeds most domains need

    // Creates an account through its command and answers its id.
    std::int64_t account(const std::string& name, const std::string& type, std::int64_t balance = 0,
                         const std::string& currency = "CAD") {
        auto created = call("create_account",
                            {{"name", name}, {"institution", "Bank"}, {"account_type", type}, {"currency", currency}});
        EXPECT_TRUE(created.ok) << created.text;
        const std::int64_t id = created.json()["id"].get<std::int64_t>();
        if (balance != 0) {
            EXPECT_TRUE(call("update_account_balance", {{"id", id}, {"balance_cents", balance}}).ok);
        }
        return id;
    }
    // Creates a budget group, or a category of one, through its command and answers its id.
    std::int64_t budget_group(const std::string& name) {
        return ok_json("create_budget_group", {{"name", name}})["id"].get<std::int64_t>();
    }
    std::int64_t budget_category(std::int64_t group_id, const std::string& name, std::int64_t target_cents) {
        return ok_json("create_budget_category", {{"group_id", group_id}, {"name", name}, {"target_cents", target_cents}})
            ["id"]
                .get<std::int64_t>();
    }
    // The names of the budget groups, in id order; the rows a test checks survive.
    std::vector<std::string> groups() {
        auto r = db::with_db(*state_, [](db::Connection& c) -> Result<std::vector<std::string>> {
            auto st = TRY(c.prepare("SELECT name FROM budget_groups ORDER BY id"));
            return st.all([](const db::Row& row) { return row.get<std::string>(0); });
        });
        EXPECT_TRUE(r) << r.error().message;
        return r.value_or(std::vector<std::string>{"<unreadable>"});
    }
    void add_group(const std::string& name) {
        auto r = db::with_db(*state_, [&](db::Connection& c) {
            return c.execute("INSERT INTO budget_groups (name) VALUES (?1)", name);
        });
        ASSERT_TRUE(r) << r.error().message;
    }

    TempDir root_dir_;
    TempDir outside_dir_;
    std::filesystem::path root_ = std::filesystem::canonical(root_dir_.path());
    std::filesystem::path outside_ = std::filesystem::canonical(outside_dir_.path());
    std::shared_ptr<FakeDialogs> dialogs_ = std::make_shared<FakeDialogs>();
    std::shared_ptr<db::DbState> state_ = std::make_shared<db::DbState>();
    App app_{App::Hooks{.emit = {}, .post_main = {}, .dialogs = dialogs_}, 2};
    std::string open_id_;
};

}  // namespace tavio::test
