// A migrated dataset open in the application's database state, the full command table, a pinned
// clock, and readers for the audit log and the snapshots.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app.hpp"
#include "clock.hpp"
#include "commands/mod.hpp"
#include "db/mod.hpp"
#include "support/invoke.hpp"
#include "support/temp_dir.hpp"

namespace tavio::test {

class MoneyDataset : public ::testing::Test {
protected:
    void SetUp() override {
        state_ = std::make_shared<db::DbState>();
        app_.manage(state_);
        auto opened = db::with_active(*state_, [&](db::ActiveDataset& a) -> Result<void> {
            a.id = "default";
            a.conn = TRY(db::open_configured(dir_.path() / "tavio.db"));
            conn_ = &*a.conn;
            return {};
        });
        ASSERT_TRUE(opened) << opened.error().message;
    }
    void TearDown() override { set_clock(nullptr); }

    // Pins the clock's UTC instant (and a local date, which these commands do not read).
    static void pin_utc(std::chrono::sys_days day, std::chrono::hours hour = std::chrono::hours(12)) {
        set_clock(std::make_shared<FixedClock>(day + hour, std::chrono::year_month_day{day}));
    }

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
    // The error object text of a failed answer.
    std::string err(const std::string& name, nlohmann::json args = nlohmann::json::object()) {
        auto a = call(name, std::move(args));
        EXPECT_FALSE(a.ok) << name << " unexpectedly answered " << a.text;
        return a.text;
    }

    db::Connection& c() { return *conn_; }
    std::int64_t count(const std::string& sql) { return c().query_value<std::int64_t>(sql).value(); }

    // Audit rows as "entity_type|entity_id|action|old|new" with NULL spelled out.
    std::vector<std::string> audit_rows() {
        auto st = c().prepare("SELECT entity_type, entity_id, action, COALESCE(old_value, 'NULL'), "
                              "COALESCE(new_value, 'NULL') FROM audit_log ORDER BY id")
                      .value();
        return st.all([](const db::Row& r) -> Result<std::string> {
                     return TRY(r.get<std::string>(0)) + "|" + std::to_string(TRY(r.get<std::int64_t>(1))) + "|" +
                            TRY(r.get<std::string>(2)) + "|" + TRY(r.get<std::string>(3)) + "|" +
                            TRY(r.get<std::string>(4));
                 })
            .value();
    }
    // Snapshots as "date total breakdown".
    std::vector<std::string> snapshots() {
        auto st = c().prepare("SELECT snapshot_date, total_cents, breakdown_json FROM net_worth_snapshots ORDER BY id")
                      .value();
        return st.all([](const db::Row& r) -> Result<std::string> {
                     return TRY(r.get<std::string>(0)) + " " + std::to_string(TRY(r.get<std::int64_t>(1))) + " " +
                            TRY(r.get<std::string>(2));
                 })
            .value();
    }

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

    TempDir dir_;
    App app_{App::Hooks{}, 1};
    std::shared_ptr<db::DbState> state_;
    db::Connection* conn_ = nullptr;
};

}  // namespace tavio::test
