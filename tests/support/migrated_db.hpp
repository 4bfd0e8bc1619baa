// The store fixture: a freshly opened and migrated dataset database in a private folder, called
// directly (no dispatcher, no lock), with the same row readers as the command fixture.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/clock.hpp"
#include "db/mod.hpp"
#include "support/rows.hpp"
#include "support/temp_dir.hpp"

namespace tavio::test {

class MigratedDb : public ::testing::Test {
protected:
    void SetUp() override {
        auto c = db::open_configured(dir_.path() / "tavio.db");
        ASSERT_TRUE(c) << c.error().message;
        conn_.emplace(std::move(*c));
    }
    db::Connection& c() { return *conn_; }
    // The integer a query answers.
    std::int64_t count(const std::string& sql) { return c().query_value<std::int64_t>(sql).value(); }
    std::vector<std::string> audit_rows() { return test::audit_rows(c()); }
    std::vector<std::string> snapshots() { return test::snapshots(c()); }

    // Pins the connection's clock: its UTC instant and local date.
    void pin_clock(std::chrono::sys_seconds utc, std::chrono::year_month_day local_today) {
        c().set_clock(std::make_shared<FixedClock>(utc, local_today));
    }
    // Pins the clock at `hour` UTC of `day` (the local date the same day).
    void pin_utc(std::chrono::sys_days day, std::chrono::hours hour = std::chrono::hours(12)) {
        pin_clock(day + hour, std::chrono::year_month_day{day});
    }

    TempDir dir_;
    std::optional<db::Connection> conn_;
};

}  // namespace tavio::test
