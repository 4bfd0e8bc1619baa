// A fixture with a freshly opened and migrated dataset database in a private folder.
#pragma once

#include <gtest/gtest.h>

#include <optional>

#include "db/mod.hpp"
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

    TempDir dir_;
    std::optional<db::Connection> conn_;
};

}  // namespace tavio::test
