// The settings table.
#include <gtest/gtest.h>

#include "db/config.hpp"
#include "support/migrated_db.hpp"

using namespace tavio;
using namespace tavio::db;

namespace {

class Settings : public test::MigratedDb {};

}  // namespace

// Writes answer the number of rows they touched, and reads answer an optional. The steps share one
// table and run in order, ending with the table dropped.
TEST_F(Settings, SettingsUpsertAndReadWithDefault) {
    EXPECT_EQ(config::get(c(), "ai_provider"), std::nullopt);
    EXPECT_EQ(config::get_or(c(), "ai_provider", "bedrock"), "bedrock");

    // Both the insert and the overwrite report 1, so the count does not tell them apart; the
    // single row counted below shows that the second call replaced the first value.
    EXPECT_EQ(config::set(c(), "ai_provider", "openai").value(), 1);
    EXPECT_EQ(config::set(c(), "ai_provider", "bedrock").value(), 1);
    EXPECT_EQ(config::get(c(), "ai_provider"), "bedrock");
    EXPECT_EQ(c().query_value<std::int64_t>("SELECT count(*) FROM config").value(), 1);

    // The empty text is a value, not an absence.
    ASSERT_TRUE(config::set(c(), "projects_suggestion_skipped_month", ""));
    EXPECT_EQ(config::get_or(c(), "projects_suggestion_skipped_month", "x"), "");

    ASSERT_EQ(config::remove(c(), "ai_provider").value(), 1);
    EXPECT_EQ(config::get(c(), "ai_provider"), std::nullopt);

    // A failed read is an absence too.
    ASSERT_TRUE(c().execute_batch("DROP TABLE config"));
    EXPECT_EQ(config::get_or(c(), "ai_provider", "bedrock"), "bedrock");
    // Unlike a read, a write passes the database error on.
    EXPECT_EQ(config::set(c(), "ai_provider", "openai").error().message, "no such table: config");
}
